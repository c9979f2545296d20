// SSSE3 bodies of the table kernels (pshufb lookups; the arithmetic is in tone_rows_x86.h).
// Steps are 16 bytes, then 8, as on NEON.
#include <tmmintrin.h>

#include <cstdint>

#include "rows/simd.h"
#include "rows/tone_rows.h"
#include "rows/tone_rows_x86.h"

#if !ORVAN_HAVE_SSSE3
#error "tone_rows_ssse3.cpp needs ORVAN_HAVE_SSSE3"
#endif

namespace orvan {

uint32_t mapSegmentRowSsse3(const uint8_t* src, uint32_t length, const SegmentTable& table,
                            uint8_t* dst) {
  const TableHalves biased = biasedHalves(table);
  uint32_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), mapSegments(v, biased));
  }
  for (; i + 8 <= length; i += 8) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), mapSegments(v, biased));
  }
  return i;
}

uint32_t toneMapLumaRowSsse3(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                             const SegmentTable* toneBank, uint8_t* dst) {
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const uint8_t* blocks = blockRow + (x >> 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                     toneMapTwoBlocks(v, toneBank[blocks[0]], toneBank[blocks[1]]));
  }
  for (; x + 8 <= width; x += 8) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                     toneMapOneBlock(v, toneBank[blockRow[x >> 3]]));
  }
  return x;
}

}  // namespace orvan
