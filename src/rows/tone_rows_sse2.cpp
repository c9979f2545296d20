// SSE2 body of scaleChromaRow. (The table kernels need pshufb: SSE2-only machines run their
// scalar code.) Each 8-byte block becomes 8 words 256 * d, d = src ^ 0x80 as int8, so one
// block is one register and its gain one broadcast word:
//   pmulhw(256 * d, 256 * gain) = d * gain exactly (|d * gain| <= 16384),
//   then (p + 16) >> 5, and packsswb saturates to -128..127. Steps are 16 bytes, then 8.
#include <emmintrin.h>

#include <cstdint>

#include "rows/simd.h"
#include "rows/tone_rows.h"

#if !ORVAN_HAVE_SSE2
#error "tone_rows_sse2.cpp needs ORVAN_HAVE_SSE2"
#endif

namespace orvan {
namespace {

static inline __m128i scaleWords(__m128i distance256, uint8_t gain) {
  const __m128i gain256 = _mm_set1_epi16(static_cast<int16_t>(static_cast<int8_t>(gain) * 256));
  const __m128i product = _mm_mulhi_epi16(distance256, gain256);
  return _mm_srai_epi16(_mm_add_epi16(product, _mm_set1_epi16(16)), 5);
}

}  // namespace

uint32_t scaleChromaRowSse2(const uint8_t* src, uint32_t count, const uint8_t* gains,
                            uint8_t* dst) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i zero = _mm_setzero_si128();
  uint32_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    const __m128i d = _mm_xor_si128(v, bias);
    const __m128i low = scaleWords(_mm_unpacklo_epi8(zero, d), gains[j >> 3]);
    const __m128i high = scaleWords(_mm_unpackhi_epi8(zero, d), gains[(j >> 3) + 1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                     _mm_xor_si128(_mm_packs_epi16(low, high), bias));
  }
  for (; j + 8 <= count; j += 8) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j));
    const __m128i q = scaleWords(_mm_unpacklo_epi8(zero, _mm_xor_si128(v, bias)), gains[j >> 3]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + j),
                     _mm_xor_si128(_mm_packs_epi16(q, q), bias));
  }
  return j;
}

}  // namespace orvan
