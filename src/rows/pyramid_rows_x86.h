// The averages of the x86 pyramid bodies, written once for both register widths
// (rows/x86_bytes.h, rows/x86_bytes_avx2.h).
#pragma once

#include "rows/x86_bytes.h"

namespace orvan {
namespace {

template <class Bytes>
struct PyramidSteps {
  using V = typename Bytes::V;

  // (a + b) >> 1 per byte. pavgb rounds halves up; subtracting the low bit of a ^ b makes it
  // truncate.
  static V averageBytes(V a, V b) {
    const V odd = Bytes::andBits(Bytes::xorBits(a, b), Bytes::splatBytes(1));
    return Bytes::subtractBytes(Bytes::averageBytesRoundingUp(a, b), odd);
  }

  // (v[2i] + v[2i+1]) >> 1 for each byte pair, in the low byte of each 16-bit lane.
  static V averagePairs(V v) {
    const V even = Bytes::andBits(v, Bytes::splatWords(0x00FF));
    return Bytes::template wordsRight<1>(Bytes::addWords(even, Bytes::template wordsRight<8>(v)));
  }
};

}  // namespace
}  // namespace orvan
