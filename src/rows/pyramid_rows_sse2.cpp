// SSE2 bodies of the pyramid row kernels, x86-64's baseline. Same steps and resume points as
// the NEON bodies, so the native run exercises the tails NEON hits.
#include "rows/simd.h"

#if !ORVAN_HAVE_SSE2
#error "pyramid_rows_sse2.cpp is built only with SSE2"
#endif

#include <emmintrin.h>

#include "rows/pyramid_rows.h"

namespace orvan {
namespace {
// (a + b) >> 1 per byte. _mm_avg_epu8 rounds halves up; subtracting the low bit of a ^ b makes
// it truncate.
inline __m128i averageBytes(__m128i a, __m128i b) {
  const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

// (v[2i] + v[2i+1]) >> 1 for each byte pair, in the low byte of each 16-bit lane.
inline __m128i averagePairs(__m128i v) {
  const __m128i even = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
  return _mm_srli_epi16(_mm_add_epi16(even, _mm_srli_epi16(v, 8)), 1);
}
}  // namespace

uint32_t averageRowsSse2(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out) {
  uint32_t x = 0;
  for (; x + 16 <= length; x += 16) {  // not x <= length - 16: length is unsigned
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowB + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), averageBytes(a, b));
  }
  return x;
}

uint32_t halveRowSse2(const uint8_t* in, uint32_t length, uint8_t* out) {
  uint32_t j = 0;
  for (; 2 * j + 32 <= length; j += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j + 16));
    // Pair sums fit 16 bits and the averages 8, so the saturating pack only narrows.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                     _mm_packus_epi16(averagePairs(lo), averagePairs(hi)));
  }
  return j;
}

uint32_t doubleRowSse2(const uint8_t* in, uint32_t outLength, uint8_t* out) {
  uint32_t x = 0;
  // Strictly below outLength: each step also reads the input byte after its 16, and all its
  // odd outputs then lie before the last position.
  for (; x + 32 < outLength; x += 32) {
    const uint8_t* p = in + (x >> 1);
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i between = averageBytes(here, next);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi8(here, between));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 16), _mm_unpackhi_epi8(here, between));
  }
  return x;
}

}  // namespace orvan
