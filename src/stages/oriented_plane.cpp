#include "stages/oriented_plane.h"

#include <cstring>

#include "rows/output_rows.h"

namespace orvan {

namespace {

using ReverseEntry = void (*)(const uint8_t*, uint32_t, uint8_t*);
using TransposeEntry = void (*)(const uint8_t*, ptrdiff_t, uint32_t, uint32_t, uint8_t*,
                                ptrdiff_t);

ReverseEntry reverseFor(uint32_t elementSize) {
  return elementSize == 1 ? reverseBytes : (elementSize == 2 ? reversePairs : reversePixels);
}
TransposeEntry transposeFor(uint32_t elementSize) {
  return elementSize == 1 ? transposeBytes : (elementSize == 2 ? transposePairs : transposePixels);
}

}  // namespace

OrientedPlane::OrientedPlane(Orientation orientation, uint32_t width, uint32_t height,
                             uint32_t elementSize, uint8_t* output, size_t outputStride)
    : orientation(orientation),
      width(width),
      height(height),
      elementSize(elementSize),
      output(output),
      outputStride(outputStride) {}

void OrientedPlane::storeStrip(const uint8_t* strip, size_t stripStride, uint32_t y0,
                               uint32_t rows, uint32_t x0, uint32_t cols) const {
  if (rows == 0 || cols == 0) return;
  const size_t rowBytes = size_t{cols} * elementSize;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(stripStride);
  const ptrdiff_t outStride = static_cast<ptrdiff_t>(outputStride);
  // Read from the strip's last row up where the turned columns run against its rows.
  const uint8_t* lastRow = strip + (rows - 1) * stripStride;
  switch (orientation.rotation) {
    case 0:
    case 180: {
      // Upright row y lands on row y (0) or height - 1 - y (180), reversed unless exactly one
      // of a half turn and a mirror flips it back.
      const bool reversed = (orientation.rotation == 0) == orientation.mirror;
      const uint32_t column = reversed ? width - x0 - cols : x0;
      for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t y = y0 + r;
        uint8_t* out = at(orientation.rotation == 0 ? y : height - 1 - y, column);
        if (reversed) {
          reverseFor(elementSize)(strip + r * stripStride, cols, out);
        } else {
          std::memcpy(out, strip + r * stripStride, rowBytes);
        }
      }
      return;
    }
    case 90:
      // (y, x) -> (x, height - 1 - y); mirrored (x, y).
      if (orientation.mirror) {
        transposeFor(elementSize)(strip, stride, rows, cols, at(x0, y0), outStride);
      } else {
        transposeFor(elementSize)(lastRow, -stride, rows, cols, at(x0, height - y0 - rows),
                                  outStride);
      }
      return;
    default:
      // 270: (y, x) -> (width - 1 - x, y); mirrored (width - 1 - x, height - 1 - y).
      if (orientation.mirror) {
        transposeFor(elementSize)(lastRow, -stride, rows, cols,
                                  at(width - 1 - x0, height - y0 - rows), -outStride);
      } else {
        transposeFor(elementSize)(strip, stride, rows, cols, at(width - 1 - x0, y0), -outStride);
      }
      return;
  }
}

void OrientedPlane::storeBorder(const uint8_t* plane, size_t planeStride, uint32_t keepWidth,
                                uint32_t keepHeight) const {
  // The columns right of the kept rectangle, then the rows below it.
  storeStrip(plane + size_t{keepWidth} * elementSize, planeStride, 0, keepHeight, keepWidth,
             width - keepWidth);
  storeStrip(plane + keepHeight * planeStride, planeStride, keepHeight, height - keepHeight, 0,
             width);
}

PlaneRect OrientedPlane::turnedRegion(uint32_t w, uint32_t h) const {
  switch (orientation.rotation) {
    case 0:
      return {orientation.mirror ? width - w : 0, 0, w, h};
    case 180:
      return {orientation.mirror ? 0 : width - w, height - h, w, h};
    case 90:
      return {orientation.mirror ? 0 : height - h, 0, h, w};
    default:
      return {orientation.mirror ? height - h : 0, width - w, h, w};
  }
}

}  // namespace orvan
