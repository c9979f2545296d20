// The blend toward the enhanced bytes (rows/toward.h) on x86 registers of any width, written
// once over a byte-operation table (rows/x86_bytes.h): t and v interleaved, pmaddubsw with the
// byte pair (w, 128 - w) (both within 1..127, so no sum leaves 0..32640), then pmulhrsw by 256,
// which is (x + 64) >> 7 exactly. Unpacking and packing both work within 128-bit lanes, so the
// byte order returns. Needs SSSE3.
#pragma once

#include <cstdint>

namespace orvan {
namespace {

template <class Bytes>
struct TowardBlend {
  using V = typename Bytes::V;

  // w | (128 - w) << 8 in every word, or false for a weight the multiply-add cannot take (0
  // and 128: the entries handle those themselves).
  static bool weightsFor(int32_t weight, V& weights) {
    if (weight <= 0 || weight >= 128) return false;
    weights = Bytes::splatWords(static_cast<int16_t>(weight | (128 - weight) << 8));
    return true;
  }

  // v blended toward t by the weights of weightsFor.
  static V blend(V v, V t, V weights) {
    const V round = Bytes::splatWords(256);
    const V low = Bytes::multiplyHighRounded(
        Bytes::multiplyAddPairs(Bytes::interleaveLowBytes(t, v), weights), round);
    const V high = Bytes::multiplyHighRounded(
        Bytes::multiplyAddPairs(Bytes::interleaveHighBytes(t, v), weights), round);
    return Bytes::packWordsUnsigned(low, high);
  }
};

}  // namespace
}  // namespace orvan
