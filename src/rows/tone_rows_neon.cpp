// NEON bodies of the tone row kernels. A table maps 8 bytes with two 32-byte lookups indexed
// by v >> 3 (vtbl4_u8 on ARMv7, vqtbl2_u8 on AArch64), then
//   acc = 8 * base + slope * (v & 7)          (widening signed multiply-accumulate, int16)
//   y   = (acc + 4) >> 3                      (rounding narrowing shift: halves round up)
// |acc| stays below 2940, so int16 never overflows. mapSegmentRow narrows with unsigned
// saturation, toneMapLumaRow keeps the low 8 bits. Steps are 16 bytes, then 8.
// Kept to the low 8 bits, the same value is base + ((slope * f + 4) >> 3) taken modulo 256,
// which toneMapLumaRows uses: one widening multiply and one narrowing shift per 8 pixels.
#include <arm_neon.h>

#include <cstddef>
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

// Low 8 bits of base + ((slope * f + 4) >> 3) for 8 pixels of one block.
static inline uint8x8_t mapBlockWrapped(const Segments& table, uint8x8_t k, int8x8_t f) {
  const int8x8_t slope = vreinterpret_s8_u8(lookup(table.slope, k));
  const uint8x8_t term = vreinterpret_u8_s8(vrshrn_n_s16(vmull_s8(slope, f), 3));
  return vadd_u8(lookup(table.base, k), term);
}

// (w * t + (128 - w) * v + 64) >> 7 (rows/toward.h): a widening multiply, a widening
// multiply-accumulate (at most 255 * 128, so no overflow) and a rounding narrowing shift.
// AArch64 keeps the weights in q registers for the high-half forms; ARMv7 needs only d
// registers, which leaves its strips' two tables room.
#if ORVAN_AARCH64
using WeightBytes = uint8x16_t;
static inline WeightBytes splatWeight(int32_t w) { return vdupq_n_u8(static_cast<uint8_t>(w)); }
static inline uint8x8_t lowHalf(uint8x16_t v) { return vget_low_u8(v); }
#else
using WeightBytes = uint8x8_t;
static inline WeightBytes splatWeight(int32_t w) { return vdup_n_u8(static_cast<uint8_t>(w)); }
static inline uint8x8_t lowHalf(uint8x8_t v) { return v; }
#endif
struct TowardWeights {
  WeightBytes target, input;  // w and 128 - w, 0..128, in every byte
};
constexpr int32_t kPlainWeight = 128;  // what the plain bodies pass; they use no weights
static inline TowardWeights towardWeights(int32_t weight) {
  return {splatWeight(weight), splatWeight(128 - weight)};
}
static inline uint8x8_t blendToward(uint8x8_t v, uint8x8_t t, const TowardWeights& weight) {
  return vrshrn_n_u16(vmlal_u8(vmull_u8(t, lowHalf(weight.target)), v, lowHalf(weight.input)), 7);
}
static inline uint8x16_t blendToward16(uint8x16_t v, uint8x16_t t, const TowardWeights& weight) {
#if ORVAN_AARCH64
  // The high halves through the high-half forms: no moves out of q.
  const uint16x8_t high = vmlal_high_u8(vmull_high_u8(t, weight.target), v, weight.input);
  return vrshrn_high_n_u16(blendToward(vget_low_u8(v), vget_low_u8(t), weight), high, 7);
#else
  return vcombine_u8(blendToward(vget_low_u8(v), vget_low_u8(t), weight),
                     blendToward(vget_high_u8(v), vget_high_u8(t), weight));
#endif
}

// toneMapLumaRowsNeon maps a strip of columns down every row with the strip's tables in
// registers. mapStrip is forced inline and, on ARMv7, the tables are built in the caller's
// loop: otherwise GCC 12 keeps them in memory, storing and reloading 128 bytes per strip.
// Toward: each strip blended toward its input before the store.
#if ORVAN_AARCH64
// AArch64: a strip is one block (8 columns), mapped down 8 rows at once: eight independent
// rows hide the lookup and multiply latencies, and the block's one table leaves registers
// enough for them.
constexpr uint32_t kStripColumns = 8;
constexpr uint32_t kStripRowsPerStep = 8;
using Strip = uint8x8_t;
static inline Strip loadStrip(const uint8_t* row) { return vld1_u8(row); }
template <bool Toward>
[[gnu::always_inline]] static inline void mapStrip(const Segments& table, Strip v,
                                                   const TowardWeights& weight, uint8_t* row) {
  const int8x8_t fraction = vreinterpret_s8_u8(vand_u8(v, vdup_n_u8(7)));
  const uint8x8_t mapped = mapBlockWrapped(table, vshr_n_u8(v, 3), fraction);
  vst1_u8(row, Toward ? blendToward(v, mapped, weight) : mapped);
}
#else
// ARMv7: a strip is two blocks (16 columns), mapped one row at a time. A q register is two d
// registers, so the shift, mask and add take all 16 pixels at once and each vtbl4 reads its
// half directly; one row at a time keeps both tables in the 16 q registers.
constexpr uint32_t kStripColumns = 16;
using Strip = uint8x16_t;
static inline Strip loadStrip(const uint8_t* row) { return vld1q_u8(row); }
template <bool Toward>
[[gnu::always_inline]] static inline void mapStrip(const Segments& first, const Segments& second,
                                                   Strip v, const TowardWeights& weight,
                                                   uint8_t* row) {
  const uint8x16_t index = vshrq_n_u8(v, 3);
  const int8x16_t fraction = vreinterpretq_s8_u8(vandq_u8(v, vdupq_n_u8(7)));
  uint8x8_t low = mapBlockWrapped(first, vget_low_u8(index), vget_low_s8(fraction));
  uint8x8_t high = mapBlockWrapped(second, vget_high_u8(index), vget_high_s8(fraction));
  if constexpr (Toward) {
    low = blendToward(vget_low_u8(v), low, weight);
    high = blendToward(vget_high_u8(v), high, weight);
  }
  vst1q_u8(row, vcombine_u8(low, high));
}
#endif

