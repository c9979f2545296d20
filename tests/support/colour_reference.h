// The colour formulas one pixel at a time, straight from their definitions (BT.601 full range,
// fixed point), for tests that check whole images through the public API or the stages.
#pragma once

#include <array>
#include <cstdint>

namespace orvan {
namespace testing_support {

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// R, G, B, A of luma y with the pair (V, U).
inline std::array<uint8_t, 4> rgbaFromNv21(uint8_t y, uint8_t vByte, uint8_t uByte) {
  const int v = vByte - 128, u = uByte - 128;
  return {clampByte((64 * y + 90 * v + 32) >> 6), clampByte((64 * y - 22 * u - 46 * v + 32) >> 6),
          clampByte((64 * y + 113 * u + 32) >> 6), 255};
}

inline uint8_t lumaFromRgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

// V then U of one pixel, 256 saturated to 255.
inline std::array<uint8_t, 2> chromaFromRgb(uint8_t r, uint8_t g, uint8_t b) {
  const int v = (32768 + 128 * r - 107 * g - 21 * b + 128) >> 8;
  const int u = (32768 - 43 * r - 85 * g + 128 * b + 128) >> 8;
  return {static_cast<uint8_t>(v > 255 ? 255 : v), static_cast<uint8_t>(u > 255 ? 255 : u)};
}

}  // namespace testing_support
}  // namespace orvan
