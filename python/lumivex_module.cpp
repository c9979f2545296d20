// The lumivex Python module: numpy arrays over the public C++ API. Every argument is checked
// (array_checks.h) with the GIL held; the library then runs with the GIL released, so threads
// with objects of their own run at once. The module takes no lock: one object used by two
// threads at once is refused (RuntimeError), never queued.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "array_checks.h"
#include "lumivex.h"
#include "module_docs.h"
#include "photo_pixels.h"
#include "whole_frame.h"

namespace lumivex_python {
namespace {

using namespace pybind11::literals;

// The comparison in enhance is strict, so 72x72 is enhanced while 71x400 comes back as a copy with
// a warning. Python sees the value as MIN_SIDE.
constexpr uint32_t kMinEnhanceSide = 72;  // below it the library passes frames through

// The named tuple classes the calls return. Each member is a Python class that is called to build
// a result, so using one needs the GIL.
struct Tuples {
  py::object region, nv21Result, rgbaResult, nv21Planes;
};
// Made once when the module loads; kept for the process's life.
Tuples* tuples = nullptr;

py::object regionTuple(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  return tuples->region(x, y, width, height);
}

// Marks one object busy for a call; a second call meanwhile (another thread) is refused.
class InUse {
 public:
  // The exchange sets the flag and reads its old value in one step, so two threads cannot both
  // find it clear. When it was already set the constructor throws, the destructor then does not
  // run, and the flag stays set for the call that owns it.
  InUse(std::atomic<bool>& flag, const std::string& call) : flag(flag) {
    if (flag.exchange(true, std::memory_order_acquire)) {
      throw std::runtime_error(call + ": the object is in use by another thread; give each " +
                               "thread an object of its own");
    }
  }
  // The release store pairs with the acquire in the constructor: the next call to take the flag
  // sees what this one wrote to the object.
  ~InUse() { flag.store(false, std::memory_order_release); }
  // A copy would clear the flag when it is destroyed, while the first guard's call is still
  // running.
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

 private:
  std::atomic<bool>& flag;
};

// Copies the bytes of `in` outside its first regionRows rows and regionRowBytes columns into
// `out`: a new output keeps the input there, as the library keeps the caller's bytes.
void copyOutsideRegion(const Plane& in, const Plane& out, uint32_t regionRows,
                       uint64_t regionRowBytes) {
  // The region is taken to start at row 0 and column 0. With an RGBA frame 100 wide and a region
  // 96 wide, regionRowBytes is 384 of 400, so rows inside the region get their last 16 bytes and
  // rows below it are copied whole. Both planes must have the same row count and row size, which
  // the callers ensure by skipping this for turned output. It touches raw memory alone, so it can
  // run without the GIL.
  for (uint32_t y = 0; y < in.rows; ++y) {
    const uint64_t from = y < regionRows ? regionRowBytes : 0;
    if (from < in.rowBytes) std::memcpy(out.row(y) + from, in.row(y) + from, in.rowBytes - from);
  }
}

// The caller's output array, checked; an empty optional for None (a new array is made).
std::optional<py::array> optionalOutput(const char* call, const char* name, const py::object& given,
                                        const std::vector<int64_t>& shape) {
  // The caller tells the two cases apart by whether the optional is set, and allocates only after
  // its remaining checks have passed.
  if (given.is_none()) return std::nullopt;
  py::array array = uint8Array(call, name, given);
  checkShape(call, name, array, shape);
  // Called for its checks alone, with the plane thrown away: an output that is read-only or badly
  // laid out is refused before any new array is made. The caller takes the plane again just before
  // the native call.
  outputPlane(call, name, array);
  return array;
}

// The front ends' strength and thread count rules, checked before the library sees them.
constexpr int64_t kMaxThreads = 256;  // the front ends' largest thread count

float checkedStrength(const char* call, double strength) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(strength >= 0.0 && strength <= 1.0)) {
    throw py::value_error(std::string(call) + ": strength " + std::to_string(strength) +
                          " is outside 0 to 1");
  }
  return static_cast<float>(strength);
}