// d = src ^ 0x80 as int8; (d * gain + 16) >> 5 saturated to int8; ^ 0x80 back.
static inline uint8x8_t scaleBlock(uint8x8_t src, int8x8_t gain) {
  const int8x8_t d = vreinterpret_s8_u8(veor_u8(src, vdup_n_u8(0x80)));
  const int8x8_t q = vqrshrn_n_s16(vmull_s8(d, gain), 5);
  return veor_u8(vreinterpret_u8_s8(q), vdup_n_u8(0x80));
}

// The gains of two blocks, each repeated over its 8 bytes: the low half holds the first
// block's, the high half (AArch64: a second register's) the second's.
#if ORVAN_AARCH64
struct BlockGains {
  int8x16_t first, second;  // the low half of first, the high half of second are used
};
static inline BlockGains loadBlockGains(const int8_t* gains) {
  return {vld1q_dup_s8(gains), vld1q_dup_s8(gains + 1)};
}
// scaleBlock on 16 bytes, the high-half forms taking the second block straight from q.
static inline uint8x16_t scaleBlockPair(uint8x16_t src, BlockGains gains) {
  const int8x16_t d = vreinterpretq_s8_u8(veorq_u8(src, vdupq_n_u8(0x80)));
  const int16x8_t low = vmull_s8(vget_low_s8(d), vget_low_s8(gains.first));
  const int16x8_t high = vmull_high_s8(d, gains.second);
  const int8x16_t q = vqrshrn_high_n_s16(vqrshrn_n_s16(low, 5), high, 5);
  return veorq_u8(vreinterpretq_u8_s8(q), vdupq_n_u8(0x80));
}
#else
using BlockGains = int8x8x2_t;
static inline BlockGains loadBlockGains(const int8_t* gains) { return vld2_dup_s8(gains); }
static inline uint8x16_t scaleBlockPair(uint8x16_t src, BlockGains gains) {
  const int8x16_t d = vreinterpretq_s8_u8(veorq_u8(src, vdupq_n_u8(0x80)));
  const int8x8_t low = vqrshrn_n_s16(vmull_s8(vget_low_s8(d), gains.val[0]), 5);
  const int8x8_t high = vqrshrn_n_s16(vmull_s8(vget_high_s8(d), gains.val[1]), 5);
  return veorq_u8(vreinterpretq_u8_s8(vcombine_s8(low, high)), vdupq_n_u8(0x80));
}
#endif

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

