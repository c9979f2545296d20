// SSE2 body of scaleChromaRow: the 128-bit steps of tone_rows_x86.h. (The table kernels need
// pshufb: SSE2-only machines run their scalar code.)
#include <emmintrin.h>

#include <cstdint>

#include "rows/simd.h"
#include "rows/tone_rows.h"
#include "rows/tone_rows_x86.h"

#if !ORVAN_HAVE_SSE2
#error "tone_rows_sse2.cpp needs ORVAN_HAVE_SSE2"
#endif

namespace orvan {

uint32_t scaleChromaRowSse2(const uint8_t* src, uint32_t count, const uint8_t* gains,
                            uint8_t* dst) {
  return scaleChromaSteps(src, count, gains, dst, 0);
}

}  // namespace orvan
