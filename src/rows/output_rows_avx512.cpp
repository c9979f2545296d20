// AVX-512 (BW) body of the blend: 64 bytes a step, even and odd bytes in the two halves of
// 16-bit lanes (masks and shifts, no lane fix-up), vpmulhrsw being (a * b + 16384) >> 15 exactly.
// Kept for speed: the RGBA front end blends four bytes a pixel; on a Zen 5 EPYC guest a 1920-pixel
// RGBA row took 125 ns here against 267 ns with the AVX2 body (BM_blendTowardRow).
#include <immintrin.h>

#include <cstdint>

#include "rows/output_rows.h"
#include "rows/simd.h"

#if !ORVAN_HAVE_AVX512
#error "output_rows_avx512.cpp needs ORVAN_HAVE_AVX512"
#endif

namespace orvan {

uint32_t blendTowardRowAvx512(const uint8_t* base, const uint8_t* target, uint32_t length,
                              int32_t weight, uint8_t* dst) {
  const __m512i w = _mm512_set1_epi16(static_cast<int16_t>(weight));
  const __m512i low = _mm512_set1_epi16(0x00FF);
  uint32_t i = 0;
  for (; i + 64 <= length; i += 64) {
    const __m512i b = _mm512_loadu_si512(base + i), t = _mm512_loadu_si512(target + i);
    const __m512i bEven = _mm512_and_si512(b, low), bOdd = _mm512_srli_epi16(b, 8);
    const __m512i tEven = _mm512_and_si512(t, low), tOdd = _mm512_srli_epi16(t, 8);
    const __m512i even =
        _mm512_add_epi16(bEven, _mm512_mulhrs_epi16(_mm512_sub_epi16(tEven, bEven), w));
    const __m512i odd =
        _mm512_add_epi16(bOdd, _mm512_mulhrs_epi16(_mm512_sub_epi16(tOdd, bOdd), w));
    // Each sum lies between base and target, so in 0..255: the odd one moves up a byte.
    _mm512_storeu_si512(dst + i, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)));
  }
  return i;
}

}  // namespace orvan
