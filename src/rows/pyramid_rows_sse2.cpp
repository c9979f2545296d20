// SSE2 bodies of the pyramid row kernels, x86-64's baseline. Same steps and resume points as
// the NEON bodies, so the native run exercises the tails NEON hits.
#include "rows/simd.h"

#if !ORVAN_HAVE_SSE2
#error "pyramid_rows_sse2.cpp is built only with SSE2"
#endif

#include <emmintrin.h>

#include "rows/pyramid_rows.h"
#include "rows/pyramid_rows_x86.h"

namespace orvan {
namespace {
using Narrow = PyramidSteps<Bytes128>;
using Bytes = Bytes128;
}  // namespace

uint32_t averageRowsSse2(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out) {
  uint32_t x = 0;
  for (; x + 16 <= length; x += 16) {  // not x <= length - 16: length is unsigned
    Bytes::store(out + x, Narrow::averageBytes(Bytes::load(rowA + x), Bytes::load(rowB + x)));
  }
  return x;
}

uint32_t halveRowSse2(const uint8_t* in, uint32_t length, uint8_t* out) {
  uint32_t j = 0;
  for (; 2 * j + 32 <= length; j += 16) {
    const __m128i lo = Bytes::load(in + 2 * j), hi = Bytes::load(in + 2 * j + 16);
    // Pair sums fit 16 bits and the averages 8, so the saturating pack only narrows.
    Bytes::store(out + j, _mm_packus_epi16(Narrow::averagePairs(lo), Narrow::averagePairs(hi)));
  }
  return j;
}

uint32_t doubleRowSse2(const uint8_t* in, uint32_t outLength, uint8_t* out) {
  uint32_t x = 0;
  // Strictly below outLength: each step also reads the input byte after its 16, and all its
  // odd outputs then lie before the last position.
  for (; x + 32 < outLength; x += 32) {
    const uint8_t* p = in + (x >> 1);
    const __m128i here = Bytes::load(p);
    const __m128i between = Narrow::averageBytes(here, Bytes::load(p + 1));
    Bytes::store(out + x, _mm_unpacklo_epi8(here, between));
    Bytes::store(out + x + 16, _mm_unpackhi_epi8(here, between));
  }
  return x;
}

}  // namespace orvan
