// AVX2 bodies of the tone kernels: the SSSE3 arithmetic (tone_rows_x86.h) on 32 bytes, then
// at most one 16-byte and one 8-byte step in 128-bit registers, so every body resumes at
// length & ~7. vpshufb looks up within each 128-bit lane, so a lane's tables are loaded into
// that lane: in toneMapLumaRow lane 0 holds blocks 0 and 1 of a step, lane 1 blocks 2 and 3.
// Kept for speed: on an x86-64 Xeon virtual machine the tone rows of a 1920x1080 NV21 frame
// (luma, chroma and their block rows) took 460 us here, 750 us with SSSE3/SSE2 and 4250 us
// scalar, against 240 us for a memcpy of the frame.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rows/simd.h"
#include "rows/tone_rows.h"
#include "rows/tone_rows_x86.h"

#if !ORVAN_HAVE_AVX2
#error "tone_rows_avx2.cpp needs ORVAN_HAVE_AVX2"
#endif

namespace orvan {
namespace {

static inline __m256i loadWide(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
static inline void storeWide(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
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

struct WideHalves {
  __m256i baseLow, baseHigh, slopeLow, slopeHigh;
};

static inline WideHalves lanePairs(const SegmentTable& a, const SegmentTable& b) {
  return {lanePair(a, b, 0), lanePair(a, b, 16), lanePair(a, b, 32), lanePair(a, b, 48)};
}

static inline __m256i segmentIndex(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 3), _mm256_set1_epi8(0x1F));
}

static inline void lookupHalves(const WideHalves& table, __m256i k, __m256i lowOffsets,
                                __m256i highOffsets, __m256i& base, __m256i& slope) {
  const __m256i low = _mm256_add_epi8(k, lowOffsets), high = _mm256_add_epi8(k, highOffsets);
  base = _mm256_or_si256(_mm256_shuffle_epi8(table.baseLow, low),
                         _mm256_shuffle_epi8(table.baseHigh, high));
  slope = _mm256_or_si256(_mm256_shuffle_epi8(table.slopeLow, low),
                          _mm256_shuffle_epi8(table.slopeHigh, high));
}

static inline __m256i roundedRise(__m256i v, __m256i slope) {
  const __m256i f32 = _mm256_slli_epi16(v, 5);
  const __m256i even = _mm256_and_si256(f32, _mm256_set1_epi16(0x00E0));
  const __m256i odd = _mm256_and_si256(f32, _mm256_set1_epi16(static_cast<int16_t>(0xE000)));
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i evenRise = _mm256_add_epi16(_mm256_maddubs_epi16(even, slope), half);
  const __m256i oddRise = _mm256_add_epi16(_mm256_maddubs_epi16(odd, slope), half);
  return _mm256_or_si256(
      _mm256_srli_epi16(evenRise, 8),
      _mm256_and_si256(oddRise, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))));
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

// The 128-bit form for 8 or 16 bytes: one gain word per 8 bytes.
static inline __m128i scaleTwoBlocks(__m128i v, uint8_t lowGain, uint8_t highGain) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i d = _mm_xor_si128(v, bias);
  const __m128i zero = _mm_setzero_si128();
  const __m128i low =
      _mm_mulhrs_epi16(_mm_unpacklo_epi8(zero, d),
                       _mm_set1_epi16(static_cast<int16_t>(static_cast<int8_t>(lowGain) * 4)));
  const __m128i high =
      _mm_mulhrs_epi16(_mm_unpackhi_epi8(zero, d),
                       _mm_set1_epi16(static_cast<int16_t>(static_cast<int8_t>(highGain) * 4)));
  return _mm_xor_si128(_mm_packs_epi16(low, high), bias);
}

}  // namespace

uint32_t mapSegmentRowAvx2(const uint8_t* src, uint32_t length, const SegmentTable& table,
                           uint8_t* dst) {
  const TableHalves biased = biasedHalves(table);
  const WideHalves wide = {bothLanes(biased.baseLow), bothLanes(biased.baseHigh),
                           bothLanes(biased.slopeLow), bothLanes(biased.slopeHigh)};
  const __m256i lowOffsets = bothLanes(offsetsAll(false)),
                highOffsets = bothLanes(offsetsAll(true));
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  uint32_t i = 0;
  for (; i + 32 <= length; i += 32) {
    const __m256i v = loadWide(src + i);
    __m256i base, slope;
    lookupHalves(wide, segmentIndex(v), lowOffsets, highOffsets, base, slope);
    storeWide(dst + i, _mm256_xor_si256(_mm256_adds_epi8(base, roundedRise(v, slope)), bias));
  }
  if (i + 16 <= length) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), mapSegments(v, biased));
    i += 16;
  }
  if (i + 8 <= length) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), mapSegments(v, biased));
    i += 8;
  }
  return i;
}

