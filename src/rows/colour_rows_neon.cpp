// NEON bodies of the colour row kernels (ARMv7 and AArch64): 16 pixels per step, with the
// interleaving loads and stores taking RGBA apart and putting it back together.
#include <arm_neon.h>

#include "rows/colour_rows.h"
#include "rows/simd.h"

#if !ORVAN_HAVE_NEON
#error "colour_rows_neon.cpp needs ORVAN_HAVE_NEON"
#endif

namespace orvan {

namespace {

// One channel of 16 pixels: Y plus the delta of each pixel's pair, clamped to a byte. The
// widening add wraps like the signed one, and the narrowing saturates to 0..255.
inline uint8x16_t addDelta(uint8x16_t luma, int16x8_t pairDelta) {
  const uint16x8x2_t twice =
      vzipq_u16(vreinterpretq_u16_s16(pairDelta), vreinterpretq_u16_s16(pairDelta));
  const int16x8_t low = vreinterpretq_s16_u16(vaddw_u8(twice.val[0], vget_low_u8(luma)));
  const int16x8_t high = vreinterpretq_s16_u16(vaddw_u8(twice.val[1], vget_high_u8(luma)));
  return vcombine_u8(vqmovun_s16(low), vqmovun_s16(high));
}

// (77R + 150G + 29B + 128) >> 8 of 8 pixels; the sum fits 16 bits unsigned.
inline uint8x8_t lumaOf(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
  uint16x8_t sum = vmull_u8(r, vdup_n_u8(77));
  sum = vmlal_u8(sum, g, vdup_n_u8(150));
  sum = vmlal_u8(sum, b, vdup_n_u8(29));
  return vrshrn_n_u16(sum, 8);
}

// (32768 + 128p - wq * q - wr * r + 128) >> 8, saturated to 255. The true value lies in
// 128..65408, so the wrapping 16-bit steps end on it; the rounding narrow saturates 256.
inline uint8x8_t chromaOf(uint8x8_t p, uint8x8_t q, uint8_t wq, uint8x8_t r, uint8_t wr) {
  uint16x8_t sum = vorrq_u16(vshll_n_u8(p, 7), vdupq_n_u16(0x8000));
  sum = vmlsl_u8(sum, q, vdup_n_u8(wq));
  sum = vmlsl_u8(sum, r, vdup_n_u8(wr));
  return vqrshrn_n_u16(sum, 8);
}

}  // namespace

uint32_t nv21RowToRgbaNeon(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                           uint8_t* rgbaRow) {
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8x16_t y = vld1q_u8(lumaRow + x);
    const uint8x8x2_t pairs = vld2_u8(chromaRow + x);  // V in val[0], U in val[1]
    const int16x8_t v = vreinterpretq_s16_u16(vmovl_u8(pairs.val[0]));
    const int16x8_t u = vreinterpretq_s16_u16(vmovl_u8(pairs.val[1]));
    // (64Y + k) >> 6 = Y + (k >> 6) for whole Y, so each pair yields one delta per channel.
    // With v = V - 128, u = U - 128: 90v + 32 = 90V - 11488, -22u - 46v + 32 = -22U - 46V +
    // 8736, 113u + 32 = 113U - 14432; all fit 16 bits.
    const int16x8_t deltaR = vshrq_n_s16(vmlaq_n_s16(vdupq_n_s16(-11488), v, 90), 6);
    const int16x8_t deltaG =
        vshrq_n_s16(vmlaq_n_s16(vmlaq_n_s16(vdupq_n_s16(8736), u, -22), v, -46), 6);
    const int16x8_t deltaB = vshrq_n_s16(vmlaq_n_s16(vdupq_n_s16(-14432), u, 113), 6);
    uint8x16x4_t rgba;
    rgba.val[0] = addDelta(y, deltaR);
    rgba.val[1] = addDelta(y, deltaG);
    rgba.val[2] = addDelta(y, deltaB);
    rgba.val[3] = vdupq_n_u8(255);
    vst4q_u8(rgbaRow + 4 * size_t{x}, rgba);
  }
  return x;
}

uint32_t rgbaRowToLumaNeon(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow) {
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8x16x4_t p = vld4q_u8(rgbaRow + 4 * size_t{x});
    const uint8x8_t low =
        lumaOf(vget_low_u8(p.val[0]), vget_low_u8(p.val[1]), vget_low_u8(p.val[2]));
    const uint8x8_t high =
        lumaOf(vget_high_u8(p.val[0]), vget_high_u8(p.val[1]), vget_high_u8(p.val[2]));
    vst1q_u8(lumaRow + x, vcombine_u8(low, high));
  }
  return x;
}

uint32_t rgbaRowToChromaNeon(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow) {
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8x16x4_t p = vld4q_u8(rgbaRow + 4 * size_t{x});
    // The even pixels' R, G (and B, A): the low halves hold R and B, the high ones G and A.
    const uint8x16_t evenRG = vuzpq_u8(p.val[0], p.val[1]).val[0];
    const uint8x16_t evenBA = vuzpq_u8(p.val[2], p.val[3]).val[0];
    const uint8x8_t r = vget_low_u8(evenRG), g = vget_high_u8(evenRG);
    const uint8x8_t b = vget_low_u8(evenBA);
    uint8x8x2_t pairs;
    pairs.val[0] = chromaOf(r, g, 107, b, 21);  // V
    pairs.val[1] = chromaOf(b, r, 43, g, 85);   // U
    vst2_u8(chromaRow + x, pairs);
  }
  return x;
}

}  // namespace orvan