uint32_t checkedThreads(const char* call, int64_t threads) {
  // Tested as a 64-bit number before narrowing, so a negative count cannot turn into a huge
  // unsigned one. 0 is accepted and handed on as it is.
  if (threads < 0 || threads > kMaxThreads) {
    throw py::value_error(std::string(call) + ": threads " + std::to_string(threads) +
                          " is outside 0 to " + std::to_string(kMaxThreads));
  }
  return static_cast<uint32_t>(threads);
}

// ---- enhance -------------------------------------------------------------------------------

py::array enhance(py::object imageObject, double strength, bool wholeFrame,
                  const std::string& order) {
  constexpr char kCall[] = "lumivex.enhance";
  py::array image = uint8Array(kCall, "image", imageObject);
  // The number of dimensions is tested first, so shape(2) is read only when there is a third one.
  if (image.ndim() != 3 || (image.shape(2) != 3 && image.shape(2) != 4)) {
    throw py::value_error(std::string(kCall) + ": image has shape " + shapeText(image) +
                          "; it must be (H, W, 3) or (H, W, 4)");
  }
  // Strength and order are checked before the size test below, so a wrong value raises an error
  // even for an image too small to enhance.
  const float libraryStrength = checkedStrength(kCall, strength);
  if (order != "rgb" && order != "bgr") {
    throw py::value_error(std::string(kCall) + ": order '" + order +
                          "' is neither 'rgb' nor 'bgr'");
  }
  const uint32_t height = checkSide(kCall, "image height", image.shape(0));
  const uint32_t width = checkSide(kCall, "image width", image.shape(1));
  const uint32_t channels = static_cast<uint32_t>(image.shape(2));
  if (width < kMinEnhanceSide || height < kMinEnhanceSide) {
    const std::string text =
        std::string(kCall) + ": " + std::to_string(width) + "x" + std::to_string(height) +
        " is below the " + std::to_string(kMinEnhanceSide) + "x" + std::to_string(kMinEnhanceSide) +
        " the library enhances; returned unchanged";
    // A nonzero return means the caller's warning filters turned the warning into an exception.
    // Python's error is then already set, and error_already_set carries it out unchanged.
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
    // A forced copy, so that the result is a new array here as it is on the normal path, and
    // writing to it cannot change the input.
    return py::module_::import("numpy").attr("array")(image, "copy"_a = true, "order"_a = "C");
  }
  // The view carries the array's own steps for rows, pixels and channels, so a sliced or flipped
  // image does not go through inputPlane and its contiguous copy. It holds a bare pointer; the
  // local image keeps the memory alive until the function returns.
  const PixelView source{static_cast<uint8_t*>(const_cast<void*>(image.data())),
                         width,
                         height,
                         channels,
                         image.strides(0),
                         image.strides(1),
                         image.strides(2),
                         order == "bgr"};
  // The result and its data pointer are taken before the GIL is released, since making a Python
  // object needs it.
  py::array result = newArray({height, width, channels});
  uint8_t* out = static_cast<uint8_t*>(result.mutable_data());
  // The whole frame: extended to multiples of 8 so the library's region covers it, then
  // cropped back; otherwise the library's region alone and the rest passed through.
  const uint32_t frameWidth = wholeFrame ? lumivex_frame::roundUpTo8(width) : width;
  // With wholeFrame a height of 1083 becomes 1088, and the five extra rows are dropped again when
  // the result is written at the image's own size.
  const uint32_t frameHeight = wholeFrame ? lumivex_frame::roundUpTo8(height) : height;
  {
    py::gil_scoped_release release;
    const size_t frameStride = size_t{frameWidth} * 4;
    // A private RGBA buffer that the library may overwrite, so the caller's image stays as it was.
    // The unique_ptr frees it if a later step throws.
    std::unique_ptr<uint8_t[]> frame(new uint8_t[frameStride * frameHeight]);
    packRgba(source, frame.get(), frameWidth, frameHeight, frameStride);
    orvan::LumivexAppApi api(frameWidth, frameHeight);
    api.setStrength(libraryStrength);  // the library's blend, as the tool's
    api.init();
    uint32_t x, y, regionWidth, regionHeight;
    // Works in place on the private buffer. Stride 0 means packed rows, which agrees with
    // frameStride being exactly four bytes per pixel of frameWidth. The region goes unused because
    // enhance returns the image alone.
    api.process(frame.get(), 0, frame.get(), 0, x, y, regionWidth, regionHeight);
    api.release();
    // Reads source again, so the input's memory must stay valid up to here and not just until
    // packRgba is done.
    unpackEnhanced(source, frame.get(), frameStride, out);
  }
  return result;
}

