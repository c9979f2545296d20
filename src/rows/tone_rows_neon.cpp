// NEON bodies of the tone row kernels. A table maps 8 bytes with two 32-byte lookups indexed
// by v >> 3 (vtbl4_u8 on ARMv7, vqtbl2_u8 on AArch64), then
//   acc = 8 * base + slope * (v & 7)          (widening signed multiply-accumulate, int16)
//   y   = (acc + 4) >> 3                      (rounding narrowing shift: halves round up)
// |acc| stays below 2940, so int16 never overflows. mapSegmentRow narrows with unsigned
// saturation, toneMapLumaRow keeps the low 8 bits. Steps are 16 bytes, then 8.
#include <arm_neon.h>

#include <cstdint>

#include "rows/simd.h"
#include "rows/tone_rows.h"

#if !ORVAN_HAVE_NEON
#error "tone_rows_neon.cpp needs ORVAN_HAVE_NEON"
#endif

namespace orvan {
namespace {

// The 32 bases or 32 slopes of one table, in the form the byte lookup takes.
#if ORVAN_AARCH64
using Lookup32 = uint8x16x2_t;
static inline Lookup32 loadLookup(const uint8_t* bytes) {
  return {vld1q_u8(bytes), vld1q_u8(bytes + 16)};
}
static inline uint8x8_t lookup(const Lookup32& table, uint8x8_t index) {
  return vqtbl2_u8(table, index);
}
#else
using Lookup32 = uint8x8x4_t;
static inline Lookup32 loadLookup(const uint8_t* bytes) {
  const uint8x16_t low = vld1q_u8(bytes), high = vld1q_u8(bytes + 16);
  return {vget_low_u8(low), vget_high_u8(low), vget_low_u8(high), vget_high_u8(high)};
}
static inline uint8x8_t lookup(const Lookup32& table, uint8x8_t index) {
  return vtbl4_u8(table, index);
}
#endif

struct Segments {
  Lookup32 base;
  Lookup32 slope;
};

static inline Segments loadSegments(const SegmentTable& table) {
  return {loadLookup(table.base), loadLookup(reinterpret_cast<const uint8_t*>(table.slope))};
}

// 8 * base + slope * f for 8 inputs.
static inline int16x8_t segmentSum(const Segments& table, uint8x8_t v) {
  const uint8x8_t k = vshr_n_u8(v, 3);
  const int8x8_t f = vreinterpret_s8_u8(vand_u8(v, vdup_n_u8(7)));
  const int16x8_t base8 = vreinterpretq_s16_u16(vshll_n_u8(lookup(table.base, k), 3));
  return vmlal_s8(base8, vreinterpret_s8_u8(lookup(table.slope, k)), f);
}

static inline uint8x8_t mapSaturated(const Segments& table, uint8x8_t v) {
  return vqrshrun_n_s16(segmentSum(table, v), 3);
}

#if ORVAN_AARCH64
// 16 inputs of one table: AArch64 looks up all 16 in one vqtbl2q_u8.
static inline uint8x16_t mapSaturated16(const Segments& table, uint8x16_t v) {
  const uint8x16_t k = vshrq_n_u8(v, 3);
  const int8x16_t f = vreinterpretq_s8_u8(vandq_u8(v, vdupq_n_u8(7)));
  const uint8x16_t base = vqtbl2q_u8(table.base, k);
  const int8x16_t slope = vreinterpretq_s8_u8(vqtbl2q_u8(table.slope, k));
  const int16x8_t low = vmlal_s8(vreinterpretq_s16_u16(vshll_n_u8(vget_low_u8(base), 3)),
                                 vget_low_s8(slope), vget_low_s8(f));
  const int16x8_t high = vmlal_high_s8(vreinterpretq_s16_u16(vshll_high_n_u8(base, 3)), slope, f);
  return vqrshrun_high_n_s16(vqrshrun_n_s16(low, 3), high, 3);
}
#endif

static inline uint8x8_t mapWrapped(const Segments& table, uint8x8_t v) {
  return vreinterpret_u8_s8(vrshrn_n_s16(segmentSum(table, v), 3));
}

// d = src ^ 0x80 as int8; (d * gain + 16) >> 5 saturated to int8; ^ 0x80 back.
static inline uint8x8_t scaleBlock(uint8x8_t src, int8x8_t gain) {
  const int8x8_t d = vreinterpret_s8_u8(veor_u8(src, vdup_n_u8(0x80)));
  const int8x8_t q = vqrshrn_n_s16(vmull_s8(d, gain), 5);
  return veor_u8(vreinterpret_u8_s8(q), vdup_n_u8(0x80));
}

}  // namespace

uint32_t mapSegmentRowNeon(const uint8_t* src, uint32_t length, const SegmentTable& table,
                           uint8_t* dst) {
  const Segments segments = loadSegments(table);
  uint32_t i = 0;
  for (; i + 16 <= length; i += 16) {
#if ORVAN_AARCH64
    vst1q_u8(dst + i, mapSaturated16(segments, vld1q_u8(src + i)));
#else
    const uint8x8_t low = vld1_u8(src + i), high = vld1_u8(src + i + 8);
    vst1_u8(dst + i, mapSaturated(segments, low));
    vst1_u8(dst + i + 8, mapSaturated(segments, high));
#endif
  }
  for (; i + 8 <= length; i += 8) vst1_u8(dst + i, mapSaturated(segments, vld1_u8(src + i)));
  return i;
}

uint32_t toneMapLumaRowNeon(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                            const SegmentTable* toneBank, uint8_t* dst) {
  uint32_t x = 0;
  // Each 8-pixel block has its own table; both blocks of a step are read before either store,
  // so the row may be mapped in place.
  for (; x + 16 <= width; x += 16) {
    const Segments first = loadSegments(toneBank[blockRow[x >> 3]]);
    const Segments second = loadSegments(toneBank[blockRow[(x >> 3) + 1]]);
    const uint8x8_t low = vld1_u8(src + x), high = vld1_u8(src + x + 8);
    vst1_u8(dst + x, mapWrapped(first, low));
    vst1_u8(dst + x + 8, mapWrapped(second, high));
  }
  for (; x + 8 <= width; x += 8) {
    vst1_u8(dst + x, mapWrapped(loadSegments(toneBank[blockRow[x >> 3]]), vld1_u8(src + x)));
  }
  return x;
}

uint32_t scaleChromaRowNeon(const uint8_t* src, uint32_t count, const uint8_t* gains,
                            uint8_t* dst) {
  const int8_t* signedGains = reinterpret_cast<const int8_t*>(gains);
  uint32_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const int8x8_t first = vld1_dup_s8(signedGains + (j >> 3));
    const int8x8_t second = vld1_dup_s8(signedGains + (j >> 3) + 1);
    const uint8x8_t low = vld1_u8(src + j), high = vld1_u8(src + j + 8);
    vst1_u8(dst + j, scaleBlock(low, first));
    vst1_u8(dst + j + 8, scaleBlock(high, second));
  }
  for (; j + 8 <= count; j += 8) {
    vst1_u8(dst + j, scaleBlock(vld1_u8(src + j), vld1_dup_s8(signedGains + (j >> 3))));
  }
  return j;
}

}  // namespace orvan
