// AVX2 bodies of the tone kernels: the SSSE3 arithmetic (tone_rows_x86.h) on 32 bytes. Each
// finishes with the 128-bit steps of the narrower body (SSSE3 for the tables, SSE2 for the
// chroma gains), so it resumes where they do, at length & ~7. vpshufb looks up within each 128-bit
// lane, so a lane's tables are loaded into that lane: in toneMapLumaRow lane 0 holds blocks 0 and 1
// of a step, lane 1 blocks 2 and 3. Kept for speed: on an x86-64 Xeon virtual machine the tone rows
// of a 1920x1080 NV21 frame (luma, chroma and their block rows) took 460 us here, 750 us with
// SSSE3/SSE2 and 4250 us scalar, against 240 us for a memcpy of the frame.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rows/simd.h"
#include "rows/tone_rows.h"
#include "rows/tone_rows_x86.h"
#include "rows/x86_bytes_avx2.h"
#include "rows/x86_toward.h"

#if !ORVAN_HAVE_AVX2 || !ORVAN_HAVE_SSSE3 || !ORVAN_HAVE_SSE2
#error "tone_rows_avx2.cpp needs ORVAN_HAVE_AVX2 and the narrower bodies it finishes with"
#endif

namespace orvan {
namespace {

using Wide = ToneSteps<Bytes256>;
using WideHalves = Wide::Halves;  // a table in both lanes, or two tables, one per lane

static inline __m256i bothLanes(__m128i v) { return _mm256_broadcastsi128_si256(v); }

// 16 bytes at offset of table a in lane 0 and of table b in lane 1.
static inline __m256i lanePair(const SegmentTable& a, const SegmentTable& b, uint32_t offset) {
  const __m128i* low =
      reinterpret_cast<const __m128i*>(reinterpret_cast<const uint8_t*>(&a) + offset);
  const __m128i* high =
      reinterpret_cast<const __m128i*>(reinterpret_cast<const uint8_t*>(&b) + offset);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(low)),
                                 _mm_loadu_si128(high), 1);
}

static inline WideHalves lanePairs(const SegmentTable& a, const SegmentTable& b) {
  return {lanePair(a, b, 0), lanePair(a, b, 16), lanePair(a, b, 32), lanePair(a, b, 48)};
}

// 32 bytes of chroma, d = src ^ 0x80: unpacking 256 * d into words puts blocks 0 and 2 in the
// low words and blocks 1 and 3 in the high words; pmulhrsw(256 * d, 4 * gain) is
// (1024 * d * gain + 2^14) >> 15 = (d * gain + 16) >> 5, and packsswb saturates and restores
// the byte order within each lane.
static inline __m256i scaleFourBlocks(__m256i v, const uint8_t* gains) {
  int32_t four;
  std::memcpy(&four, gains, 4);
  const __m256i gainBytes = _mm256_set1_epi32(four);
  // Each gain byte into the high byte of its block's words: 256 * gain, then >> 6.
  const __m256i lowGains =
      _mm256_setr_epi8(-128, 0, -128, 0, -128, 0, -128, 0, -128, 0, -128, 0, -128, 0, -128, 0,  //
                       -128, 2, -128, 2, -128, 2, -128, 2, -128, 2, -128, 2, -128, 2, -128, 2);
  const __m256i highGains =
      _mm256_setr_epi8(-128, 1, -128, 1, -128, 1, -128, 1, -128, 1, -128, 1, -128, 1, -128, 1,  //
                       -128, 3, -128, 3, -128, 3, -128, 3, -128, 3, -128, 3, -128, 3, -128, 3);
  const __m256i gainLow = _mm256_srai_epi16(_mm256_shuffle_epi8(gainBytes, lowGains), 6);
  const __m256i gainHigh = _mm256_srai_epi16(_mm256_shuffle_epi8(gainBytes, highGains), 6);
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i d = _mm256_xor_si256(v, bias);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_mulhrs_epi16(_mm256_unpacklo_epi8(zero, d), gainLow);
  const __m256i high = _mm256_mulhrs_epi16(_mm256_unpackhi_epi8(zero, d), gainHigh);
  return _mm256_xor_si256(_mm256_packs_epi16(low, high), bias);
}

