// NEON bodies of the colour row kernels (ARMv7 and AArch64): 16 pixels per step, with the
// interleaving loads and stores (or, where vld4 costs too much, de-interleaves) taking RGBA
// apart and putting it back together.
#include <arm_neon.h>

#include "rows/colour_rows.h"
#include "rows/simd.h"

#if !ORVAN_HAVE_NEON
#error "colour_rows_neon.cpp needs ORVAN_HAVE_NEON"
#endif

namespace orvan {

namespace {

// Signed 16-bit values of 16 pixels, as the low and high 8.
struct Wide {
  int16x8_t low, high;
};

// 64 * Y of 16 pixels.
inline Wide lumaTimes64(uint8x16_t y) {
  const uint8x8_t low = vget_low_u8(y);
#if ORVAN_AARCH64
  const uint16x8_t high = vshll_high_n_u8(y, 6);
#else
  const uint16x8_t high = vshll_n_u8(vget_high_u8(y), 6);
#endif
  return {vreinterpretq_s16_u16(vshll_n_u8(low, 6)), vreinterpretq_s16_u16(high)};
}

// acc + c * weight for 16 signed bytes (AArch64 takes the high 8 straight from q).
inline Wide multiplyAdd(Wide acc, int8x16_t c, int8_t weight) {
#if ORVAN_AARCH64
  return {vmlal_s8(acc.low, vget_low_s8(c), vdup_n_s8(weight)),
          vmlal_high_s8(acc.high, c, vdupq_n_s8(weight))};
#else
  return {vmlal_s8(acc.low, vget_low_s8(c), vdup_n_s8(weight)),
          vmlal_s8(acc.high, vget_high_s8(c), vdup_n_s8(weight))};
#endif
}

inline Wide multiply(int8x16_t c, int8_t weight) {
#if ORVAN_AARCH64
  return {vmull_s8(vget_low_s8(c), vdup_n_s8(weight)), vmull_high_s8(c, vdupq_n_s8(weight))};
#else
  return {vmull_s8(vget_low_s8(c), vdup_n_s8(weight)),
          vmull_s8(vget_high_s8(c), vdup_n_s8(weight))};
#endif
}

// clamp((64Y + t + 32) >> 6) for 16 pixels: the rounding narrowing shift adds the 32 and
// saturates to 0..255. |64Y + t| stays below 31000, so the int16 sums never wrap.
inline uint8x16_t channelOf(Wide luma64, Wide t) {
  const int16x8_t low = vaddq_s16(luma64.low, t.low), high = vaddq_s16(luma64.high, t.high);
#if ORVAN_AARCH64
  return vqrshrun_high_n_s16(vqrshrun_n_s16(low, 6), high, 6);
#else
  return vcombine_u8(vqrshrun_n_s16(low, 6), vqrshrun_n_s16(high, 6));
#endif
}

// (77R + 150G + 29B + 128) >> 8 of 8 pixels; the sum fits 16 bits unsigned.
inline uint8x8_t lumaOf(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
  uint16x8_t sum = vmull_u8(r, vdup_n_u8(77));
  sum = vmlal_u8(sum, g, vdup_n_u8(150));
  sum = vmlal_u8(sum, b, vdup_n_u8(29));
  return vrshrn_n_u16(sum, 8);
}

#if ORVAN_AARCH64
// lumaOf on 16 pixels, the high halves through the high-half forms (no moves out of q).
inline uint8x16_t lumaOf16(const uint8x16x4_t& p) {
  uint16x8_t low = vmull_u8(vget_low_u8(p.val[0]), vdup_n_u8(77));
  uint16x8_t high = vmull_high_u8(p.val[0], vdupq_n_u8(77));
  low = vmlal_u8(low, vget_low_u8(p.val[1]), vdup_n_u8(150));
  high = vmlal_high_u8(high, p.val[1], vdupq_n_u8(150));
  low = vmlal_u8(low, vget_low_u8(p.val[2]), vdup_n_u8(29));
  high = vmlal_high_u8(high, p.val[2], vdupq_n_u8(29));
  return vrshrn_high_n_u16(vrshrn_n_u16(low, 8), high, 8);
}
#endif

// (32768 + 128p - wq * q - wr * r + 128) >> 8, saturated to 255. The true value lies in
// 128..65408, so the wrapping 16-bit steps end on it; the rounding narrow saturates 256.
inline uint8x8_t chromaOf(uint8x8_t p, uint8x8_t q, uint8_t wq, uint8x8_t r, uint8_t wr) {
  uint16x8_t sum = vorrq_u16(vshll_n_u8(p, 7), vdupq_n_u16(0x8000));
  sum = vmlsl_u8(sum, q, vdup_n_u8(wq));
  sum = vmlsl_u8(sum, r, vdup_n_u8(wr));
  return vqrshrn_n_u16(sum, 8);
}

}  // namespace

namespace {

// The weights of the blend toward the converted bytes (rows/toward.h): w, 128 - w and, for
// alpha, whose converted byte is always 255, the product 255 * w.
struct TowardWeights {
  uint8x16_t target, input;
  uint16x8_t opaque;
};

inline TowardWeights towardWeights(int32_t weight) {
  return {vdupq_n_u8(static_cast<uint8_t>(weight)), vdupq_n_u8(static_cast<uint8_t>(128 - weight)),
          vdupq_n_u16(static_cast<uint16_t>(255 * weight))};
}

// (acc + (128 - w) * v + 64) >> 7 for 16 bytes, acc the w * t of each: the sums stay within
// 255 * 128, and the rounding narrowing shift adds the 64.
inline uint8x16_t finishBlend(uint16x8_t accLow, uint16x8_t accHigh, uint8x16_t v,
                              const TowardWeights& w) {
#if ORVAN_AARCH64
  const uint16x8_t low = vmlal_u8(accLow, vget_low_u8(v), vget_low_u8(w.input));
  const uint16x8_t high = vmlal_high_u8(accHigh, v, w.input);
  return vrshrn_high_n_u16(vrshrn_n_u16(low, 7), high, 7);
#else
  const uint16x8_t low = vmlal_u8(accLow, vget_low_u8(v), vget_low_u8(w.input));
  const uint16x8_t high = vmlal_u8(accHigh, vget_high_u8(v), vget_low_u8(w.input));
  return vcombine_u8(vrshrn_n_u16(low, 7), vrshrn_n_u16(high, 7));
#endif
}

inline uint8x16_t blendToward(uint8x16_t v, uint8x16_t t, const TowardWeights& w) {
#if ORVAN_AARCH64
  const uint16x8_t high = vmull_high_u8(t, w.target);
#else
  const uint16x8_t high = vmull_u8(vget_high_u8(t), vget_low_u8(w.target));
#endif
  return finishBlend(vmull_u8(vget_low_u8(t), vget_low_u8(w.target)), high, v, w);
}

// The 16-pixel steps of both entries below; Toward blends each step toward the 64 bytes of
// inputRow under it, loaded before the step's store.
template <bool Toward>
uint32_t convertSteps(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                      const uint8_t* inputRow, const TowardWeights& weights, uint8_t* rgbaRow) {
  uint8x16x4_t rgba;
  rgba.val[3] = vdupq_n_u8(255);  // set once: the plain steps only write the colour channels
  const uint32_t steps = width / 16;
  const uint8_t* luma = lumaRow;
  const uint8_t* chroma = chromaRow;
  const uint8_t* in = inputRow;
  uint8_t* out = rgbaRow;
  for (uint32_t i = 0; i < steps; ++i, luma += 16, chroma += 16, out += 64) {
    const Wide luma64 = lumaTimes64(vld1q_u8(luma));
    // v = V - 128 and u = U - 128 as int8, each repeated for both pixels of its pair: a pair
    // is one 16-bit lane (V low, U high), shifted and inserted onto itself.
    const uint16x8_t pairs = vreinterpretq_u16_u8(veorq_u8(vld1q_u8(chroma), vdupq_n_u8(0x80)));
    const int8x16_t v = vreinterpretq_s8_u16(vsliq_n_u16(pairs, pairs, 8));
    const int8x16_t u = vreinterpretq_s8_u16(vsriq_n_u16(pairs, pairs, 8));
    const uint8x16_t r = channelOf(luma64, multiply(v, 90));
    const uint8x16_t g = channelOf(luma64, multiplyAdd(multiply(u, -22), v, -46));
    const uint8x16_t b = channelOf(luma64, multiply(u, 113));
    if constexpr (Toward) {
      const uint8x16x4_t input = vld4q_u8(in);
      in += 64;
      uint8x16x4_t blended;
      blended.val[0] = blendToward(input.val[0], r, weights);
      blended.val[1] = blendToward(input.val[1], g, weights);
      blended.val[2] = blendToward(input.val[2], b, weights);
      blended.val[3] = finishBlend(weights.opaque, weights.opaque, input.val[3], weights);
      vst4q_u8(out, blended);
    } else {
      rgba.val[0] = r;
      rgba.val[1] = g;
      rgba.val[2] = b;
      vst4q_u8(out, rgba);
    }
  }
  return 16 * steps;
}

}  // namespace

uint32_t nv21RowToRgbaNeon(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                           uint8_t* rgbaRow) {
  return convertSteps<false>(lumaRow, chromaRow, width, nullptr, towardWeights(128), rgbaRow);
}

uint32_t nv21RowToRgbaTowardNeon(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                                 const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow) {
  if (weight <= 0 || weight >= 128) return 0;
  return convertSteps<true>(lumaRow, chromaRow, width, inputRow, towardWeights(weight), rgbaRow);
}

// The weights and the alpha are set once for the strip: the steps are inlined here (flatten),
// whatever the compiler does for the row entries.
[[gnu::flatten]] uint32_t nv21RowsToRgbaNeon(const uint8_t* luma, size_t lumaStride,
                                             const uint8_t* chroma, size_t chromaStride,
                                             uint32_t width, uint32_t rows, uint8_t* rgba,
                                             size_t rgbaStride) {
  const TowardWeights none = towardWeights(128);
  uint32_t done = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    done = convertSteps<false>(luma + r * lumaStride, chroma + (r / 2) * chromaStride, width,
                               nullptr, none, rgba + r * rgbaStride);
  }
  return done;
}

