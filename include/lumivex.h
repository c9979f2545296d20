// lumivex: haze removal and local contrast for camera frames.
//
// Two front ends, each built for one fixed frame size: LumivexWrapper for NV21 frames and
// LumivexAppApi for 8-bit RGBA frames; and four utilities (version, NV21 resize, colour
// conversions). Sizes and strides are unsigned 32-bit. Strides count bytes between the starts
// of consecutive rows; 0 means packed rows (width bytes of luma, width/2 V,U pairs of chroma,
// 4 * width bytes of RGBA); otherwise a stride is at least the packed one.
//
// Region. A front end processes only the largest top-left region whose sides are multiples of
// 8: (0, 0, processedWidth, processedHeight), in chroma (0, 0) with processedWidth/2 x
// processedHeight/2 pairs. Every process call reports it through its region out-parameters
// and leaves every output byte outside it (columns, rows, row padding) as the caller had it.
// A frame whose processed size is below 72 in either direction gets no engine: process copies
// its region from input to output unchanged (RGBA: colours unchanged, alpha 255). A caller
// tells the two apart after init: `engine` is null exactly when frames pass through (the
// processed width or height is below 72); the region is reported alike in both cases.
//
// Life of an object. Construct it with the frame size, init once, process any number of
// frames, release (or let the destructor release). The one state carried from frame to frame
// is a smoothed brightness level; to start a new scene from scratch call restartTemporal.
// A second init without release also starts afresh (it releases the previous engine first),
// and init takes the processed size from the current width and height each time. An object
// owns its engine: it cannot be copied; moving it hands the engine to the new object and
// leaves the source without one (engine null; release and the destructor then do nothing).
//
// Threads. One object is used by one thread at a time: calls of one object must not overlap
// (two process calls, or release during process, end the process with the fatal line naming
// the misuse); separate objects share nothing and may run on different threads at once. The
// colour conversions (the RGBA process and the two conversion utilities), and the NV21 process
// of an object given more than one thread (setThreadCount), share their rows between the
// calling thread and one process-wide pool of four worker threads named "tova_thread", created
// when the library loads and stopped when the process exits (dlclose leaves the library loaded:
// see The host's own OpenCV). The calling thread always works on its own frame; a frame or
// conversion issued while the pool helps another thread, or a small one (below 240x180), runs
// on the calling thread alone, so no caller waits for another's turn. The pool never hangs the
// process: exit() or dlclose while other threads are inside the conversion utilities returns
// normally (a conversion still running finishes on its own thread), and so does exit() while
// other threads are inside the front ends. In a child made by fork() every conversion runs on
// the calling thread. Everything else runs on the caller; no front end ever enters OpenCV's
// parallel loops or starts OpenCV's thread pool.
//
// Errors. There are no error results: process and the utilities return 1 whenever they return
// (0 only for a call refused while a refusal handler is set), and no call ever throws. Arguments
// are checked on entry: a null plane of non-zero size, a non-zero stride below the packed one, a
// size or byte count that cannot be represented, an output plane that overlaps an input plane
// without being exactly that plane with the same stride (the front ends' in-place use), or outputs
// that overlap each other. A refused argument, an OpenCV error inside a call (on the caller's
// thread or a worker) and a failed allocation end the process: one fatal line under the tag "tova"
// (the Android log; standard error elsewhere), "<version>: OpenCV Error: <status> (<message>) in
// <function>, file <file>, line <line>", then abort(). Messages of refused arguments name the call
// and the argument, for example "LumivexWrapper::process: outLumaStride 600 is less than the width
// 640". A host that must not abort on refused arguments sets a refusal handler (setRefusalHandler
// below).
//
// The host's own OpenCV. The library installs an OpenCV error handler when it loads, but acts
// only on errors raised inside its own calls; an OpenCV error of the host's own code goes to
// the handler installed before the library was loaded, or is thrown as usual, as if the library
// were not there. A host may chain handlers: install its own, which calls the one it replaced
// (possibly the library's). So that no such chain ever calls into unmapped code, the library
// stays mapped once it is loaded, until the process ends: dlclose returns and unmaps nothing,
// the pool's workers keep sleeping, and the library's handler stays installed and callable,
// handing the host's errors on as before. At exit the handler from before the load comes back,
// unless the host has installed another since.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define LUMIVEX_EXPORT
#else
#define LUMIVEX_EXPORT __attribute__((visibility("default")))
#endif