// ---- sequences -----------------------------------------------------------------------------

// What both sequence classes share: the front end object, its life and its controls. A call
// marks the object busy; with the GIL released a second thread could otherwise overlap it.
template <class FrontEnd>
class Sequence {
 public:
  // checkSide runs in the initialiser list, before the front end is built, so a bad size raises
  // ValueError without reaching the library. It also needs the GIL for its error, which is why the
  // release comes only in the body, around init.
  Sequence(const char* kind, int64_t width, int64_t height)
      : kind(kind), frontEnd(checkSide(kind, "width", width), checkSide(kind, "height", height)) {
    py::gil_scoped_release release;
    frontEnd.init();
  }

  void setStrength(double strength) {
    const std::string call = kind + ".set_strength";
    const float value = checkedStrength(call.c_str(), strength);
    // The setters share one order: check the value, take the object, then test that it is open.
    // The open test comes after the guard because close changes that plain bool under the same
    // guard.
    InUse inUse(busy, call);
    checkOpen(call);
    frontEnd.setStrength(value);
  }
  void setThreadCount(int64_t threads) {
    const std::string call = kind + ".set_thread_count";
    const uint32_t value = checkedThreads(call.c_str(), threads);
    InUse inUse(busy, call);
    checkOpen(call);
    frontEnd.setThreadCount(value);
  }
  void setOutputRotation(int64_t degrees, bool mirror) {
    const std::string call = kind + ".set_output_rotation";
    // Checked on the 64-bit value, so the cast below sees one of four small numbers. Values such
    // as -90 or 360 are refused rather than reduced to an equal turn.
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) {
      throw py::value_error(call + ": degrees " + std::to_string(degrees) +
                            " is not 0, 90, 180 or 270");
    }
    InUse inUse(busy, call);
    checkOpen(call);
    frontEnd.setOutputRotation(static_cast<uint32_t>(degrees), mirror);
    // Recorded only once the front end has taken the setting. process works out output shapes from
    // these fields, so they must agree with what the library will write.
    rotation = degrees;
    mirrored = mirror;
  }
  void restartTemporal() {
    const std::string call = kind + ".restart_temporal";
    InUse inUse(busy, call);
    checkOpen(call);
    frontEnd.restartTemporal();
  }
  // It does not call checkOpen, so closing twice raises no closed error and calls the front end's
  // release again.
  void close() {
    InUse inUse(busy, kind + ".close");
    // Cleared before the GIL is released, so later calls are refused even if the release below
    // throws. The guard is declared first and thus destroyed last: the GIL is back before the
    // object stops being busy.
    open = false;
    py::gil_scoped_release release;
    frontEnd.release();
  }
  // Reads the front end's field without taking the object or testing that it is open, so a running
  // process call does not make it raise. This is the input's width; a quarter turn does not swap
  // it.
  uint32_t width() const { return frontEnd.width; }
  uint32_t height() const { return frontEnd.height; }

 protected:
  // Call it while holding InUse, since open is not atomic.
  void checkOpen(const std::string& call) const {
    if (!open) throw py::value_error(call + ": the enhancer is closed");
  }
  // A quarter turn swaps the output's sides; any turn or mirror has the library write the
  // whole output, border included.
  bool transposed() const { return rotation == 90 || rotation == 270; }
  // Differs from transposed for 180 degrees or a mirror alone: the output keeps the input's shape
  // and may still be written in place, but no border is copied into it.
  bool turned() const { return rotation != 0 || mirrored; }

  // Starts the name used in error messages, as in "RgbaEnhancer.set_strength".
  const std::string kind;
  FrontEnd frontEnd;
  bool open = true;
  int64_t rotation = 0;  // as last set: clockwise degrees and the mirror
  bool mirrored = false;
  // Guards the plain fields above: open, rotation and mirrored are changed only by a call that
  // holds it through InUse.
  std::atomic<bool> busy{false};
};

