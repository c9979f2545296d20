// The whole-frame rule shared by the lumivex tool and the GStreamer element, so both give the
// same bytes: a frame is extended to multiples of 8 by repeating its last column and row (the
// strength is the front ends' own, setStrength, in both).
// Header only, on raw rows: the element links neither the tool nor OpenCV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumivex_frame {

// The next multiple of 8 at or above `side`: the size a frame is extended to.
inline uint32_t roundUpTo8(uint32_t side) { return (side + 7) & ~7u; }

// Fills a plane of paddedRows rows of paddedSamples samples (sampleBytes bytes each: 1 for
// luma, 2 for a V,U pair, 4 for RGBA) whose top-left rows x samples are already in place: each
// row's last sample is repeated to the right, then the last row is repeated downwards.
inline void extendPlane(uint8_t* plane, size_t stride, uint32_t samples, uint32_t rows,
                        uint32_t paddedSamples, uint32_t paddedRows, uint32_t sampleBytes) {
  const size_t rowBytes = size_t{samples} * sampleBytes;
  const size_t paddedBytes = size_t{paddedSamples} * sampleBytes;
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* row = plane + y * stride;
    for (size_t x = rowBytes; x < paddedBytes; x += sampleBytes) {
      std::memcpy(row + x, row + rowBytes - sampleBytes, sampleBytes);
    }
  }
  for (uint32_t y = rows; y < paddedRows; ++y) {
    std::memcpy(plane + y * stride, plane + (rows - 1) * stride, paddedBytes);
  }
}

}  // namespace lumivex_frame
