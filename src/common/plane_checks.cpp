#include "common/plane_checks.h"

#include <cinttypes>
#include <cstddef>
#include <opencv2/core.hpp>

#include "common/call_boundary.h"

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

// Bytes from the plane's first byte to its last, or false when that does not fit in
// ptrdiff_t (then it cannot be addressed).
bool planeExtent(const PlaneArgument& plane, uint64_t& extent) {
  uint64_t span = 0;
  if (__builtin_mul_overflow(plane.step(), uint64_t{plane.rows - 1}, &span)) return false;
  if (__builtin_add_overflow(span, plane.rowBytes, &extent)) return false;
  return extent <= static_cast<uint64_t>(PTRDIFF_MAX);
}

// Row i of a plane covers [start + i * step, start + i * step + rowBytes).
struct Rows {
  int64_t start, step, bytes, count;
};

// True when some row of a meets some row of b. For each row of a, the rows of b that could
// meet it are found by division, so this costs one step per row of a.
bool rowsMeet(const Rows& a, const Rows& b) {
  for (int64_t i = 0; i < a.count; ++i) {
    const int64_t begin = a.start + i * a.step - b.start;  // relative to b's first row
    const int64_t end = begin + a.bytes;                   // one past the row's last byte
    if (end <= 0) continue;
    // First row j of b that ends after begin: j * step + bytes > begin.
    int64_t first = begin - b.bytes < 0 ? 0 : (begin - b.bytes) / b.step + 1;
    // Last row j that starts before end: j * step < end.
    const int64_t last = (end - 1) / b.step;
    if (first < b.count && first <= last) return true;
  }
  return false;
}

Rows rowsOf(const PlaneArgument& plane) {
  return {static_cast<int64_t>(reinterpret_cast<uintptr_t>(plane.data)),
          static_cast<int64_t>(plane.step()), static_cast<int64_t>(plane.rowBytes),
          static_cast<int64_t>(plane.rows)};
}

}  // namespace

void checkSide(const char* call, const char* name, uint32_t value) {
  if (value > kMaxSide) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "%s %" PRIu32 " is more than %" PRIu32 ", the largest size OpenCV takes", name,
               value, kMaxSide);
  }
}

PlaneArgument lumaPlane(const char* name, const char* strideName, const uint8_t* data,
                        uint32_t width, uint32_t height, uint32_t stride) {
  return {name, strideName, data, height, width, stride, RowKind::kLuma};
}

PlaneArgument chromaPlane(const char* name, const char* strideName, const uint8_t* data,
                          uint32_t width, uint32_t height, uint32_t stride) {
  return {name, strideName, data, height >> 1, 2 * uint64_t{width >> 1}, stride, RowKind::kChroma};
}

PlaneArgument rgbaPlane(const char* name, const char* strideName, const uint8_t* data,
                        uint32_t width, uint32_t height, uint32_t stride) {
  return {name, strideName, data, height, 4 * uint64_t{width}, stride, RowKind::kRgba};
}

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
  uint64_t extent = 0;
  if (!planeExtent(plane, extent)) {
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

void checkNoOverlap(const char* call, const PlaneArgument& output, const PlaneArgument& other,
                    bool inPlaceAllowed) {
  if (output.empty() || other.empty()) return;
  const Rows a = rowsOf(output), b = rowsOf(other);
  // Extents were checked: both ranges are addressable and end inside the address space.
  const int64_t aEnd = a.start + (a.count - 1) * a.step + a.bytes;
  const int64_t bEnd = b.start + (b.count - 1) * b.step + b.bytes;
  if (aEnd <= b.start || bEnd <= a.start) return;  // the usual case: apart
  const bool samePlane = a.start == b.start && a.bytes == b.bytes && a.count == b.count &&
                         (a.step == b.step || a.count == 1);
  if (samePlane && inPlaceAllowed) return;
  if (samePlane || a.start == b.start || rowsMeet(a, b)) {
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