uint32_t rgbaRowToLumaNeon(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow) {
#if ORVAN_AARCH64
  // Two 16-pixel steps per iteration, both loads first: the second step's arithmetic waits
  // for nothing the first one computes.
  const uint32_t pairs = width / 32;
  const uint8_t* in = rgbaRow;
  uint8_t* out = lumaRow;
  for (uint32_t i = 0; i < pairs; ++i, in += 128, out += 32) {
    const uint8x16x4_t first = vld4q_u8(in), second = vld4q_u8(in + 64);
    vst1q_u8(out, lumaOf16(first));
    vst1q_u8(out + 16, lumaOf16(second));
  }
  uint32_t x = 32 * pairs;
  for (; x + 16 <= width; x += 16) {
    vst1q_u8(lumaRow + x, lumaOf16(vld4q_u8(rgbaRow + 4 * size_t{x})));
  }
#else
  const uint32_t steps = width / 16;
  const uint8_t* in = rgbaRow;
  uint8_t* out = lumaRow;
  for (uint32_t i = 0; i < steps; ++i, in += 64, out += 16) {
    const uint8x16x4_t p = vld4q_u8(in);
    const uint8x8_t low =
        lumaOf(vget_low_u8(p.val[0]), vget_low_u8(p.val[1]), vget_low_u8(p.val[2]));
    const uint8x8_t high =
        lumaOf(vget_high_u8(p.val[0]), vget_high_u8(p.val[1]), vget_high_u8(p.val[2]));
    vst1q_u8(out, vcombine_u8(low, high));
  }
  const uint32_t x = 16 * steps;
#endif
  return x;
}