// Frames of two planes: luma of one byte per pixel and a half-size plane of two-byte pairs. Both
// are checked, and may be given as outputs, separately.
class Nv21Enhancer : public Sequence<orvan::LumivexWrapper> {
 public:
  Nv21Enhancer(int64_t width, int64_t height) : Sequence("Nv21Enhancer", width, height) {}

  py::object process(const py::object& yObject, const py::object& vuObject,
                     const py::object& outYObject, const py::object& outVuObject) {
    constexpr char kCall[] = "Nv21Enhancer.process";
    // Taken before anything is read from the object and held to the end, so the rotation cannot
    // change between working out the shapes and the native call.
    InUse inUse(busy, kCall);
    checkOpen(kCall);
    const int64_t width = frontEnd.width, height = frontEnd.height;
    const std::vector<int64_t> lumaShape{height, width}, chromaShape{height / 2, width / 2, 2};
    // For a 640x480 frame a quarter turn makes out_y (640, 480) and out_vu (320, 240, 2), where
    // the inputs are (480, 640) and (240, 320, 2).
    const int64_t outWidth = transposed() ? height : width;
    const int64_t outHeight = transposed() ? width : height;
    const std::vector<int64_t> outLumaShape{outHeight, outWidth};
    const std::vector<int64_t> outChromaShape{outHeight / 2, outWidth / 2, 2};
    py::array y = uint8Array(kCall, "y", yObject);
    checkShape(kCall, "y", y, lumaShape);
    py::array vu = uint8Array(kCall, "vu", vuObject);
    checkShape(kCall, "vu", vu, chromaShape);
    std::optional<py::array> outY = optionalOutput(kCall, "out_y", outYObject, outLumaShape);
    std::optional<py::array> outVu = optionalOutput(kCall, "out_vu", outVuObject, outChromaShape);
    if (outY) {
      // An output may be its own input plane unless the frame is turned by a quarter. The flag has
      // to say so, because a square frame keeps its shape when turned and would pass checkShape.
      // Crossed pairs, such as out_y over vu, are refused in either case.
      checkApart(kCall, "out_y", *outY, "y", y, !transposed());
      checkApart(kCall, "out_y", *outY, "vu", vu, false);
    }
    if (outVu) {
      checkApart(kCall, "out_vu", *outVu, "vu", vu, !transposed());
      checkApart(kCall, "out_vu", *outVu, "y", y, false);
      if (outY) checkApart(kCall, "out_vu", *outVu, "out_y", *outY, false);
    }
    // Noted before the optionals are filled, as afterwards nothing tells a new array from the
    // caller's.
    const bool newY = !outY, newVu = !outVu;
    if (newY) outY = newArray(outLumaShape);
    if (newVu) outVu = newArray(outChromaShape);
    // For turned or mirrored output the input's border would land in the wrong place, and the
    // library writes the whole output itself.
    const bool copyBorder = !turned();
    // Comes after the overlap checks, which must see the caller's own arrays: inputPlane may
    // replace y or vu with a copy in other memory.
    const Plane inLuma = inputPlane(y), inChroma = inputPlane(vu);
    const Plane outLuma = outputPlane(kCall, "out_y", *outY);
    const Plane outChroma = outputPlane(kCall, "out_vu", *outVu);
    uint32_t x, top, regionWidth, regionHeight;
    {
      py::gil_scoped_release release;
      // Runs on the raw pointers in the planes. The local arrays hold the references that keep
      // those buffers alive while other Python threads run.
      frontEnd.process(inLuma.data, inChroma.data, inLuma.stride, inChroma.stride, outLuma.data,
                       outChroma.data, outLuma.stride, outChroma.stride, x, top, regionWidth,
                       regionHeight);
      // Only a new array needs this, since its bytes start out uninitialised. In the caller's
      // array, the bytes outside the region are left as they were.
      if (newY && copyBorder) copyOutsideRegion(inLuma, outLuma, regionHeight, regionWidth);
      // Chroma has half the rows but as many bytes per row as luma, being half as many pairs of
      // two bytes: a 640x480 region covers 240 rows of 640 bytes.
      if (newVu && copyBorder)
        copyOutsideRegion(inChroma, outChroma, regionHeight / 2, regionWidth);
    }
    // Outside the inner scope, so the GIL is held again when the tuples are built.
    return tuples->nv21Result(*outY, *outVu, regionTuple(x, top, regionWidth, regionHeight));
  }
};

