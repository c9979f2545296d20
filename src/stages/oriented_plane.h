// Where the rows of an upright plane land in an output plane turned clockwise by 0, 90, 180 or
// 270 degrees and then, if mirrored, flipped left to right. Elements are bytes (luma), V,U pairs
// (chroma) or RGBA pixels; a strip of rows of the upright plane is stored at its turned place
// by the output row kernels (reversed rows for 0 and 180, transposes for 90 and 270).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

struct Orientation {
  uint32_t rotation = 0;  // clockwise degrees: 0, 90, 180 or 270
  bool mirror = false;    // flipped left to right after the rotation

  bool upright() const { return rotation == 0 && !mirror; }
  bool transposed() const { return rotation == 90 || rotation == 270; }
};

// A rectangle in element coordinates (x, y) with its size.
struct PlaneRect {
  uint32_t x, y, width, height;
};

class OrientedPlane {
 public:
  OrientedPlane() = default;
  // The upright plane is width x height elements of elementSize bytes; output points at the
  // turned plane's first element, rows outputStride bytes apart (its rows are height elements
  // long when the orientation transposes, width otherwise).
  OrientedPlane(Orientation orientation, uint32_t width, uint32_t height, uint32_t elementSize,
                uint8_t* output, size_t outputStride);

  // Stores upright elements (y0 + r, x0 + c), r < rows, c < cols, read from strip + r *
  // stripStride + c * elementSize, at their turned places. The strip does not overlap the output.
  void storeStrip(const uint8_t* strip, size_t stripStride, uint32_t y0, uint32_t rows, uint32_t x0,
                  uint32_t cols) const;
  // Stores every element of the upright plane outside the rectangle (0, 0, keepWidth,
  // keepHeight), read from plane (rows planeStride apart): the border carried along.
  void storeBorder(const uint8_t* plane, size_t planeStride, uint32_t keepWidth,
                   uint32_t keepHeight) const;

  bool transposed() const { return orientation.transposed(); }
  // Where the upright rectangle (0, 0, w, h) lies in the turned plane.
  PlaneRect turnedRegion(uint32_t w, uint32_t h) const;

 private:
  uint8_t* at(uint32_t row, uint32_t column) const {
    return output + row * outputStride + size_t{column} * elementSize;
  }

  Orientation orientation;
  uint32_t width = 0, height = 0, elementSize = 1;
  uint8_t* output = nullptr;
  size_t outputStride = 0;
};

}  // namespace orvan