namespace orvan {

class EnhanceEngine;

// Enhances NV21 frames (a luma plane and an interleaved V,U plane at half resolution) of one
// fixed size. Only the largest top-left region whose sides are multiples of 8 is processed.
// NV12 frames (U,V pairs) work too, with their planes passed as they are: the enhancement
// treats V and U alike, so the output is the NV12 form of the NV21 result.
// The application allocates the object itself: the constructor is inline and the field order
// is part of the binary interface.
class LUMIVEX_EXPORT LumivexWrapper {
 public:
  // Stores the frame size in pixels; no engine yet (engine null, processed size = frame size).
  LumivexWrapper(uint32_t frameWidth, uint32_t frameHeight)
      : engine(nullptr),
        width(frameWidth),
        height(frameHeight),
        processedWidth(frameWidth),
        processedHeight(frameHeight) {}
  // Releases the engine, if any.
  ~LumivexWrapper() { release(); }
  // Not copyable: a copy would share the engine.
  LumivexWrapper(const LumivexWrapper&) = delete;
  LumivexWrapper& operator=(const LumivexWrapper&) = delete;
  // Moving hands the engine and the sizes over and leaves the source without an engine.
  LumivexWrapper(LumivexWrapper&& other) noexcept
      : engine(other.engine),
        width(other.width),
        height(other.height),
        processedWidth(other.processedWidth),
        processedHeight(other.processedHeight) {
    other.engine = nullptr;
  }
  // Releases this object's engine first.
  LumivexWrapper& operator=(LumivexWrapper&& other) noexcept {
    if (this != &other) {
      release();
      engine = other.engine;
      width = other.width;
      height = other.height;
      processedWidth = other.processedWidth;
      processedHeight = other.processedHeight;
      other.engine = nullptr;
    }
    return *this;
  }
  // Sets processedWidth and processedHeight to width and height rounded down to multiples of
  // 8 and builds the engine for that size, allocating every buffer it will need (none below
  // 72 x 72). Call once before the first frame; a second call releases the previous engine
  // and builds a new one, with the processed size taken afresh from width and height.
  void init() noexcept;
  // Enhances one frame: inLuma (height rows of width bytes) and inChroma (height/2 rows of
  // width/2 V,U pairs) are read, the region of outLuma and outChroma (same layout) is written,
  // each plane with its own stride (0 = packed). Writes (0, 0, processedWidth, processedHeight)
// colour conversions (the RGBA process and the two conversion utilities), and the NV21 process
// of an object given more than one thread (setThreadCount), share their rows between the
// calling thread and one process-wide pool of four worker threads named "tova_thread", created
// when the library loads and stopped when the process exits (dlclose leaves the library loaded:
// see The host's own OpenCV). The calling thread always works on its own frame; a frame or
// conversion issued while the pool helps another thread, or a small one (below 240x180), runs
// on the calling thread alone, so no caller waits for another's turn. The pool never hangs the
// process: exit() or dlclose while other threads are inside the conversion utilities returns
// normally (a conversion still running finishes on its own thread), and so does exit() while
// other threads are inside the front ends. In a child made by fork() every conversion runs on
// the calling thread. Everything else runs on the caller; no front end ever enters OpenCV's
// parallel loops or starts OpenCV's thread pool.
  int process(const uint8_t* inLuma, const uint8_t* inChroma, uint32_t inLumaStride,
              uint32_t inChromaStride, uint8_t* outLuma, uint8_t* outChroma, uint32_t outLumaStride,
              uint32_t outChromaStride, uint32_t& regionX, uint32_t& regionY, uint32_t& regionWidth,
              uint32_t& regionHeight) noexcept;
  // Destroys the engine and frees its buffers; engine becomes null. Calling it again, or
  // without init, does nothing; init may follow (and starts from a fresh brightness level).
  // The object's settings (setThreadCount) go back to their defaults.
  void release() noexcept;
  // The most threads, the calling thread included, that one frame may use: 1 (the default)
  // is the calling thread alone; 0 is the library's choice (the caller and the pool's
  // workers, no more than the CPUs the caller may run on). The output bytes are the same for
  // every count. A count above 256 ends the process with the fatal line naming it. May be
  // called before or after init; init keeps it, release forgets it. Like every call of the
  // object, it must not overlap another call of the same object.
  void setThreadCount(uint32_t threads) noexcept;
  // How far each output sample goes from the input toward the enhanced frame: 1 (the default)
  // is the enhanced output, byte for byte; 0 is the input itself; in between every luma and
  // chroma sample is within 1 of in + strength * (enhanced - in) rounded, and moves
  // monotonically with strength. Takes effect at the next process; may change between any two
  // frames. The smoothed brightness is measured on the input, so the strength does not change
  // it. A strength outside [0, 1] or NaN ends the process with the fatal line naming it. Kept
  // by init, forgotten by release; must not overlap another call of the same object.
  void setStrength(float strength) noexcept;
  // Turns the output: the enhanced frame rotated clockwise by degreesClockwise (0, the default,
  // 90, 180 or 270) and then, if mirror, flipped left to right (a back camera's viewfinder
  // needs the rotation, a front camera's the rotation and the mirror). For 90 and 270 the
  // output planes are width rows of height bytes (chroma width/2 rows of height/2 V,U pairs)
  // and their strides are those rows' (0 = packed for that width); the chroma plane turns as
  // a grid of V,U pairs. The border outside the processed region is carried from the input to
  // its turned place, so the whole output is the turned frame; the reported region is where
  // the processed region lies in the output. The turn is made by the pass that writes the
  // output, tile by tile, not by another pass over the frame. For 90 and 270 the output may
  // not be the input (in place is refused as an overlap); for 180 or a mirror it may, and the
  // input is then copied before it is overwritten. Any other angle ends the process with the
  // fatal line naming it. Kept by init, forgotten by release.
  void setOutputRotation(uint32_t degreesClockwise, bool mirror) noexcept;
  // The next frame is treated as the first after init: no smoothed brightness carried over,
  // the same bytes as a new object's first frame, without a new engine. Without an engine it
  // does nothing.
  void restartTemporal() noexcept;

