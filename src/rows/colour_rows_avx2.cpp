// AVX2 bodies of the colour row kernels: 32 pixels per step, then the SSE2 body's 16-pixel
// steps. Most instructions work within 128-bit lanes; each step fixes the lane order once,
// at its stores.
#include <immintrin.h>

#include "rows/colour_rows.h"
#include "rows/simd.h"

#if !ORVAN_HAVE_AVX2
#error "colour_rows_avx2.cpp needs ORVAN_HAVE_AVX2"
#endif

namespace orvan {

namespace {

inline __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// One channel of 32 pixels: Y + ((wV * V + wU * U + k) >> 6) of each pixel's duplicated pair,
// clamped to a byte. weights holds wV in its low byte and wU in its high byte (signed); no
// product sum leaves -17340..28815, so maddubs does not saturate.
inline __m256i channelOf(__m256i lumaLow, __m256i lumaHigh, __m256i pairsLow, __m256i pairsHigh,
                         int16_t weights, int16_t k) {
  const __m256i w = _mm256_set1_epi16(weights), bias = _mm256_set1_epi16(k);
  const __m256i low = _mm256_add_epi16(
      lumaLow, _mm256_srai_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(pairsLow, w), bias), 6));
  const __m256i high = _mm256_add_epi16(
      lumaHigh, _mm256_srai_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(pairsHigh, w), bias), 6));
  return _mm256_packus_epi16(low, high);
}

// Packing two hadd results leaves groups of 4 outputs in the order 0 2 4 6 | 1 3 5 7.
inline __m256i groupsInOrder(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

}  // namespace

uint32_t nv21RowToRgbaAvx2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                           uint8_t* rgbaRow) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi8(-1);
  // Lane 0 takes pixels 0-3, 8-11, 16-19, 24-27 and their pairs, lane 1 the other groups of 4,
  // so that the in-lane interleaving below ends with the pixels in order.
  const __m256i groups = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  uint32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i y = _mm256_permutevar8x32_epi32(load32(lumaRow + x), groups);
    const __m256i pairs = _mm256_permutevar8x32_epi32(load32(chromaRow + x), groups);
    // Each pixel's V,U: both pixels of a pair take the same bytes.
    const __m256i pairsLow = _mm256_unpacklo_epi16(pairs, pairs);
    const __m256i pairsHigh = _mm256_unpackhi_epi16(pairs, pairs);
    const __m256i yLow = _mm256_unpacklo_epi8(y, zero);
    const __m256i yHigh = _mm256_unpackhi_epi8(y, zero);
    // (64Y + k') >> 6 = Y + (k' >> 6) for whole Y. With v = V - 128, u = U - 128:
    // 90v + 32 = 90V - 11488, -22u - 46v + 32 = -22U - 46V + 8736, 113u + 32 = 113U - 14432.
    const __m256i r = channelOf(yLow, yHigh, pairsLow, pairsHigh, 90, -11488);
    const __m256i g = channelOf(yLow, yHigh, pairsLow, pairsHigh,
                                static_cast<int16_t>((-22 * 256) + (-46 & 0xFF)), 8736);
    const __m256i b = channelOf(yLow, yHigh, pairsLow, pairsHigh, 113 * 256, -14432);
    const __m256i rgLow = _mm256_unpacklo_epi8(r, g), rgHigh = _mm256_unpackhi_epi8(r, g);
    const __m256i baLow = _mm256_unpacklo_epi8(b, opaque);
    const __m256i baHigh = _mm256_unpackhi_epi8(b, opaque);
    uint8_t* out = rgbaRow + 4 * size_t{x};
    store32(out, _mm256_unpacklo_epi16(rgLow, baLow));  // pixels 0-7
    store32(out + 32, _mm256_unpackhi_epi16(rgLow, baLow));
    store32(out + 64, _mm256_unpacklo_epi16(rgHigh, baHigh));
    store32(out + 96, _mm256_unpackhi_epi16(rgHigh, baHigh));
  }
  return x + nv21RowToRgbaSse2(lumaRow + x, chromaRow + x, width - x, rgbaRow + 4 * size_t{x});
}