// The same course as Nv21Enhancer with a single plane of four bytes per pixel, so there is one
// output to check and no crossed pairs.
class RgbaEnhancer : public Sequence<orvan::LumivexAppApi> {
 public:
  RgbaEnhancer(int64_t width, int64_t height) : Sequence("RgbaEnhancer", width, height) {}

  py::object process(const py::object& rgbaObject, const py::object& outObject) {
    constexpr char kCall[] = "RgbaEnhancer.process";
    InUse inUse(busy, kCall);
    checkOpen(kCall);
    const int64_t width = frontEnd.width, height = frontEnd.height;
    const std::vector<int64_t> shape{height, width, 4};
    const std::vector<int64_t> outShape =
        transposed() ? std::vector<int64_t>{width, height, 4} : shape;
    py::array rgba = uint8Array(kCall, "rgba", rgbaObject);
    checkShape(kCall, "rgba", rgba, shape);
    std::optional<py::array> out = optionalOutput(kCall, "out", outObject, outShape);
    // Done on the caller's arrays, before inputPlane can put a copy in place of rgba. Writing in
    // place is ruled out for a quarter turn, even of a square frame.
    if (out) checkApart(kCall, "out", *out, "rgba", rgba, !transposed());
    const bool newOut = !out;
    if (newOut) out = newArray(outShape);
    const bool copyBorder = !turned();
    const Plane in = inputPlane(rgba);
    const Plane outPlane = outputPlane(kCall, "out", *out);
    uint32_t x, y, regionWidth, regionHeight;
    {
      py::gil_scoped_release release;
      frontEnd.process(in.data, in.stride, outPlane.data, outPlane.stride, x, y, regionWidth,
                       regionHeight);
      // The region's width is in pixels and the copy counts bytes, hence the factor of 4.
      if (newOut && copyBorder)
        copyOutsideRegion(in, outPlane, regionHeight, uint64_t{regionWidth} * 4);
    }
    return tuples->rgbaResult(*out, regionTuple(x, y, regionWidth, regionHeight));
  }
};

// ---- utilities -----------------------------------------------------------------------------