  EnhanceEngine* engine;     // owned from init to release; null without one
  uint32_t width;            // frame width in pixels, as constructed
  uint32_t height;           // frame height in rows, as constructed
  uint32_t processedWidth;   // width of the processed region, a multiple of 8 after init
  uint32_t processedHeight;  // height of the processed region, a multiple of 8 after init
};

// Enhances 8-bit RGBA frames (bytes R, G, B, A per pixel) of one fixed size. Same layout,
// constructor, init and release as LumivexWrapper; the region is converted to NV21, enhanced
// and converted back.
class LUMIVEX_EXPORT LumivexAppApi {
 public:
  // Stores the frame size in pixels; no engine yet (engine null, processed size = frame size).
  LumivexAppApi(uint32_t frameWidth, uint32_t frameHeight)
      : engine(nullptr),
        width(frameWidth),
        height(frameHeight),
        processedWidth(frameWidth),
        processedHeight(frameHeight) {}
  // Releases the engine, if any.
  ~LumivexAppApi() { release(); }
  // Not copyable: a copy would share the engine.
  LumivexAppApi(const LumivexAppApi&) = delete;
  LumivexAppApi& operator=(const LumivexAppApi&) = delete;
  // Moving hands the engine and the sizes over and leaves the source without an engine.
  LumivexAppApi(LumivexAppApi&& other) noexcept
      : engine(other.engine),
        width(other.width),
        height(other.height),
        processedWidth(other.processedWidth),
        processedHeight(other.processedHeight) {
    other.engine = nullptr;
  }
  // Releases this object's engine first.
  LumivexAppApi& operator=(LumivexAppApi&& other) noexcept {
    if (this != &other) {
      release();
      engine = other.engine;
      width = other.width;
      height = other.height;
      processedWidth = other.processedWidth;
      processedHeight = other.processedHeight;
      other.engine = nullptr;
    }
    return *this;
  }
  // As LumivexWrapper::init.
  void init() noexcept;
  // Enhances one frame: input and output are height rows of width RGBA pixels, each with its
  // own stride (0 = packed); they may be the same buffer with the same stride, and may not
  // overlap otherwise. Writes the
  // region like LumivexWrapper::process and returns 1; every output pixel of the region gets
  // alpha 255. The first frame allocates two NV21 planes of the region's size, kept until
  // release. The conversions and the tone mapping share the frame's rows with the worker pool
  // (see Threads) as setThreadCount allows; the frame's measurements run on the caller.
  int process(const uint8_t* input, uint32_t inputStride, uint8_t* output, uint32_t outputStride,
              uint32_t& regionX, uint32_t& regionY, uint32_t& regionWidth,
              uint32_t& regionHeight) noexcept;
  // As LumivexWrapper::release.
  void release() noexcept;
  // As LumivexWrapper::setThreadCount; the default here is 0 (the conversions and the tone
  // maps share the frame's rows with the worker pool).
  void setThreadCount(uint32_t threads) noexcept;
  // As LumivexWrapper::setStrength, for each of R, G, B and A: at 0 the output is the input,
  // alpha included; below 1 the blend is made where the output row is written, in cache.
  void setStrength(float strength) noexcept;
  // As LumivexWrapper::setOutputRotation; for 90 and 270 the output is width rows of height
  // pixels.
  void setOutputRotation(uint32_t degreesClockwise, bool mirror) noexcept;
  // As LumivexWrapper::restartTemporal.
  void restartTemporal() noexcept;