using Toward = TowardBlend<Bytes256>;

}  // namespace

uint32_t mapSegmentRowAvx2(const uint8_t* src, uint32_t length, const SegmentTable& table,
                           uint8_t* dst) {
  const TableHalves biased = biasedHalves(table);
  const WideHalves wide = {bothLanes(biased.baseLow), bothLanes(biased.baseHigh),
                           bothLanes(biased.slopeLow), bothLanes(biased.slopeHigh)};
  uint32_t i = 0;
  for (; i + 32 <= length; i += 32) {
    Bytes256::store(dst + i, Wide::mapSegments(Bytes256::load(src + i), wide));
  }
  return mapSegmentSteps(src, length, biased, dst, i);
}

uint32_t toneMapLumaRowAvx2(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                            const SegmentTable* toneBank, uint8_t* dst) {
  const __m256i firstLow = bothLanes(offsetsFirst(false));
  const __m256i firstHigh = bothLanes(offsetsFirst(true));
  const __m256i secondLow = bothLanes(offsetsSecond(false));
  const __m256i secondHigh = bothLanes(offsetsSecond(true));
  uint32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t* blocks = blockRow + (x >> 3);
    const __m256i v = Bytes256::load(src + x);
    const __m256i k = Wide::segmentIndex(v);
    __m256i base, slope, secondBase, secondSlope;
    Wide::lookupHalves(lanePairs(toneBank[blocks[0]], toneBank[blocks[2]]), k, firstLow, firstHigh,
                       base, slope);
    Wide::lookupHalves(lanePairs(toneBank[blocks[1]], toneBank[blocks[3]]), k, secondLow,
                       secondHigh, secondBase, secondSlope);
    Bytes256::store(dst + x, Wide::wrappedSum(v, _mm256_or_si256(base, secondBase),
                                              _mm256_or_si256(slope, secondSlope)));
  }
  return toneMapLumaSteps(src, width, blockRow, toneBank, dst, x);
}

uint32_t scaleChromaRowAvx2(const uint8_t* src, uint32_t count, const uint8_t* gains,
                            uint8_t* dst) {
  uint32_t j = 0;
  for (; j + 32 <= count; j += 32) {
    Bytes256::store(dst + j, scaleFourBlocks(Bytes256::load(src + j), gains + (j >> 3)));
  }
  return scaleChromaSteps(src, count, gains, dst, j);
}

uint32_t scaleChromaRowTowardAvx2(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                  int32_t weight, uint8_t* dst) {
  __m256i w;
  if (!Toward::weightsFor(weight, w)) return 0;
  uint32_t j = 0;
  for (; j + 32 <= count; j += 32) {
    const __m256i v = Bytes256::load(src + j);
    Bytes256::store(dst + j, Toward::blend(v, scaleFourBlocks(v, gains + (j >> 3)), w));
  }
  return j;
}

namespace {

// Strips of 32 columns whose lane tables are laid out before the rows run over them.
constexpr uint32_t kStripsPerPass = 8;

// The lane tables of one strip (blocks b..b+3): after pairing two rows, lane 0 of the first
// register holds block b of both rows and lane 1 block b+2; the second register holds b+1 and
// b+3. Each lane then needs one table, not two.
struct StripTables {
  WideHalves even;  // blocks b, b+2
  WideHalves odd;   // blocks b+1, b+3
};

// 32 bytes of two rows whose lanes each use one table.
static inline __m256i mapPairedRows(__m256i v, const WideHalves& table) {
  __m256i base, slope;
  Wide::lookupHalves(table, Wide::segmentIndex(v), _mm256_set1_epi8(0x70), _mm256_set1_epi8(-0x10),
                     base, slope);
  return Wide::wrappedSum(v, base, slope);
}

}  // namespace

