// AVX2 bodies of the pyramid row kernels: the SSE2 steps at twice the width. Each hands what is
// left to its SSE2 body, so it stops where the SSE2 and NEON bodies stop.
#include "rows/simd.h"

#if !ORVAN_HAVE_AVX2 || !ORVAN_HAVE_SSE2
#error "pyramid_rows_avx2.cpp is built only with AVX2"
#endif

#include <immintrin.h>

#include "rows/pyramid_rows.h"
#include "rows/pyramid_rows_x86.h"
#include "rows/x86_bytes_avx2.h"

namespace orvan {
namespace {
using Wide = PyramidSteps<Bytes256>;
using Bytes = Bytes256;
}  // namespace

uint32_t averageRowsAvx2(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out) {
  uint32_t x = 0;
  for (; x + 32 <= length; x += 32)
    Bytes::store(out + x, Wide::averageBytes(Bytes::load(rowA + x), Bytes::load(rowB + x)));
  return x + averageRowsSse2(rowA + x, rowB + x, length - x, out + x);
}

uint32_t halveRowAvx2(const uint8_t* in, uint32_t length, uint8_t* out) {
  uint32_t j = 0;
  for (; 2 * j + 64 <= length; j += 32) {
    // The pack works within 128-bit lanes; the permute puts its four quarters back in order.
    const __m256i packed = _mm256_packus_epi16(Wide::averagePairs(Bytes::load(in + 2 * j)),
                                               Wide::averagePairs(Bytes::load(in + 2 * j + 32)));
    Bytes::store(out + j, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return j + halveRowSse2(in + 2 * j, length - 2 * j, out + j);
}

uint32_t doubleRowAvx2(const uint8_t* in, uint32_t outLength, uint8_t* out) {
  uint32_t x = 0;
  // Strictly below outLength: each step also reads the input byte after its 32.
  for (; x + 64 < outLength; x += 64) {
    const uint8_t* p = in + (x >> 1);
    const __m256i here = Bytes::load(p);
    const __m256i between = Wide::averageBytes(here, Bytes::load(p + 1));
    // The unpacks work within 128-bit lanes: low halves hold inputs 0-7 and 16-23, high
    // halves 8-15 and 24-31.
    const __m256i low = _mm256_unpacklo_epi8(here, between);
    const __m256i high = _mm256_unpackhi_epi8(here, between);
    Bytes::store(out + x, _mm256_permute2x128_si256(low, high, 0x20));
    Bytes::store(out + x + 32, _mm256_permute2x128_si256(low, high, 0x31));
  }
  return x + doubleRowSse2(in + (x >> 1), outLength - x, out + x);
}

}  // namespace orvan