// A row at a time: the body's set-up is a few constants.
uint32_t nv21RowsToRgbaAvx2(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                            size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                            size_t rgbaStride) {
  uint32_t done = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    done = nv21RowToRgbaAvx2(luma + r * lumaStride, chroma + (r / 2) * chromaStride, width,
                             rgba + r * rgbaStride);
  }
  return done;
}

uint32_t rgbaRowToLumaAvx2(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow) {
  // With biased bytes c' = c - 128 the weights can be the unsigned operand of maddubs:
  // 77R + 150G + 29B = 77R' + 150G' + 29B' + 32768, and the biased sum lies in -32768..32512,
  // so neither the pair sums (at most 227 * 128) nor the hadd overflow 16 bits.
  const __m256i weights = _mm256_set1_epi32(0x001D964D);  // bytes 77, 150, 29, 0
  const __m256i bias = _mm256_set1_epi8(-128);
  const __m256i half = _mm256_set1_epi16(128);
  uint32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i products[4];
    for (int i = 0; i < 4; ++i) {
      const __m256i p = _mm256_xor_si256(load32(rgbaRow + 4 * size_t{x} + 32 * i), bias);
      products[i] = _mm256_maddubs_epi16(weights, p);
    }
    const __m256i low = _mm256_hadd_epi16(products[0], products[1]);
    const __m256i high = _mm256_hadd_epi16(products[2], products[3]);
    // ((s + 32768 + 128) >> 8) = ((s + 128) >> 8) + 128; the signed pack is exact (-128..127).
    const __m256i packed = _mm256_packs_epi16(_mm256_srai_epi16(_mm256_add_epi16(low, half), 8),
                                              _mm256_srai_epi16(_mm256_add_epi16(high, half), 8));
    store32(lumaRow + x, groupsInOrder(_mm256_xor_si256(packed, bias)));
  }
  return x + rgbaRowToLumaSse2(rgbaRow + 4 * size_t{x}, width - x, lumaRow + x);
}

uint32_t rgbaRowToChromaAvx2(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow) {
  // Each even pixel is duplicated; the first copy meets the V weights, the second the U
  // weights, negated so that 128 becomes -128 and fits a signed byte:
  //   sV = -128R + 107G + 21B, sU = 43R + 85G - 128B, both in -32640..32640.
  // V = (32896 - sV) >> 8 = 128 - ((sV + 127) >> 8), in 1..256 (U likewise).
  const __m256i evenTwice = _mm256_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11, 0,
                                             1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11);
  const __m256i weights =
      _mm256_setr_epi8(-128, 107, 21, 0, 43, 85, -128, 0, -128, 107, 21, 0, 43, 85, -128, 0, -128,
                       107, 21, 0, 43, 85, -128, 0, -128, 107, 21, 0, 43, 85, -128, 0);
  const __m256i round = _mm256_set1_epi16(127);
  const __m256i neutral = _mm256_set1_epi16(128);
  uint32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i products[4];
    for (int i = 0; i < 4; ++i) {
      const __m256i p = load32(rgbaRow + 4 * size_t{x} + 32 * i);
      products[i] = _mm256_maddubs_epi16(_mm256_shuffle_epi8(p, evenTwice), weights);
    }
    const __m256i low = _mm256_sub_epi16(
        neutral,
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_hadd_epi16(products[0], products[1]), round), 8));
    const __m256i high = _mm256_sub_epi16(
        neutral,
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_hadd_epi16(products[2], products[3]), round), 8));
    store32(chromaRow + x, groupsInOrder(_mm256_packus_epi16(low, high)));  // 256 -> 255
  }
  return x + rgbaRowToChromaSse2(rgbaRow + 4 * size_t{x}, width - x, chromaRow + x);
}

}  // namespace orvan