// The planes of an NV21 frame given as y and vu: its size from y, vu checked against it.
void nv21Inputs(const char* call, const py::object& yObject, const py::object& vuObject,
                py::array& y, py::array& vu, bool evenSides) {
  // Fills the caller's y and vu, which then own the references for the native call.
  y = uint8Array(call, "y", yObject);
  // Must precede the reads of shape(0) and shape(1) below.
  if (y.ndim() != 2) {
    throw py::value_error(std::string(call) + ": y has shape " + shapeText(y) +
                          "; it must be (H, W)");
  }
  const int64_t height = checkSide(call, "y height", y.shape(0));
  const int64_t width = checkSide(call, "y width", y.shape(1));
  if (evenSides && (width % 2 || height % 2)) {
    throw py::value_error(std::string(call) + ": y has shape " + shapeText(y) +
                          "; the conversions take even widths and heights");
  }
  vu = uint8Array(call, "vu", vuObject);
  // Halves round down: when odd sides are allowed, a y of shape (5, 7) needs a vu of (2, 3, 2).
  checkShape(call, "vu", vu, {height / 2, width / 2, 2});
}

py::array nv21ToRgba(const py::object& yObject, const py::object& vuObject,
                     const py::object& outObject) {
  constexpr char kCall[] = "lumivex.nv21_to_rgba";
  py::array y, vu;
  nv21Inputs(kCall, yObject, vuObject, y, vu, true);
  const uint32_t height = static_cast<uint32_t>(y.shape(0)),
                 width = static_cast<uint32_t>(y.shape(1));
  const std::vector<int64_t> shape{height, width, 4};
  std::optional<py::array> out = optionalOutput(kCall, "out", outObject, shape);
  if (out) {
    // The output has another pixel layout than either input, so sharing memory with them is
    // refused outright, with no in-place case.
    checkApart(kCall, "out", *out, "y", y, false);
    checkApart(kCall, "out", *out, "vu", vu, false);
  } else {
    out = newArray(shape);
  }
  // Stands after the overlap checks and before the GIL is released: inputPlane may call numpy to
  // make a copy, and outputPlane may raise.
  const Plane luma = inputPlane(y), chroma = inputPlane(vu), rgba = outputPlane(kCall, "out", *out);
  {
    py::gil_scoped_release release;
    tovacommon_nv21ToRgba(luma.data, chroma.data, width, height, luma.stride, chroma.stride,
                          rgba.data, rgba.stride);
  }
  return *out;
}

py::object rgbaToNv21(const py::object& rgbaObject, const py::object& outYObject,
                      const py::object& outVuObject) {
  constexpr char kCall[] = "lumivex.rgba_to_nv21";
  py::array rgba = uint8Array(kCall, "rgba", rgbaObject);
  // The channel count is read only after the number of dimensions is known to be 3.
  if (rgba.ndim() != 3 || rgba.shape(2) != 4) {
    throw py::value_error(std::string(kCall) + ": rgba has shape " + shapeText(rgba) +
                          "; it must be (H, W, 4)");
  }
  const int64_t height = checkSide(kCall, "rgba height", rgba.shape(0));
  const int64_t width = checkSide(kCall, "rgba width", rgba.shape(1));
  // Odd sides are refused because each chroma pair stands for a block of two by two pixels.
  if (width % 2 || height % 2) {
    throw py::value_error(std::string(kCall) + ": rgba has shape " + shapeText(rgba) +
                          "; the conversions take even widths and heights");
  }
  const std::vector<int64_t> lumaShape{height, width}, chromaShape{height / 2, width / 2, 2};
  std::optional<py::array> outY = optionalOutput(kCall, "out_y", outYObject, lumaShape);
  std::optional<py::array> outVu = optionalOutput(kCall, "out_vu", outVuObject, chromaShape);
  if (outY) checkApart(kCall, "out_y", *outY, "rgba", rgba, false);
  if (outVu) checkApart(kCall, "out_vu", *outVu, "rgba", rgba, false);
  // The outputs are compared only if the caller gave both, as a newly made array has memory of its
  // own.
  if (outY && outVu) checkApart(kCall, "out_vu", *outVu, "out_y", *outY, false);
  if (!outY) outY = newArray(lumaShape);
  if (!outVu) outVu = newArray(chromaShape);
  const Plane in = inputPlane(rgba), luma = outputPlane(kCall, "out_y", *outY),
              chroma = outputPlane(kCall, "out_vu", *outVu);
  {
    py::gil_scoped_release release;
    // Size and pointers are plain values by now, so nothing in this scope needs the GIL.
    tovacommon_rgbaToNv21(in.data, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                          in.stride, luma.data, chroma.data, luma.stride, chroma.stride);
  }
  return tuples->nv21Planes(*outY, *outVu);
}

