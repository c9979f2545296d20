// SSE2 bodies of the colour row kernels: 16 pixels per step, the steps NEON takes.
#include <emmintrin.h>

#include "rows/colour_rows.h"
#include "rows/simd.h"

#if !ORVAN_HAVE_SSE2
#error "colour_rows_sse2.cpp needs ORVAN_HAVE_SSE2"
#endif

namespace orvan {

namespace {

inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// One channel of 16 pixels: Y plus the delta of each pixel's pair, clamped to a byte.
inline __m128i addDelta(__m128i lumaLow, __m128i lumaHigh, __m128i pairDelta) {
  const __m128i low = _mm_add_epi16(lumaLow, _mm_unpacklo_epi16(pairDelta, pairDelta));
  const __m128i high = _mm_add_epi16(lumaHigh, _mm_unpackhi_epi16(pairDelta, pairDelta));
  return _mm_packus_epi16(low, high);
}

// v + ((w * (t - v) + 64) >> 7) for 16 bytes (rows/toward.h), in words: |w * (t - v)| is at
// most 127 * 255, so nothing leaves 16 bits; w holds the weight in every word.
inline __m128i blendToward(__m128i v, __m128i t, __m128i w) {
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(64);
  const __m128i vLow = _mm_unpacklo_epi8(v, zero), vHigh = _mm_unpackhi_epi8(v, zero);
  const __m128i low = _mm_add_epi16(
      vLow,
      _mm_srai_epi16(
          _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(t, zero), vLow), w), round),
          7));
  const __m128i high = _mm_add_epi16(
      vHigh, _mm_srai_epi16(
                 _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(t, zero), vHigh), w),
                               round),
                 7));
  return _mm_packus_epi16(low, high);
}

// The 16-pixel steps of both entries below: each 16 bytes of RGBA go out through
// finish(offset, rgba), which returns what is stored at rgbaRow + offset.
template <class Finish>
uint32_t convertSteps(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                      uint8_t* rgbaRow, Finish finish) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi8(-1);
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i y = load16(lumaRow + x);
    const __m128i pairs = load16(chromaRow + x);  // the 8 pairs of these 16 pixels
    const __m128i v = _mm_and_si128(pairs, lowBytes);
    const __m128i u = _mm_srli_epi16(pairs, 8);
    // (64Y + k) >> 6 = Y + (k >> 6) for whole Y, so each pair yields one delta per channel.
    // With v = V - 128, u = U - 128: 90v + 32 = 90V - 11488, -22u - 46v + 32 = -22U - 46V +
    // 8736, 113u + 32 = 113U - 14432; all fit 16 bits.
    const __m128i deltaR = _mm_srai_epi16(
        _mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(90)), _mm_set1_epi16(-11488)), 6);
    const __m128i deltaG =
        _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(-22)),
                                                   _mm_mullo_epi16(v, _mm_set1_epi16(-46))),
                                     _mm_set1_epi16(8736)),
                       6);
    const __m128i deltaB = _mm_srai_epi16(
        _mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(113)), _mm_set1_epi16(-14432)), 6);
    const __m128i yLow = _mm_unpacklo_epi8(y, zero);
    const __m128i yHigh = _mm_unpackhi_epi8(y, zero);
    const __m128i r = addDelta(yLow, yHigh, deltaR);
    const __m128i g = addDelta(yLow, yHigh, deltaG);
    const __m128i b = addDelta(yLow, yHigh, deltaB);
    const __m128i rgLow = _mm_unpacklo_epi8(r, g), rgHigh = _mm_unpackhi_epi8(r, g);
    const __m128i baLow = _mm_unpacklo_epi8(b, opaque), baHigh = _mm_unpackhi_epi8(b, opaque);
    const size_t out = 4 * size_t{x};
    store16(rgbaRow + out, finish(out, _mm_unpacklo_epi16(rgLow, baLow)));
    store16(rgbaRow + out + 16, finish(out + 16, _mm_unpackhi_epi16(rgLow, baLow)));
    store16(rgbaRow + out + 32, finish(out + 32, _mm_unpacklo_epi16(rgHigh, baHigh)));
    store16(rgbaRow + out + 48, finish(out + 48, _mm_unpackhi_epi16(rgHigh, baHigh)));
  }
  return x;
}

}  // namespace

uint32_t nv21RowToRgbaSse2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                           uint8_t* rgbaRow) {
  return convertSteps(lumaRow, chromaRow, width, rgbaRow,
                      [](size_t, __m128i rgba) { return rgba; });
}

// Each 16 bytes of input are loaded just before the 16 bytes of output over them are stored.
uint32_t nv21RowToRgbaTowardSse2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                                 const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow) {
  if (weight <= 0 || weight >= 128) return 0;
  const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
  return convertSteps(lumaRow, chromaRow, width, rgbaRow, [inputRow, w](size_t at, __m128i rgba) {
    return blendToward(load16(inputRow + at), rgba, w);
  });
}

uint32_t rgbaRowToLumaSse2(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i weightsRB = _mm_set_epi16(29, 77, 29, 77, 29, 77, 29, 77);
  const __m128i weightsGA = _mm_set_epi16(0, 150, 0, 150, 0, 150, 0, 150);
  const __m128i half = _mm_set1_epi32(128);
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i sums[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i p = load16(rgbaRow + 4 * size_t{x} + 16 * i);
      // 16-bit lanes R, B and G, A: one multiply-add pair gives 77R + 29B, the other 150G.
      const __m128i rb = _mm_madd_epi16(_mm_and_si128(p, lowBytes), weightsRB);
      const __m128i ga = _mm_madd_epi16(_mm_srli_epi16(p, 8), weightsGA);
      sums[i] = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(rb, ga), half), 8);
    }
    // Every sum is at most 255, so the signed 32-to-16 pack does not saturate.
    const __m128i low = _mm_packs_epi32(sums[0], sums[1]);
    const __m128i high = _mm_packs_epi32(sums[2], sums[3]);
    store16(lumaRow + x, _mm_packus_epi16(low, high));
  }
  return x;
}

uint32_t rgbaRowToChromaSse2(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  // Dword 0 of a duplicated pixel makes V, dword 1 makes U.
  const __m128i weightsRB = _mm_set_epi16(128, -43, -21, 128, 128, -43, -21, 128);
  const __m128i weightsGA = _mm_set_epi16(0, -85, 0, -107, 0, -85, 0, -107);
  const __m128i bias = _mm_set1_epi32(32768 + 128);
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i pairs[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i p = load16(rgbaRow + 4 * size_t{x} + 16 * i);
      const __m128i even = _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 0, 0));  // p0 p0 p2 p2
      const __m128i rb = _mm_madd_epi16(_mm_and_si128(even, lowBytes), weightsRB);
      const __m128i ga = _mm_madd_epi16(_mm_srli_epi16(even, 8), weightsGA);
      // Sums lie in 128..65408, so the shifted values are 0..256.
      pairs[i] = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(rb, ga), bias), 8);
    }
    const __m128i low = _mm_packs_epi32(pairs[0], pairs[1]);
    const __m128i high = _mm_packs_epi32(pairs[2], pairs[3]);
    store16(chromaRow + x, _mm_packus_epi16(low, high));  // saturates 256 to 255
  }
  return x;
}

// A row at a time: the body's set-up is a few constants.
uint32_t nv21RowsToRgbaSse2(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                            size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                            size_t rgbaStride) {
  uint32_t done = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    done = nv21RowToRgbaSse2(luma + r * lumaStride, chroma + (r / 2) * chromaStride, width,
                             rgba + r * rgbaStride);
  }
  return done;
}

}  // namespace orvan