uint32_t rgbaRowToChromaNeon(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow) {
  const uint32_t steps = width / 16;
  const uint8_t* pixels = rgbaRow;
  uint8_t* out = chromaRow;
  for (uint32_t i = 0; i < steps; ++i, pixels += 64, out += 16) {
#if ORVAN_AARCH64
    const uint8x16x4_t p = vld4q_u8(pixels);
    // The even pixels' R, G (and B, A): the low halves hold R and B, the high ones G and A.
    const uint8x16_t evenRG = vuzpq_u8(p.val[0], p.val[1]).val[0];
    const uint8x16_t evenBA = vuzpq_u8(p.val[2], p.val[3]).val[0];
    const uint8x8_t r = vget_low_u8(evenRG), g = vget_high_u8(evenRG);
    const uint8x8_t b = vget_low_u8(evenBA);
#else
    // Only the even pixels count. ARMv7's vld4 is costly in the A76-column model, so a 32-bit
    // de-interleaving load keeps the even pixels (whole) and a 16-bit de-interleave splits
    // R | G << 8 from B | A << 8.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(pixels);
    const uint32x4_t even0 = vld2q_u32(words).val[0], even1 = vld2q_u32(words + 8).val[0];
    const uint16x8x2_t halves =
        vuzpq_u16(vreinterpretq_u16_u32(even0), vreinterpretq_u16_u32(even1));
    const uint8x8_t r = vmovn_u16(halves.val[0]), g = vshrn_n_u16(halves.val[0], 8);
    const uint8x8_t b = vmovn_u16(halves.val[1]);
#endif
    uint8x8x2_t pairs;
    pairs.val[0] = chromaOf(r, g, 107, b, 21);  // V
    pairs.val[1] = chromaOf(b, r, 43, g, 85);   // U
    vst2_u8(out, pairs);
  }
  return 16 * steps;
}

}  // namespace orvan
