#include "boundary/plane_checks.h"

#include <cinttypes>
#include <cstddef>
#include <opencv2/core.hpp>

#include "boundary/call_boundary.h"

namespace orvan {

namespace {

// Largest byte count of one row: OpenCV holds row sizes in int.
constexpr uint64_t kMaxRowBytes = 0x7FFFFFFF;

const char* rowText(RowKind kind) {
  switch (kind) {
    case RowKind::kLuma:
      return "bytes of width";
    case RowKind::kChroma:
      return "bytes of width/2 V,U pairs";
    case RowKind::kRgba:
      return "bytes of width RGBA pixels";
  }
  return "bytes";
}

// Bytes from the plane's first byte to its last, or UINT64_MAX when that overflows.
uint64_t extentOf(uint32_t rows, uint64_t rowBytes, uint32_t stride) {
  if (rows == 0 || rowBytes == 0) return 0;
  const uint64_t step = stride == 0 ? rowBytes : stride;
  uint64_t span = 0, extent = 0;
  if (__builtin_mul_overflow(step, uint64_t{rows - 1}, &span) ||
      __builtin_add_overflow(span, rowBytes, &extent)) {
    return UINT64_MAX;
  }
  return extent;
}

// True when some row of a meets some row of b, where a starts `offset` bytes after b (negative:
// before) and the two address ranges overlap, so |offset| is below either extent. For each row
// of a, the rows of b that could meet it are found by division: one step per row of a, and the
// loop ends once a's rows lie past b's last byte, which keeps every value in int64_t.
bool rowsMeet(int64_t offset, const PlaneArgument& a, const PlaneArgument& b, uint64_t bExtent) {
  const int64_t aStep = static_cast<int64_t>(a.step()), bStep = static_cast<int64_t>(b.step());
  const int64_t aBytes = static_cast<int64_t>(a.rowBytes),
                bBytes = static_cast<int64_t>(b.rowBytes);
  int64_t begin = offset;  // of a's row i, relative to b's first byte
  for (uint32_t i = 0; i < a.rows && begin < static_cast<int64_t>(bExtent); ++i, begin += aStep) {
    const int64_t end = begin + aBytes;  // one past the row's last byte
    if (end <= 0) continue;
    // First row j of b that ends after begin: j * step + bytes > begin.
    const int64_t first = begin - bBytes < 0 ? 0 : (begin - bBytes) / bStep + 1;
    // Last row j that starts before end: j * step < end.
    const int64_t last = (end - 1) / bStep;
    if (first < static_cast<int64_t>(b.rows) && first <= last) return true;
  }
  return false;
}

// Refuses a plane of at least one byte whose pointer is null, whose non-zero stride is below
// its row, whose row or whole extent in bytes cannot be represented, or that runs past the
// end of the address space.
void checkPlane(const char* call, const PlaneArgument& plane) {
  if (plane.empty()) return;  // nothing of it is read or written
  if (plane.rowBytes > kMaxRowBytes) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "%s has rows of %" PRIu64 " %s, more than %" PRIu64 " bytes cannot be represented",
               plane.name, plane.rowBytes, rowText(plane.kind), kMaxRowBytes);
  }
  if (plane.data == nullptr) {
    refuseCall(cv::Error::StsNullPtr, call, __FILE__, __LINE__,
               "%s is null for a plane of %" PRIu32 " rows of %" PRIu64 " %s", plane.name,
               plane.rows, plane.rowBytes, rowText(plane.kind));
  }
  if (plane.stride != 0 && plane.stride < plane.rowBytes) {
    if (plane.kind == RowKind::kLuma) {
      refuseCall(cv::Error::StsBadArg, call, __FILE__, __LINE__,
                 "%s %" PRIu32 " is less than the width %" PRIu64, plane.strideName, plane.stride,
                 plane.rowBytes);
    }
    refuseCall(cv::Error::StsBadArg, call, __FILE__, __LINE__,
               "%s %" PRIu32 " is less than the row's %" PRIu64 " %s", plane.strideName,
               plane.stride, plane.rowBytes, rowText(plane.kind));
  }
  const uint64_t extent = plane.extent;
  if (extent > static_cast<uint64_t>(PTRDIFF_MAX)) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "%s of %" PRIu32 " rows %" PRIu64
               " bytes apart spans more bytes than can be "
               "represented",
               plane.name, plane.rows, plane.step());
  }
  if (reinterpret_cast<uintptr_t>(plane.data) > UINTPTR_MAX - extent) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "%s of %" PRIu64 " bytes runs past the end of the address space", plane.name,
               extent);
  }
}

