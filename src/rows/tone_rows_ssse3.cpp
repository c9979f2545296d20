// SSSE3 bodies of the table kernels (pshufb lookups): the 128-bit steps of tone_rows_x86.h,
// 16 bytes, then 8, as on NEON.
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
  return mapSegmentSteps(src, length, biasedHalves(table), dst, 0);
}

uint32_t toneMapLumaRowSsse3(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                             const SegmentTable* toneBank, uint8_t* dst) {
  return toneMapLumaSteps(src, width, blockRow, toneBank, dst, 0);
}

}  // namespace orvan
