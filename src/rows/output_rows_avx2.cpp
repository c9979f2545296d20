// AVX2 body of the blend: 32 bytes a step, _mm256_mulhrs_epi16 being (a * b + 16384) >> 15
// exactly.
#include <immintrin.h>

#include <cstdint>

#include "rows/output_rows.h"
#include "rows/simd.h"

#if !ORVAN_HAVE_AVX2
#error "output_rows_avx2.cpp needs ORVAN_HAVE_AVX2"
#endif

namespace orvan {

uint32_t blendTowardRowAvx2(const uint8_t* base, const uint8_t* target, uint32_t length,
                            int32_t weight, uint8_t* dst) {
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
  uint32_t i = 0;
  for (; i + 32 <= length; i += 32) {
    const __m128i* b = reinterpret_cast<const __m128i*>(base + i);
    const __m128i* t = reinterpret_cast<const __m128i*>(target + i);
    __m256i halves[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i b16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(b + h));
      const __m256i t16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(t + h));
      halves[h] = _mm256_add_epi16(b16, _mm256_mulhrs_epi16(_mm256_sub_epi16(t16, b16), w));
    }
    // packus works per 128-bit lane: put the quarters back in order.
    const __m256i packed = _mm256_packus_epi16(halves[0], halves[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return i;
}

}  // namespace orvan