// The description of a plane, checked.
PlaneArgument checkedPlane(const char* call, const PlaneArgument& plane) {
  checkPlane(call, plane);
  return plane;
}

}  // namespace

void checkSide(const char* call, const char* name, uint32_t value) {
  if (value > kMaxSide) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "%s %" PRIu32 " is more than %" PRIu32 ", the largest size OpenCV takes", name,
               value, kMaxSide);
  }
}

PlaneArgument::PlaneArgument(const char* name, const char* strideName, const uint8_t* data,
                             uint32_t rows, uint64_t rowBytes, uint32_t stride, RowKind kind)
    : name(name),
      strideName(strideName),
      data(data),
      rows(rows),
      rowBytes(rowBytes),
      stride(stride),
      kind(kind),
      extent(extentOf(rows, rowBytes, stride)) {}

PlaneArgument lumaPlane(const char* call, const char* name, const char* strideName,
                        const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride) {
  return checkedPlane(call,
                      PlaneArgument(name, strideName, data, height, width, stride, RowKind::kLuma));
}

PlaneArgument chromaPlane(const char* call, const char* name, const char* strideName,
                          const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride) {
  return checkedPlane(call, PlaneArgument(name, strideName, data, height >> 1,
                                          2 * uint64_t{width >> 1}, stride, RowKind::kChroma));
}

PlaneArgument rgbaPlane(const char* call, const char* name, const char* strideName,
                        const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride) {
  return checkedPlane(call, PlaneArgument(name, strideName, data, height, 4 * uint64_t{width},
                                          stride, RowKind::kRgba));
}

cv::Mat PlaneArgument::header() const {
  const uint32_t pixelBytes = kind == RowKind::kLuma ? 1 : kind == RowKind::kChroma ? 2 : 4;
  const int type = kind == RowKind::kLuma ? CV_8UC1 : kind == RowKind::kChroma ? CV_8UC2 : CV_8UC4;
  const uint64_t cols = rowBytes / pixelBytes;
  const size_t rowStep = empty() ? 0 : size_t{stride};  // 0 is cv::Mat::AUTO_STEP
  return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), type, const_cast<uint8_t*>(data),
                 rowStep);
}

void checkOverlappingRanges(const char* call, const PlaneArgument& output,
                            const PlaneArgument& other, bool inPlaceAllowed) {
  const uintptr_t outputStart = reinterpret_cast<uintptr_t>(output.data);
  const uintptr_t otherStart = reinterpret_cast<uintptr_t>(other.data);
  const bool samePlane = outputStart == otherStart && output.rowBytes == other.rowBytes &&
                         output.rows == other.rows &&
                         (output.step() == other.step() || output.rows == 1);
  if (samePlane && inPlaceAllowed) return;
  const int64_t offset = outputStart >= otherStart
                             ? static_cast<int64_t>(outputStart - otherStart)
                             : -static_cast<int64_t>(otherStart - outputStart);
  if (samePlane || rowsMeet(offset, output, other, other.extent)) {
    if (inPlaceAllowed) {
      refuseCall(cv::Error::StsBadArg, call, __FILE__, __LINE__,
                 "%s overlaps %s without being the same plane with the same stride (%s %" PRIu64
                 ", %s %" PRIu64 ")",
                 output.name, other.name, output.strideName, output.step(), other.strideName,
                 other.step());
    }
    refuseCall(cv::Error::StsBadArg, call, __FILE__, __LINE__, "%s overlaps %s", output.name,
               other.name);
  }
}

}  // namespace orvan
