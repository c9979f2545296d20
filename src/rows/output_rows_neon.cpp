// NEON bodies of the output stores; ARMv7 and AArch64. vqrdmulhq_s16 is (2ab + 2^15) >> 16,
// that is (ab + 16384) >> 15: the blend's rounding exactly (it saturates only for -32768
// squared, which the weights never reach). Transposes use the vtrn ladder.
#include "rows/simd.h"

#if !ORVAN_HAVE_NEON
#error "output_rows_neon.cpp is built only with NEON"
#endif

#include <arm_neon.h>

#include "rows/output_rows.h"

namespace orvan {

namespace {

inline int16x8_t blendHalf(uint8x8_t base, uint8x8_t target, int16x8_t weight) {
  const int16x8_t distance = vreinterpretq_s16_u16(vsubl_u8(target, base));
  const int16x8_t step = vqrdmulhq_s16(distance, weight);
  return vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(base)), step);
}

// The 16-byte vector with its two halves swapped: after vrev64 a full reversal.
inline uint8x16_t swapHalves(uint8x16_t v) { return vcombine_u8(vget_high_u8(v), vget_low_u8(v)); }

}  // namespace

uint32_t blendTowardRowNeon(const uint8_t* base, const uint8_t* target, uint32_t length,
                            int32_t weight, uint8_t* dst) {
  const int16x8_t w = vdupq_n_s16(static_cast<int16_t>(weight));
  uint32_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const uint8x16_t b = vld1q_u8(base + i), t = vld1q_u8(target + i);
    const int16x8_t low = blendHalf(vget_low_u8(b), vget_low_u8(t), w);
    const int16x8_t high = blendHalf(vget_high_u8(b), vget_high_u8(t), w);
    vst1q_u8(dst + i, vcombine_u8(vqmovun_s16(low), vqmovun_s16(high)));
  }
  return i;
}

uint32_t reverseBytesNeon(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 16 <= length; i += 16) {
    vst1q_u8(dst + length - 16 - i, swapHalves(vrev64q_u8(vld1q_u8(src + i))));
  }
  return i;
}

uint32_t reversePairsNeon(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const uint8x16_t v = vreinterpretq_u8_u16(vrev64q_u16(vld1q_u16(
        reinterpret_cast<const uint16_t*>(src + 2 * i))));
    vst1q_u8(dst + 2 * (length - 8 - i), swapHalves(v));
  }
  return i;
}

uint32_t reversePixelsNeon(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const uint8x16_t v = vreinterpretq_u8_u32(vrev64q_u32(vld1q_u32(
        reinterpret_cast<const uint32_t*>(src + 4 * i))));
    vst1q_u8(dst + 4 * (length - 4 - i), swapHalves(v));
  }
  return i;
}

uint32_t transposeBytesNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                            uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  if (rows % 8 != 0) return 0;
  uint32_t c = 0;
  for (; c + 8 <= length; c += 8) {
    for (uint32_t r = 0; r < rows; r += 8) {
      const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcStride + c;
      uint8x8_t row[8];
      for (int k = 0; k < 8; ++k) row[k] = vld1_u8(in + k * srcStride);
      // Bytes of row pairs, then halfwords of row quads, then words: 8 x 8 transposed.
      const uint8x8x2_t b01 = vtrn_u8(row[0], row[1]), b23 = vtrn_u8(row[2], row[3]);
      const uint8x8x2_t b45 = vtrn_u8(row[4], row[5]), b67 = vtrn_u8(row[6], row[7]);
      const uint16x4x2_t h02 = vtrn_u16(vreinterpret_u16_u8(b01.val[0]),
                                        vreinterpret_u16_u8(b23.val[0]));
      const uint16x4x2_t h13 = vtrn_u16(vreinterpret_u16_u8(b01.val[1]),
                                        vreinterpret_u16_u8(b23.val[1]));
      const uint16x4x2_t h46 = vtrn_u16(vreinterpret_u16_u8(b45.val[0]),
                                        vreinterpret_u16_u8(b67.val[0]));
      const uint16x4x2_t h57 = vtrn_u16(vreinterpret_u16_u8(b45.val[1]),
                                        vreinterpret_u16_u8(b67.val[1]));
      const uint32x2x2_t w04 = vtrn_u32(vreinterpret_u32_u16(h02.val[0]),
                                        vreinterpret_u32_u16(h46.val[0]));
      const uint32x2x2_t w15 = vtrn_u32(vreinterpret_u32_u16(h13.val[0]),
                                        vreinterpret_u32_u16(h57.val[0]));
      const uint32x2x2_t w26 = vtrn_u32(vreinterpret_u32_u16(h02.val[1]),
                                        vreinterpret_u32_u16(h46.val[1]));
      const uint32x2x2_t w37 = vtrn_u32(vreinterpret_u32_u16(h13.val[1]),
                                        vreinterpret_u32_u16(h57.val[1]));
      const uint32x2_t columns[8] = {w04.val[0], w15.val[0], w26.val[0], w37.val[0],
                                     w04.val[1], w15.val[1], w26.val[1], w37.val[1]};
      uint8_t* out = dst + static_cast<ptrdiff_t>(c) * dstStride + r;
      for (int k = 0; k < 8; ++k) vst1_u8(out + k * dstStride, vreinterpret_u8_u32(columns[k]));
    }
  }
  return c;
}

