// lumivex GL: the RGBA enhancement of lumivex.h for frames that live in OpenGL ES 3.0 textures
// (a camera's preview and recording), from liblumivex_gl (CMake: lumivex::gl).
//
// A frame takes two draws and one small readback. The first draw renders the luma samples that
// the frame's measurements read (every 16th pixel of every 16th row) into a small texture,
// which is read back: 1/64 of a byte per pixel, never the frame. The CPU measures the frame on
// them and uploads what the tone maps follow (one smoothed level per 8 x 8 block, 1/64 of a
// byte per pixel, and 256 bytes of curves). The second draw, one fragment pass in integer
// arithmetic, derives each block's tone table and chroma gain from them and applies them: each
// pixel's luma mapped through its block's tone table, the chroma of its 2 x 2 block's top-left
// pixel scaled by its block's gain, and the pair converted back, with the same fixed-point
// formulas as the CPU. For a GL_TEXTURE_2D input the output bytes are those
// of LumivexAppApi::process on the same RGBA frame (with the same strength), frame after frame,
// the smoothed brightness included.
//
// Rows. Texel row 0 of the input (the first row glTexImage2D uploads) is the frame's row 0; the
// output framebuffer's row 0 (the first row glReadPixels returns) receives it. The processed
// region is the largest one from (0, 0) whose sides are multiples of 8, as for the front ends;
// the output's pixels outside it are not drawn. Below 72 in either direction there is no
// engine: the region is drawn with the input's colours and alpha 255.
//
// GL_TEXTURE_EXTERNAL_OES input (a camera's SurfaceTexture) needs the extension
// GL_OES_EGL_image_external_essl3. The camera's own YUV-to-RGB conversion, made by the GPU's
// sampler, comes first: the enhancement then starts from those RGB values, which differ from
// device to device, so only a GL_TEXTURE_2D input is byte for byte the CPU's output.
//
// Threads and context. Every call needs the same current OpenGL ES 3.0 context (or one sharing
// its objects) on the calling thread; one object is used by one thread at a time; objects share
// nothing, so two enhancers may work in one context, or one per context on different threads.
// process runs the measurements on the calling thread and waits on a fence for the first
// draw (its samples are read into a pixel pack buffer); the second draw is left queued in the
// context, as any draw call is.
//
// State. process changes and then restores: the active texture unit and the 2D and external
// textures and samplers bound on units 0-2, the read and draw framebuffers, the program, the vertex array, the viewport, the
// pixel pack and unpack buffers and alignments, the colour write mask and the blend, scissor,
// depth, stencil, cull-face, dither and rasterizer-discard switches. A GL error flag pending
// when process starts is cleared (it belongs to the host, but would otherwise be taken as this
// call's). The input texture's own parameters are never changed: it is read through a sampler
// object of the enhancer's (nearest, clamped).
//
// Errors. No call returns an error. A missing current context, a context below OpenGL ES 3.0,
// a missing extension, an input target other than the two above, a GL error raised by the
// enhancer's own calls, an incomplete output framebuffer, or a call without init end the
// process with the fatal line of lumivex.h, naming the call, for example
// "LumivexGlEnhancer::process: GL error 0x502 (GL_INVALID_OPERATION) after the apply draw".
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define LUMIVEX_GL_EXPORT
#else
#define LUMIVEX_GL_EXPORT __attribute__((visibility("default")))
#endif

namespace orvan {

class GlEnhancerState;

class LUMIVEX_GL_EXPORT LumivexGlEnhancer {
 public:
  // Stores the frame size in pixels; no GL objects yet (the context need not be current).
  LumivexGlEnhancer(uint32_t frameWidth, uint32_t frameHeight) noexcept;
  // Calls release: the context must still be current if init was called and release was not.
  ~LumivexGlEnhancer();
  LumivexGlEnhancer(const LumivexGlEnhancer&) = delete;
  LumivexGlEnhancer& operator=(const LumivexGlEnhancer&) = delete;

  // Checks the current context (OpenGL ES 3.0 or later), sets processedWidth and
  // processedHeight, builds the engine (none below 72 x 72) and creates the programs, the three
  // small textures and the framebuffer of the samples. A second init releases the first.
  void init() noexcept;
  // Enhances one frame: inputTexture (frameWidth x frameHeight texels, RGBA8 for
  // GL_TEXTURE_2D; inputTarget is GL_TEXTURE_2D or GL_TEXTURE_EXTERNAL_OES) is drawn into the
  // colour attachment of outputFramebuffer (0: the default framebuffer), which must be at
  // least the processed size. Writes (0, 0, processedWidth, processedHeight) to the region
  // out-parameters and returns 1.
  int process(uint32_t inputTexture, uint32_t inputTarget, uint32_t outputFramebuffer,
              uint32_t& regionX, uint32_t& regionY, uint32_t& regionWidth,
              uint32_t& regionHeight) noexcept;
  // Deletes the GL objects and the engine. Without init, or a second time, it does nothing.
  void release() noexcept;
  // As LumivexAppApi::setStrength: 1 (the default) the enhanced frame, 0 the input itself,
  // alpha included; outside [0, 1] or NaN ends the process with the fatal line. Kept by init,
  // forgotten by release.
  void setStrength(float strength) noexcept;
  // The next frame is measured as the first after init: no smoothed brightness carried over.
  void restartTemporal() noexcept;
  // Bytes that the last process read back from the GPU (0 before the first frame and for a
  // frame without an engine).
  uint64_t lastReadbackBytes() const noexcept;

  uint32_t width;            // frame width in pixels, as constructed
  uint32_t height;           // frame height in rows, as constructed
  uint32_t processedWidth;   // a multiple of 8 after init
  uint32_t processedHeight;  // a multiple of 8 after init

 private:
  GlEnhancerState* state;  // owned from init to release; null without one
  float strength;
};

}  // namespace orvan