py::object resizeNv21(const py::object& yObject, const py::object& vuObject, int64_t width,
                      int64_t height, const py::object& outYObject, const py::object& outVuObject) {
  constexpr char kCall[] = "lumivex.resize_nv21";
  py::array y, vu;
  // Passing false lets odd source sizes through, unlike the two conversions.
  nv21Inputs(kCall, yObject, vuObject, y, vu, false);
  const uint32_t dstWidth = checkSide(kCall, "width", width);
  const uint32_t dstHeight = checkSide(kCall, "height", height);
  // An empty source is an error only when pixels are asked of it; if either target side is 0 the
  // call goes on and yields empty luma.
  if (dstWidth && dstHeight && y.size() == 0) {
    throw py::value_error(std::string(kCall) + ": the source " + shapeText(y) +
                          " has no pixels to resize to " + std::to_string(dstWidth) + "x" +
                          std::to_string(dstHeight));
  }
  // The 64-bit arguments are used here, which is sound only because checkSide has bounded both. A
  // target of 7x5 gives luma (5, 7) and chroma (2, 3, 2).
  const std::vector<int64_t> lumaShape{height, width}, chromaShape{height / 2, width / 2, 2};
  std::optional<py::array> outY = optionalOutput(kCall, "out_y", outYObject, lumaShape);
  std::optional<py::array> outVu = optionalOutput(kCall, "out_vu", outVuObject, chromaShape);
  if (outY) {
    // Source and target must be apart even when their sizes are equal, so no in-place case is
    // offered.
    checkApart(kCall, "out_y", *outY, "y", y, false);
    checkApart(kCall, "out_y", *outY, "vu", vu, false);
  }
  if (outVu) {
    checkApart(kCall, "out_vu", *outVu, "y", y, false);
    checkApart(kCall, "out_vu", *outVu, "vu", vu, false);
    if (outY) checkApart(kCall, "out_vu", *outVu, "out_y", *outY, false);
  }
  if (!outY) outY = newArray(lumaShape);
  if (!outVu) outVu = newArray(chromaShape);
  const Plane luma = inputPlane(y), chroma = inputPlane(vu);
  const Plane outLuma = outputPlane(kCall, "out_y", *outY);
  const Plane outChroma = outputPlane(kCall, "out_vu", *outVu);
  {
    py::gil_scoped_release release;
    // The source size is read from y, which inputPlane may have replaced by a copy, but one of the
    // same shape.
    tovacommon_resizeNv21(luma.data, chroma.data, static_cast<uint32_t>(y.shape(1)),
                          static_cast<uint32_t>(y.shape(0)), luma.stride, chroma.stride,
                          outLuma.data, outChroma.data, dstWidth, dstHeight, outLuma.stride,
                          outChroma.stride);
  }
  return tuples->nv21Planes(*outY, *outVu);
}

// What both sequence classes share: close, the context manager, the frame size.
template <class Enhancer>
void bindCommon(py::class_<Enhancer>& cls, const char* doc) {
  cls.doc() = doc;
  // The methods belong to the Sequence base, which is not itself bound; pybind11 adapts the
  // pointers to the derived class, so each Python class gets them directly.
  cls.def("set_strength", &Enhancer::setStrength, docs::kSetStrength, "strength"_a)
      .def("set_thread_count", &Enhancer::setThreadCount, docs::kSetThreadCount, "threads"_a)
      .def("set_output_rotation", &Enhancer::setOutputRotation, docs::kSetOutputRotation,
           "degrees"_a, "mirror"_a = false)
      .def("restart_temporal", &Enhancer::restartTemporal, docs::kRestartTemporal)
      .def("close", &Enhancer::close, docs::kClose)
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__",
           [](Enhancer& self, py::args) {
             // Returning false lets an exception raised in the with block go on to the caller. If
             // another thread is inside a call, close raises here instead and the object stays
             // open.
             self.close();
             return false;
           })
      .def_property_readonly("width", &Enhancer::width, "The frame width in pixels.")
      .def_property_readonly("height", &Enhancer::height, "The frame height in rows.");
}

}  // namespace
}  // namespace lumivex_python

