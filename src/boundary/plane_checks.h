// Argument checks at the entry of every exported function and front-end call, before any
// header is built or byte touched. A refused argument ends in the fatal line with a message
// that names the call and the argument, for example
//   "LumivexWrapper::process: outLumaStride 600 is less than the width 640".
// Each check is a few comparisons: nothing here depends on the frame's size, except the
// overlap of two planes whose address ranges interleave (one test per row of one plane).
#pragma once

#include <cstdint>

namespace orvan {

// How a plane's row is described in messages.
enum class RowKind {
  kLuma,    // width bytes
  kChroma,  // width/2 V,U pairs
  kRgba,    // width pixels of 4 bytes
};

// One plane as the caller hands it in: rows of rowBytes, stride apart (0 = packed).
struct PlaneArgument {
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
};

// The largest side OpenCV takes (its sizes are int).
constexpr uint32_t kMaxSide = 0x7FFFFFFF;

// A width or height above kMaxSide is refused.
void checkSide(const char* call, const char* name, uint32_t value);

// Luma, chroma and RGBA planes of a frame of width x height, as the library reads them.
PlaneArgument lumaPlane(const char* name, const char* strideName, const uint8_t* data,
                        uint32_t width, uint32_t height, uint32_t stride);
PlaneArgument chromaPlane(const char* name, const char* strideName, const uint8_t* data,
                          uint32_t width, uint32_t height, uint32_t stride);
PlaneArgument rgbaPlane(const char* name, const char* strideName, const uint8_t* data,
                        uint32_t width, uint32_t height, uint32_t stride);

// Refuses a plane of at least one byte whose pointer is null, whose non-zero stride is below
// its row, whose row or whole extent in bytes cannot be represented, or that runs past the
// end of the address space.
void checkPlane(const char* call, const PlaneArgument& plane);

// The slow part of checkNoOverlap, for planes whose address ranges overlap.
void checkOverlappingRanges(const char* call, const PlaneArgument& output,
                            const PlaneArgument& other, bool inPlaceAllowed);

// Refuses an output plane that shares a byte with another plane, unless inPlaceAllowed and
// both are the same plane: the same pointer and the same row step. Both planes have passed
// checkPlane, so their extents are addressable and end inside the address space.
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

}  // namespace orvan
