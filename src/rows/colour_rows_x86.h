// The NV21-to-RGBA steps of the AVX2 and AVX-512 bodies, written once over a byte-operation
// table (rows/x86_bytes.h) that adds Pixels (pixels a step) and orderGroups. Most
// instructions work within 128-bit lanes; each step fixes the lane order once, at its loads:
// orderGroups gives lane L of n lanes the groups of 4 pixels L, L + n, L + 2n, L + 3n, so that
// the in-lane interleaving ends with the step's j-th store holding groups jn..jn + n - 1, the
// pixels in order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {
namespace {

template <class Bytes>
struct Nv21ToRgbaSteps {
  using V = typename Bytes::V;

  // One channel: Y + ((wV * V + wU * U + k) >> 6) of each pixel's duplicated pair, clamped to
  // a byte. weights holds wV in its low byte and wU in its high byte (signed); no product sum
  // leaves -17340..28815, so maddubs does not saturate.
  static V channelOf(V lumaLow, V lumaHigh, V pairsLow, V pairsHigh, int16_t weights, int16_t k) {
    const V w = Bytes::splatWords(weights), bias = Bytes::splatWords(k);
    const V low = Bytes::addWords(lumaLow, Bytes::template wordsRightSigned<6>(Bytes::addWords(
                                               Bytes::multiplyAddPairs(pairsLow, w), bias)));
    const V high = Bytes::addWords(lumaHigh, Bytes::template wordsRightSigned<6>(Bytes::addWords(
                                                 Bytes::multiplyAddPairs(pairsHigh, w), bias)));
    return Bytes::packWordsUnsigned(low, high);
  }

  // Whole steps of Bytes::kPixels pixels; each sizeof(V) bytes of RGBA go out through
  // finish(offset, rgba), which returns what is stored at rgbaRow + offset. Returns the pixel
  // where the narrower code resumes.
  template <class Finish>
  static uint32_t run(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                      uint8_t* rgbaRow, Finish finish) {
    constexpr uint32_t kPixels = Bytes::kPixels, kBytes = sizeof(V);
    const V zero = Bytes::zero();
    const V opaque = Bytes::splatBytes(-1);
    uint32_t x = 0;
    for (; x + kPixels <= width; x += kPixels) {
      const V y = Bytes::orderGroups(Bytes::load(lumaRow + x));
      const V pairs = Bytes::orderGroups(Bytes::load(chromaRow + x));
      // Each pixel's V,U: both pixels of a pair take the same bytes.
      const V pairsLow = Bytes::interleaveLowWords(pairs, pairs);
      const V pairsHigh = Bytes::interleaveHighWords(pairs, pairs);
      const V yLow = Bytes::interleaveLowBytes(y, zero);
      const V yHigh = Bytes::interleaveHighBytes(y, zero);
      // (64Y + k') >> 6 = Y + (k' >> 6) for whole Y. With v = V - 128, u = U - 128:
      // 90v + 32 = 90V - 11488, -22u - 46v + 32 = -22U - 46V + 8736, 113u + 32 = 113U - 14432.
      const V r = channelOf(yLow, yHigh, pairsLow, pairsHigh, 90, -11488);
      const V g = channelOf(yLow, yHigh, pairsLow, pairsHigh,
                            static_cast<int16_t>((-22 * 256) + (-46 & 0xFF)), 8736);
      const V b = channelOf(yLow, yHigh, pairsLow, pairsHigh, 113 * 256, -14432);
      const V rgLow = Bytes::interleaveLowBytes(r, g), rgHigh = Bytes::interleaveHighBytes(r, g);
      const V baLow = Bytes::interleaveLowBytes(b, opaque);
      const V baHigh = Bytes::interleaveHighBytes(b, opaque);
      const size_t out = 4 * size_t{x};
      Bytes::store(rgbaRow + out, finish(out, Bytes::interleaveLowWords(rgLow, baLow)));
      Bytes::store(rgbaRow + out + kBytes,
                   finish(out + kBytes, Bytes::interleaveHighWords(rgLow, baLow)));
      Bytes::store(rgbaRow + out + 2 * kBytes,
                   finish(out + 2 * kBytes, Bytes::interleaveLowWords(rgHigh, baHigh)));
      Bytes::store(rgbaRow + out + 3 * kBytes,
                   finish(out + 3 * kBytes, Bytes::interleaveHighWords(rgHigh, baHigh)));
    }
    return x;
  }
};

}  // namespace
}  // namespace orvan