// Rows go in pairs: unpacking the 64-bit halves of two rows' 32 bytes gathers each block's 8
// pixels of both rows into one lane, so a step of 64 pixels does 8 vpshufb instead of 16 and
// the strip's tables are loaded once for all rows, not once per row.
// Kept for speed: on an x86-64 Xeon virtual machine the luma tone stage of a 1920x1080 frame
// took 330 us with this body and 390 us with the single-row one (hot, 2.0 us against 2.6 us for
// the 8 rows of a block row); a copy of the luma plane took 170 us.
namespace {

// The paired-row pass of both entries below: each row's 32 mapped bytes go out through
// finish(input, mapped), which returns what is stored.
template <class Finish>
uint32_t mapLumaRowPairs(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                         const uint8_t* blockRow, const SegmentTable* toneBank, uint8_t* dst,
                         size_t dstStride, Finish finish) {
  StripTables tables[kStripsPerPass];
  uint32_t x = 0;
  while (rowCount > 0 && x + 32 <= width) {
    const uint32_t strips = std::min(kStripsPerPass, (width - x) / 32);
    for (uint32_t s = 0; s < strips; ++s) {
      const uint8_t* blocks = blockRow + ((x >> 3) + 4 * s);
      tables[s].even = lanePairs(toneBank[blocks[0]], toneBank[blocks[2]]);
      tables[s].odd = lanePairs(toneBank[blocks[1]], toneBank[blocks[3]]);
    }
    for (uint32_t r = 0; r < rowCount; r += 2) {
      // The last row of an odd count pairs with itself and is written twice.
      const uint32_t next = r + 1 < rowCount ? r + 1 : r;
      const uint8_t* in0 = src + r * srcStride + x;
      const uint8_t* in1 = src + next * srcStride + x;
      uint8_t* out0 = dst + r * dstStride + x;
      uint8_t* out1 = dst + next * dstStride + x;
      for (uint32_t s = 0; s < strips; ++s) {
        const __m256i v0 = Bytes256::load(in0 + 32 * s), v1 = Bytes256::load(in1 + 32 * s);
        const __m256i even = mapPairedRows(_mm256_unpacklo_epi64(v0, v1), tables[s].even);
        const __m256i odd = mapPairedRows(_mm256_unpackhi_epi64(v0, v1), tables[s].odd);
        Bytes256::store(out1 + 32 * s, finish(v1, _mm256_unpackhi_epi64(even, odd)));
        Bytes256::store(out0 + 32 * s, finish(v0, _mm256_unpacklo_epi64(even, odd)));
      }
    }
    x += 32 * strips;
  }
  return x;
}

}  // namespace

uint32_t toneMapLumaRowsAvx2(const uint8_t* src, size_t srcStride, uint32_t width,
                             uint32_t rowCount, const uint8_t* blockRow,
                             const SegmentTable* toneBank, uint8_t* dst, size_t dstStride) {
  return mapLumaRowPairs(src, srcStride, width, rowCount, blockRow, toneBank, dst, dstStride,
                         [](__m256i, __m256i mapped) { return mapped; });
}

// As toneMapLumaRowsAvx2, each row's 32 bytes blended toward their input before the store.
uint32_t toneMapLumaRowsTowardAvx2(const uint8_t* src, size_t srcStride, uint32_t width,
                                   uint32_t rowCount, const uint8_t* blockRow,
                                   const SegmentTable* toneBank, int32_t weight, uint8_t* dst,
                                   size_t dstStride) {
  __m256i w;
  if (!Toward::weightsFor(weight, w)) return 0;
  return mapLumaRowPairs(
      src, srcStride, width, rowCount, blockRow, toneBank, dst, dstStride,
      [w](__m256i input, __m256i mapped) { return Toward::blend(input, mapped, w); });
}

}  // namespace orvan