uint32_t toneMapLumaRowAvx2(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                            const SegmentTable* toneBank, uint8_t* dst) {
  const __m256i firstLow = _mm256_broadcastsi128_si256(offsetsFirst(false));
  const __m256i firstHigh = _mm256_broadcastsi128_si256(offsetsFirst(true));
  const __m256i secondLow = _mm256_broadcastsi128_si256(offsetsSecond(false));
  const __m256i secondHigh = _mm256_broadcastsi128_si256(offsetsSecond(true));
  uint32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t* blocks = blockRow + (x >> 3);
    const __m256i v = loadWide(src + x);
    const __m256i k = segmentIndex(v);
    __m256i base, slope, secondBase, secondSlope;
    lookupHalves(lanePairs(toneBank[blocks[0]], toneBank[blocks[2]]), k, firstLow, firstHigh, base,
                 slope);
    lookupHalves(lanePairs(toneBank[blocks[1]], toneBank[blocks[3]]), k, secondLow, secondHigh,
                 secondBase, secondSlope);
    slope = _mm256_or_si256(slope, secondSlope);
    base = _mm256_or_si256(base, secondBase);
    storeWide(dst + x, _mm256_add_epi8(base, roundedRise(v, slope)));
  }
  if (x + 16 <= width) {
    const uint8_t* blocks = blockRow + (x >> 3);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                     toneMapTwoBlocks(v, toneBank[blocks[0]], toneBank[blocks[1]]));
    x += 16;
  }
  if (x + 8 <= width) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                     toneMapOneBlock(v, toneBank[blockRow[x >> 3]]));
    x += 8;
  }
  return x;
}

uint32_t scaleChromaRowAvx2(const uint8_t* src, uint32_t count, const uint8_t* gains,
                            uint8_t* dst) {
  uint32_t j = 0;
  for (; j + 32 <= count; j += 32)
    storeWide(dst + j, scaleFourBlocks(loadWide(src + j), gains + (j >> 3)));
  if (j + 16 <= count) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                     scaleTwoBlocks(v, gains[j >> 3], gains[(j >> 3) + 1]));
    j += 16;
  }
  if (j + 8 <= count) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + j), scaleTwoBlocks(v, gains[j >> 3], 0));
    j += 8;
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
  lookupHalves(table, segmentIndex(v), _mm256_set1_epi8(0x70), _mm256_set1_epi8(-0x10), base,
               slope);
  return _mm256_add_epi8(base, roundedRise(v, slope));
}

}  // namespace

// Rows go in pairs: unpacking the 64-bit halves of two rows' 32 bytes gathers each block's 8
// pixels of both rows into one lane, so a step of 64 pixels does 8 vpshufb instead of 16 and
// the strip's tables are loaded once for all rows, not once per row.
// Kept for speed: on an x86-64 Xeon virtual machine the luma tone stage of a 1920x1080 frame
// took 330 us with this body and 390 us with the single-row one (hot, 2.0 us against 2.6 us for
// the 8 rows of a block row); a copy of the luma plane took 170 us.
uint32_t toneMapLumaRowsAvx2(const uint8_t* src, size_t srcStride, uint32_t width,
                             uint32_t rowCount, const uint8_t* blockRow,
                             const SegmentTable* toneBank, uint8_t* dst, size_t dstStride) {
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
        const __m256i v0 = loadWide(in0 + 32 * s), v1 = loadWide(in1 + 32 * s);
        const __m256i even = mapPairedRows(_mm256_unpacklo_epi64(v0, v1), tables[s].even);
        const __m256i odd = mapPairedRows(_mm256_unpackhi_epi64(v0, v1), tables[s].odd);
        storeWide(out1 + 32 * s, _mm256_unpackhi_epi64(even, odd));
        storeWide(out0 + 32 * s, _mm256_unpacklo_epi64(even, odd));
      }
    }
    x += 32 * strips;
  }
  return x;
}

}  // namespace orvan