uint32_t transposePairsNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                            uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  if (rows % 4 != 0) return 0;
  uint32_t c = 0;
  for (; c + 4 <= length; c += 4) {
    for (uint32_t r = 0; r < rows; r += 4) {
      const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcStride + 2 * c;
      uint16x4_t row[4];
      for (int k = 0; k < 4; ++k) row[k] = vreinterpret_u16_u8(vld1_u8(in + k * srcStride));
      const uint16x4x2_t p01 = vtrn_u16(row[0], row[1]), p23 = vtrn_u16(row[2], row[3]);
      const uint32x2x2_t w0 = vtrn_u32(vreinterpret_u32_u16(p01.val[0]),
                                       vreinterpret_u32_u16(p23.val[0]));
      const uint32x2x2_t w1 = vtrn_u32(vreinterpret_u32_u16(p01.val[1]),
                                       vreinterpret_u32_u16(p23.val[1]));
      const uint32x2_t columns[4] = {w0.val[0], w1.val[0], w0.val[1], w1.val[1]};
      uint8_t* out = dst + static_cast<ptrdiff_t>(c) * dstStride + 2 * r;
      for (int k = 0; k < 4; ++k) vst1_u8(out + k * dstStride, vreinterpret_u8_u32(columns[k]));
    }
  }
  return c;
}

uint32_t transposePixelsNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                             uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  if (rows % 4 != 0) return 0;
  uint32_t c = 0;
  for (; c + 4 <= length; c += 4) {
    for (uint32_t r = 0; r < rows; r += 4) {
      const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcStride + 4 * c;
      uint32x4_t row[4];
      for (int k = 0; k < 4; ++k) row[k] = vreinterpretq_u32_u8(vld1q_u8(in + k * srcStride));
      // Pixels of row pairs, then the 64-bit halves: 4 x 4 transposed.
      const uint32x4x2_t p01 = vtrnq_u32(row[0], row[1]), p23 = vtrnq_u32(row[2], row[3]);
      const uint32x4_t columns[4] = {
          vcombine_u32(vget_low_u32(p01.val[0]), vget_low_u32(p23.val[0])),
          vcombine_u32(vget_low_u32(p01.val[1]), vget_low_u32(p23.val[1])),
          vcombine_u32(vget_high_u32(p01.val[0]), vget_high_u32(p23.val[0])),
          vcombine_u32(vget_high_u32(p01.val[1]), vget_high_u32(p23.val[1]))};
      uint8_t* out = dst + static_cast<ptrdiff_t>(c) * dstStride + 4 * r;
      for (int k = 0; k < 4; ++k) vst1q_u8(out + k * dstStride, vreinterpretq_u8_u32(columns[k]));
    }
  }
  return c;
}

}  // namespace orvan