PYBIND11_MODULE(lumivex, m) {
  using namespace lumivex_python;
  m.doc() = docs::kModule;
  py::object namedtuple = py::module_::import("collections").attr("namedtuple");
  // Must be done before any call that returns a named tuple, as those go through this pointer
  // without a null test. The module argument sets each class's __module__, and the attributes
  // added below make the classes reachable under that name, which pickling relies on.
  tuples = new Tuples{namedtuple("Region", "x y width height", "module"_a = "lumivex"),
                      namedtuple("Nv21Result", "y vu region", "module"_a = "lumivex"),
                      namedtuple("RgbaResult", "rgba region", "module"_a = "lumivex"),
                      namedtuple("Nv21Planes", "y vu", "module"_a = "lumivex")};
  tuples->region.attr("__doc__") = docs::kRegion;
  tuples->nv21Result.attr("__doc__") = docs::kNv21Result;
  tuples->rgbaResult.attr("__doc__") = docs::kRgbaResult;
  tuples->nv21Planes.attr("__doc__") = docs::kNv21Planes;
  m.attr("Region") = tuples->region;
  m.attr("Nv21Result") = tuples->nv21Result;
  m.attr("RgbaResult") = tuples->rgbaResult;
  m.attr("Nv21Planes") = tuples->nv21Planes;
  m.attr("MIN_SIDE") = kMinEnhanceSide;
  m.attr("MAX_SIDE") = kMaxSide;

  m.def(
      "version", [] { return std::string(tovacommon_getVersion()); }, docs::kVersion);
  m.def("enhance", &enhance, docs::kEnhance, "image"_a, "strength"_a = 1.0, "whole_frame"_a = true,
        "order"_a = "rgb");
  // What follows kw_only must be named by the caller, so an output array cannot be passed by
  // position and taken for another input. None, the default, asks for a new array.
  m.def("nv21_to_rgba", &nv21ToRgba, docs::kNv21ToRgba, "y"_a, "vu"_a, py::kw_only(),
        "out"_a = py::none());
  m.def("rgba_to_nv21", &rgbaToNv21, docs::kRgbaToNv21, "rgba"_a, py::kw_only(),
        "out_y"_a = py::none(), "out_vu"_a = py::none());
  m.def("resize_nv21", &resizeNv21, docs::kResizeNv21, "y"_a, "vu"_a, "width"_a, "height"_a,
        py::kw_only(), "out_y"_a = py::none(), "out_vu"_a = py::none());

  py::class_<Nv21Enhancer> nv21(m, "Nv21Enhancer");
  // The constructor and process are bound for each class separately because their arguments
  // differ; bindCommon then adds the shared methods to the same class.
  nv21.def(py::init<int64_t, int64_t>(), "width"_a, "height"_a, docs::kNv21Init)
      .def("process", &Nv21Enhancer::process, docs::kNv21Process, "y"_a, "vu"_a, py::kw_only(),
           "out_y"_a = py::none(), "out_vu"_a = py::none());
  bindCommon(nv21, docs::kNv21Enhancer);
  py::class_<RgbaEnhancer> rgba(m, "RgbaEnhancer");
  rgba.def(py::init<int64_t, int64_t>(), "width"_a, "height"_a, docs::kRgbaInit)
      .def("process", &RgbaEnhancer::process, docs::kRgbaProcess, "rgba"_a, py::kw_only(),
           "out"_a = py::none());
  bindCommon(rgba, docs::kRgbaEnhancer);
}