namespace {

// The strips of both luma entries below.
template <bool Toward>
uint32_t mapLumaStrips(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                       const uint8_t* blockRow, const SegmentTable* toneBank,
                       const TowardWeights& weight, uint8_t* dst, size_t dstStride) {
  const uint32_t strips = width / kStripColumns;
#if ORVAN_AARCH64
  // Eight rows at a time, strip by strip: straight-line code per strip, its table loaded once.
  // ARM cost model, 1080p frame: 1.95 -> 0.66 A76-column and 4.38 -> 1.02 A55 cycles per pixel
  // against the single-row body.
  // Every row of a strip is loaded before any is stored: in place, each row is only written
  // after it was read, and the loads do not wait for the stores.
  uint32_t r = 0;
  for (; r + kStripRowsPerStep <= rowCount; r += kStripRowsPerStep) {
    const uint8_t* in = src + r * srcStride;
    uint8_t* out = dst + r * dstStride;
    for (uint32_t s = 0; s < strips; ++s, in += kStripColumns, out += kStripColumns) {
      // Built here from two-register loads: through loadSegments GCC 12 passes it via the stack.
      const SegmentTable& stripTable = toneBank[blockRow[s]];
      const Segments table{vld1q_u8_x2(stripTable.base),
                           vld1q_u8_x2(reinterpret_cast<const uint8_t*>(stripTable.slope))};
      Strip v[kStripRowsPerStep];
      for (uint32_t i = 0; i < kStripRowsPerStep; ++i) v[i] = loadStrip(in + i * srcStride);
      for (uint32_t i = 0; i < kStripRowsPerStep; ++i)
        mapStrip<Toward>(table, v[i], weight, out + i * dstStride);
    }
  }
  for (; r < rowCount; ++r) {  // fewer than eight rows left
    const uint8_t* in = src + r * srcStride;
    uint8_t* out = dst + r * dstStride;
    for (uint32_t s = 0; s < strips; ++s, in += kStripColumns, out += kStripColumns) {
      mapStrip<Toward>(loadSegments(toneBank[blockRow[s]]), loadStrip(in), weight, out);
    }
  }
#else
  // Strip by strip, every row of a strip before the next: the strip's tables stay in registers.
  // ARM cost model, 1080p frame: 1.53 -> 0.55 A76-column cycles per pixel against the
  // single-row body.
  for (uint32_t s = 0; s < strips; ++s) {
    const SegmentTable& firstTable = toneBank[blockRow[2 * s]];
    const SegmentTable& secondTable = toneBank[blockRow[2 * s + 1]];
    const Segments first{loadLookup(firstTable.base),
                         loadLookup(reinterpret_cast<const uint8_t*>(firstTable.slope))};
    const Segments second{loadLookup(secondTable.base),
                          loadLookup(reinterpret_cast<const uint8_t*>(secondTable.slope))};
    const uint8_t* in = src + s * kStripColumns;
    uint8_t* out = dst + s * kStripColumns;
    for (uint32_t r = 0; r < rowCount; ++r, in += srcStride, out += dstStride) {
      // Loads before it stores: in place is fine.
      mapStrip<Toward>(first, second, loadStrip(in), weight, out);
    }
  }
#endif
  return strips * kStripColumns;
}

// The chroma steps of both entries below: four 16-byte steps at a time, every load (gains too)
// before any store: in place, or with gains behind dst, nothing is read after it was written,
// and the loads need not wait. Then 16-byte and 8-byte steps.
template <bool Toward>
uint32_t scaleChromaSteps(const uint8_t* src, uint32_t count, const uint8_t* gains,
                          const TowardWeights& weight, uint8_t* dst) {
  const int8_t* signedGains = reinterpret_cast<const int8_t*>(gains);
  const uint32_t wideSteps = count / 64;
  const uint8_t* in = src;
  uint8_t* out = dst;
  const int8_t* gain = signedGains;
  for (uint32_t step = 0; step < wideSteps; ++step, in += 64, out += 64, gain += 8) {
    uint8x16_t v[4];
    BlockGains g[4];
    for (uint32_t i = 0; i < 4; ++i) {
      v[i] = vld1q_u8(in + 16 * i);
      g[i] = loadBlockGains(gain + 2 * i);
    }
    for (uint32_t i = 0; i < 4; ++i) {
      const uint8x16_t scaled = scaleBlockPair(v[i], g[i]);
      vst1q_u8(out + 16 * i, Toward ? blendToward16(v[i], scaled, weight) : scaled);
    }
  }
  uint32_t j = 64 * wideSteps;
  for (; j + 16 <= count; j += 16) {
    const BlockGains g = loadBlockGains(signedGains + (j >> 3));
    const uint8x16_t v = vld1q_u8(src + j), scaled = scaleBlockPair(v, g);
    vst1q_u8(dst + j, Toward ? blendToward16(v, scaled, weight) : scaled);
  }
  for (; j + 8 <= count; j += 8) {
    const uint8x8_t v = vld1_u8(src + j);
    const uint8x8_t scaled = scaleBlock(v, vld1_dup_s8(signedGains + (j >> 3)));
    vst1_u8(dst + j, Toward ? blendToward(v, scaled, weight) : scaled);
  }
  return j;
}

}  // namespace

uint32_t toneMapLumaRowsNeon(const uint8_t* src, size_t srcStride, uint32_t width,
                             uint32_t rowCount, const uint8_t* blockRow,
                             const SegmentTable* toneBank, uint8_t* dst, size_t dstStride) {
  return mapLumaStrips<false>(src, srcStride, width, rowCount, blockRow, toneBank,
                              towardWeights(kPlainWeight), dst, dstStride);
}

uint32_t toneMapLumaRowsTowardNeon(const uint8_t* src, size_t srcStride, uint32_t width,
                                   uint32_t rowCount, const uint8_t* blockRow,
                                   const SegmentTable* toneBank, int32_t weight, uint8_t* dst,
                                   size_t dstStride) {
  return mapLumaStrips<true>(src, srcStride, width, rowCount, blockRow, toneBank,
                             towardWeights(weight), dst, dstStride);
}

uint32_t scaleChromaRowNeon(const uint8_t* src, uint32_t count, const uint8_t* gains,
                            uint8_t* dst) {
  return scaleChromaSteps<false>(src, count, gains, towardWeights(kPlainWeight), dst);
}

uint32_t scaleChromaRowTowardNeon(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                  int32_t weight, uint8_t* dst) {
  return scaleChromaSteps<true>(src, count, gains, towardWeights(weight), dst);
}

}  // namespace orvan
