// AVX2 bodies of the pyramid row kernels: the SSE2 steps at twice the width. Each hands what is
// left to its SSE2 body, so it stops where the SSE2 and NEON bodies stop.
#include "rows/simd.h"

#if !ORVAN_HAVE_AVX2 || !ORVAN_HAVE_SSE2
#error "pyramid_rows_avx2.cpp is built only with AVX2"
#endif

#include <immintrin.h>

#include "rows/pyramid_rows.h"

namespace orvan {
namespace {
inline __m256i load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// (a + b) >> 1 per byte. _mm256_avg_epu8 rounds halves up; subtracting the low bit of a ^ b
// makes it truncate.
inline __m256i averageBytes(__m256i a, __m256i b) {
  const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
}

// (v[2i] + v[2i+1]) >> 1 for each byte pair, in the low byte of each 16-bit lane.
inline __m256i averagePairs(__m256i v) {
  const __m256i even = _mm256_and_si256(v, _mm256_set1_epi16(0x00FF));
  return _mm256_srli_epi16(_mm256_add_epi16(even, _mm256_srli_epi16(v, 8)), 1);
}
}  // namespace

uint32_t averageRowsAvx2(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out) {
  uint32_t x = 0;
  for (; x + 32 <= length; x += 32) store(out + x, averageBytes(load(rowA + x), load(rowB + x)));
  return x + averageRowsSse2(rowA + x, rowB + x, length - x, out + x);
}

uint32_t halveRowAvx2(const uint8_t* in, uint32_t length, uint8_t* out) {
  uint32_t j = 0;
  for (; 2 * j + 64 <= length; j += 32) {
    // The pack works within 128-bit lanes; the permute puts its four quarters back in order.
    const __m256i packed =
        _mm256_packus_epi16(averagePairs(load(in + 2 * j)), averagePairs(load(in + 2 * j + 32)));
    store(out + j, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return j + halveRowSse2(in + 2 * j, length - 2 * j, out + j);
}

uint32_t doubleRowAvx2(const uint8_t* in, uint32_t outLength, uint8_t* out) {
  uint32_t x = 0;
  // Strictly below outLength: each step also reads the input byte after its 32.
  for (; x + 64 < outLength; x += 64) {
    const uint8_t* p = in + (x >> 1);
    const __m256i here = load(p);
    const __m256i between = averageBytes(here, load(p + 1));
    // The unpacks work within 128-bit lanes: low halves hold inputs 0-7 and 16-23, high
    // halves 8-15 and 24-31.
    const __m256i low = _mm256_unpacklo_epi8(here, between);
    const __m256i high = _mm256_unpackhi_epi8(here, between);
    store(out + x, _mm256_permute2x128_si256(low, high, 0x20));
    store(out + x + 32, _mm256_permute2x128_si256(low, high, 0x31));
  }
  return x + doubleRowSse2(in + (x >> 1), outLength - x, out + x);
}

}  // namespace orvan
