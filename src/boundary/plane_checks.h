// Argument checks at the entry of every exported function and front-end call, before any
// header is built or byte touched, and the plane descriptions the headers come from. A
// refused argument ends in the fatal line with a message that names the call and the
// argument, for example
//   "LumivexWrapper::process: outLumaStride 600 is less than the width 640".
// Each check is a few comparisons: nothing here depends on the frame's size, except the
// overlap of two planes whose address ranges interleave (one test per row of one plane).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <opencv2/core.hpp>

namespace orvan {

// How a plane's row is described in messages, and what a pixel of it is.
enum class RowKind {
  kLuma,    // width bytes
  kChroma,  // width/2 V,U pairs
  kRgba,    // width pixels of 4 bytes
};

// One plane as the caller hands it in: rows of rowBytes, stride apart (0 = packed). Made only
// by lumaPlane, chromaPlane and rgbaPlane, which check it, so every description in use is of a
// plane the library may read or write.
class PlaneArgument {
 public:
  const char* name;        // the pointer argument, "inLuma"
  const char* strideName;  // its stride argument, "inLumaStride"
  const uint8_t* data;
  uint32_t rows;
  uint64_t rowBytes;
  uint32_t stride;
  RowKind kind;

  uint64_t extent;  // bytes from the first to the last byte; UINT64_MAX if that overflows

  uint64_t step() const { return stride == 0 ? rowBytes : stride; }
  bool empty() const { return rows == 0 || rowBytes == 0; }
  // A header over the caller's pixels, never a copy: CV_8UC1 luma, CV_8UC2 V,U pairs or
  // CV_8UC4 RGBA, the caller's stride. A plane without pixels has no rows to step between,
  // so its stride is not looked at.
  cv::Mat header() const;

 private:
  PlaneArgument(const char* name, const char* strideName, const uint8_t* data, uint32_t rows,
                uint64_t rowBytes, uint32_t stride, RowKind kind);

  friend PlaneArgument lumaPlane(const char*, const char*, const char*, const uint8_t*, uint32_t,
                                 uint32_t, uint32_t);
  friend PlaneArgument chromaPlane(const char*, const char*, const char*, const uint8_t*, uint32_t,
                                   uint32_t, uint32_t);
  friend PlaneArgument rgbaPlane(const char*, const char*, const char*, const uint8_t*, uint32_t,
                                 uint32_t, uint32_t);
};

// The largest side OpenCV takes (its sizes are int).
constexpr uint32_t kMaxSide = 0x7FFFFFFF;

// A width or height above kMaxSide is refused.
void checkSide(const char* call, const char* name, uint32_t value);

// The luma, chroma or RGBA plane of a frame of width x height, as the library reads or writes
// it, checked: a plane of at least one byte is refused when its pointer is null, its non-zero
// stride is below its row, its row or whole extent in bytes cannot be represented, or it runs
// past the end of the address space. The messages name call and the plane's arguments.
PlaneArgument lumaPlane(const char* call, const char* name, const char* strideName,
                        const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride);
PlaneArgument chromaPlane(const char* call, const char* name, const char* strideName,
                          const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride);
PlaneArgument rgbaPlane(const char* call, const char* name, const char* strideName,
                        const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride);

// The slow part of checkNoOverlap, for planes whose address ranges overlap.
void checkOverlappingRanges(const char* call, const PlaneArgument& output,
                            const PlaneArgument& other, bool inPlaceAllowed);

// One rule of checkPlanesApart: output shares no byte with other, unless inPlaceAllowed and
// both are the same plane. Both are checked descriptions, so their extents are addressable
// and end inside the address space.
inline void checkNoOverlap(const char* call, const PlaneArgument& output,
                           const PlaneArgument& other, bool inPlaceAllowed) {
  if (output.empty() || other.empty()) return;
  const uintptr_t outputStart = reinterpret_cast<uintptr_t>(output.data);
  const uintptr_t otherStart = reinterpret_cast<uintptr_t>(other.data);
  if (outputStart + output.extent <= otherStart || otherStart + other.extent <= outputStart) {
    return;  // the usual case: apart
  }
  checkOverlappingRanges(call, output, other, inPlaceAllowed);
}

// An output plane of a call and the input it may be in place of (nullptr: none).
struct OutputPlane {
  const PlaneArgument& plane;
  const PlaneArgument* original = nullptr;
};

// The overlap rules of one call: no output shares a byte with another plane of the call,
// except that, when inPlaceAllowed, an output may be its original exactly (the same pointer
// and the same row step). The outputs are checked against their originals first, then against
// the other inputs, then against each other; the first overlap found is refused.
inline void checkPlanesApart(const char* call, std::initializer_list<const PlaneArgument*> inputs,
                             std::initializer_list<OutputPlane> outputs, bool inPlaceAllowed) {
  for (const OutputPlane& output : outputs) {
    if (output.original != nullptr) {
      checkNoOverlap(call, output.plane, *output.original, inPlaceAllowed);
    }
  }
  for (const OutputPlane& output : outputs) {
    for (const PlaneArgument* input : inputs) {
      if (input != output.original) checkNoOverlap(call, output.plane, *input, false);
    }
  }
  for (const OutputPlane* output = outputs.begin(); output != outputs.end(); ++output) {
    for (const OutputPlane* later = output + 1; later != outputs.end(); ++later) {
      checkNoOverlap(call, output->plane, later->plane, false);
    }
  }
}

}  // namespace orvan
