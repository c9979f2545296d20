// AVX2 bodies of the colour row kernels: 32 pixels per step (the conversion to RGBA through
// rows/colour_rows_x86.h), then the SSE2 body's 16-pixel steps. Most instructions work within
// 128-bit lanes; each step fixes the lane order once.
#include <immintrin.h>

#include "rows/colour_rows.h"
#include "rows/colour_rows_x86.h"
#include "rows/simd.h"
#include "rows/x86_bytes_avx2.h"
#include "rows/x86_toward.h"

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

// Packing two hadd results leaves groups of 4 outputs in the order 0 2 4 6 | 1 3 5 7.
inline __m256i groupsInOrder(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

using Toward = TowardBlend<Bytes256>;

// 32 pixels a step; lane 0 takes pixels 0-3, 8-11, 16-19, 24-27 and their pairs, lane 1 the
// other groups of 4.
struct Colour256 : Bytes256 {
  static constexpr uint32_t kPixels = 32;
  static V orderGroups(V v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  }
};
using Steps = Nv21ToRgbaSteps<Colour256>;

}  // namespace

uint32_t nv21RowToRgbaAvx2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                           uint8_t* rgbaRow) {
  const uint32_t x =
      Steps::run(lumaRow, chromaRow, width, rgbaRow, [](size_t, __m256i rgba) { return rgba; });
  return x + nv21RowToRgbaSse2(lumaRow + x, chromaRow + x, width - x, rgbaRow + 4 * size_t{x});
}

// Each 32 bytes of input are loaded just before the 32 bytes of output over them are stored.
uint32_t nv21RowToRgbaTowardAvx2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                                 const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow) {
  __m256i w;
  if (!Toward::weightsFor(weight, w)) return 0;
  const uint32_t x =
      Steps::run(lumaRow, chromaRow, width, rgbaRow, [inputRow, w](size_t at, __m256i rgba) {
        return Toward::blend(load32(inputRow + at), rgba, w);
      });
  const size_t at = 4 * size_t{x};
  return x + nv21RowToRgbaTowardSse2(lumaRow + x, chromaRow + x, width - x, inputRow + at, weight,
                                     rgbaRow + at);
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

}  // namespace orvan
