// NEON bodies of the pyramid row kernels; ARMv7 and AArch64. vhaddq_u8 is (a + b) >> 1 without
// overflow: the scalar rule exactly.
#include "rows/simd.h"

#if !ORVAN_HAVE_NEON
#error "pyramid_rows_neon.cpp is built only with NEON"
#endif

#include <arm_neon.h>

#include "rows/pyramid_rows.h"

namespace orvan {
namespace {
// Bytes 0, 2, 4, ... of a followed by those of b.
inline uint8x16_t evenBytes(uint8x16_t a, uint8x16_t b) {
#if ORVAN_AARCH64
  return vuzp1q_u8(a, b);
#else
  return vuzpq_u8(a, b).val[0];
#endif
}
}  // namespace

#if ORVAN_AARCH64
// Kept on AArch64 only, for its modeled cost (armcost: qemu instruction counts, llvm-mca
// cycles, decimateRow plus its body per 1920x1080 frame): 13,900 instructions against 43,300
// for the byte loop, 32,500 against 69,300 cycles on the Cortex-A55 model and 18,100 against
// 27,700 on the out-of-order model. On ARMv7 it ran 19,800 instructions against 27,100 but
// 21,200 modeled cycles against 12,200 (the four vld4 per step cost more than the byte loop),
// so ARMv7 keeps the byte loop.
uint32_t decimateRowNeon(const uint8_t* in, uint32_t width, uint32_t step, uint8_t* out) {
  if (step != 16) return 0;
  uint32_t k = 0;
  // 16 outputs from 256 input bytes: the de-interleaving loads keep every 4th byte, two
  // unzips keep every 4th of those. Each step reads all its 256 bytes, hence the bound.
  for (; 16 * k + 256 <= width; k += 16) {
    const uint8_t* p = in + 16 * k;
    const uint8x16_t r0 = vld4q_u8(p).val[0];
    const uint8x16_t r1 = vld4q_u8(p + 64).val[0];
    const uint8x16_t r2 = vld4q_u8(p + 128).val[0];
    const uint8x16_t r3 = vld4q_u8(p + 192).val[0];
    vst1q_u8(out + k, evenBytes(evenBytes(r0, r1), evenBytes(r2, r3)));
  }
  return k;
}
#endif

uint32_t averageRowsNeon(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out) {
  uint32_t x = 0;
  for (; x + 16 <= length; x += 16) {  // not x <= length - 16: length is unsigned
    vst1q_u8(out + x, vhaddq_u8(vld1q_u8(rowA + x), vld1q_u8(rowB + x)));
  }
  return x;
}

uint32_t halveRowNeon(const uint8_t* in, uint32_t length, uint8_t* out) {
  uint32_t j = 0;
  for (; 2 * j + 32 <= length; j += 16) {
    const uint8x16x2_t pairs = vld2q_u8(in + 2 * j);  // even bytes, odd bytes
    vst1q_u8(out + j, vhaddq_u8(pairs.val[0], pairs.val[1]));
  }
  return j;
}

uint32_t doubleRowNeon(const uint8_t* in, uint32_t outLength, uint8_t* out) {
  uint32_t x = 0;
  // Strictly below outLength: each step also reads the input byte after its 16, and all its
  // odd outputs then lie before the last position.
  for (; x + 32 < outLength; x += 32) {
    const uint8_t* p = in + (x >> 1);
    const uint8x16_t here = vld1q_u8(p);
    uint8x16x2_t outputs;
    outputs.val[0] = here;
    outputs.val[1] = vhaddq_u8(here, vld1q_u8(p + 1));
    vst2q_u8(out + x, outputs);  // copies and interpolations interleaved
  }
  return x;
}

}  // namespace orvan