  EnhanceEngine* engine;     // owned from init to release; null without one
  uint32_t width;            // frame width in pixels, as constructed
  uint32_t height;           // frame height in rows, as constructed
  uint32_t processedWidth;   // width of the processed region, a multiple of 8 after init
  uint32_t processedHeight;  // height of the processed region, a multiple of 8 after init
};

// Refusals without abort, for hosts that must keep running (a recorder, a server). While a
// handler is set, a call refused for its arguments or for a misuse (everything "Arguments are
// checked on entry" lists, a bad value given to a setter, two overlapping calls on one object)
// hands the fatal line's text to handler, with user, on the refused call's thread; the call
// then writes nothing (no output byte, no region out-parameter, no change to the object or its
// settings) and returns 0 (void calls just return). Failures inside a call that was accepted
// (a failed allocation, an OpenCV error, on the caller or a worker) still write the fatal line
// and abort. A null handler goes back to that for refusals too (the default). The setting is
// process-wide and may change at any time from any thread; a refusal uses the handler and user
// set when it happens. The handler must not throw; it may call the library. The line passed
// lives only for the handler's call.
LUMIVEX_EXPORT void setRefusalHandler(void (*handler)(const char* line, void* user),
                                      void* user) noexcept;

}  // namespace orvan

// Image utilities. Planes are laid out as for the front ends: luma height x width bytes, chroma
// height/2 x width/2 V,U pairs (halves truncate), RGBA height x width pixels; strides in bytes,
// 0 = packed. Each returns 1 and writes into the caller's output planes (0, writing nothing,
// for a call refused while a refusal handler is set); no output plane may overlap an input
// plane or another output plane.
extern "C" {
// The build's version text, "veld-2.6.1.rc1-45-gf1f9842". Static: do not modify or free it.
LUMIVEX_EXPORT const char* tovacommon_getVersion();
// Resizes an NV21 frame to dstWidth x dstHeight: bilinear when dstWidth > srcWidth, area
// averaging otherwise (the heights play no part in the choice); V and U are resized as pairs.
// Runs on the calling thread; safe to call from several threads at once. The arithmetic is
// OpenCV's: bilinear and integer-ratio area resizes give the same bytes on x86-64, ARMv7 and
// AArch64, area resizes at fractional ratios may differ in a few pixels on AArch64.
LUMIVEX_EXPORT int tovacommon_resizeNv21(const uint8_t* srcLuma, const uint8_t* srcChroma,
                                         uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcLumaStride, uint32_t srcChromaStride,
                                         uint8_t* dstLuma, uint8_t* dstChroma, uint32_t dstWidth,
                                         uint32_t dstHeight, uint32_t dstLumaStride,
                                         uint32_t dstChromaStride);
// NV21 to RGBA, BT.601 full range in fixed point; both pixels of a pair and both rows of a row
// pair use the same V,U; alpha is 255. Width and height are expected even. Shares its rows with
// the worker pool (see Threads).
LUMIVEX_EXPORT int tovacommon_nv21ToRgba(const uint8_t* luma, const uint8_t* chroma, uint32_t width,
                                         uint32_t height, uint32_t lumaStride,
                                         uint32_t chromaStride, uint8_t* rgba, uint32_t rgbaStride);
// RGBA to NV21, BT.601 full range in fixed point; alpha is ignored, and the V,U of each 2 x 2
// block come from its top-left pixel. Width and height are expected even. Shares its rows with
// the worker pool (see Threads).
LUMIVEX_EXPORT int tovacommon_rgbaToNv21(const uint8_t* rgba, uint32_t width, uint32_t height,
                                         uint32_t rgbaStride, uint8_t* luma, uint8_t* chroma,
                                         uint32_t lumaStride, uint32_t chromaStride);
}
