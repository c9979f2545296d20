// The blend toward the enhanced bytes that a strength below 1 makes, in the kernels that write
// the output: with t the byte the plain kernel writes and v the input byte at its place,
//   out = (w * t + (128 - w) * v + 64) >> 7 = v + ((w * (t - v) + 64) >> 7),
// w = round(strength * 128) in Q7, 0..128 (128: t, 0: v); halves round up, and the result lies
// between v and t, so it never leaves 0..255.
#pragma once

#include <cstdint>

namespace orvan {

constexpr int32_t kTowardOne = 128;  // Q7: the enhanced bytes as they are

inline uint8_t blendToward(uint8_t v, uint8_t t, int32_t weight) {
  return static_cast<uint8_t>((weight * t + (kTowardOne - weight) * v + 64) >> 7);
}

}  // namespace orvan
