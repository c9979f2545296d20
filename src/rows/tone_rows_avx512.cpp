// AVX-512 (VBMI) bodies of the luma tone map: the tone arithmetic of tone_rows_x86.h on 64
// bytes, with the table lookups done by vpermi2b. A SegmentTable is 64 bytes, one register:
// index k picks base[k] and k + 32 picks slope[k], and vpermi2b reads two such registers, the
// second for indexes with bit 6 set. A step of 64 pixels is 8 blocks; each block pair (2j,
// 2j + 1) looks up its two tables for its 16 bytes alone (a byte mask), the odd block's bytes
// with bit 6 set, and the lookups write into the index register itself, so four lookups fill
// every byte's base and four its slope. Each body hands what is left to the AVX2 body, so it
// resumes where that one does, at width & ~7.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rows/simd.h"
#include "rows/tone_rows.h"
#include "rows/tone_rows_x86.h"
#include "rows/x86_bytes_avx512.h"
#include "rows/x86_toward.h"

#if !ORVAN_HAVE_AVX512 || !ORVAN_HAVE_AVX2
#error "tone_rows_avx512.cpp needs ORVAN_HAVE_AVX512 and the AVX2 body it finishes with"
#endif

namespace orvan {
namespace {

using Wide = ToneSteps<Bytes512>;

// The bytes of block pair j of a 64-byte step.
constexpr __mmask64 kPairMask[4] = {0xFFFFull, 0xFFFFull << 16, 0xFFFFull << 32, 0xFFFFull << 48};

// Bit 6 on the bytes of the odd blocks (8..15, 24..31, ...): their pair's second table.
static inline __m512i oddBlockBit() {
  constexpr int64_t kBit6 = 0x4040404040404040;
  return _mm512_set_epi64(kBit6, 0, kBit6, 0, kBit6, 0, kBit6, 0);  // qword 7 first
}

static inline __m512i loadTable(const SegmentTable& table) { return _mm512_loadu_si512(&table); }

// The 8 tables of one 64-byte step.
struct StepTables {
  __m512i table[8];
};

static inline void loadStepTables(const uint8_t* blocks, const SegmentTable* toneBank,
                                  StepTables& tables) {
  for (int b = 0; b < 8; ++b) tables.table[b] = loadTable(toneBank[blocks[b]]);
}

// 64 pixels, block b of them through tables.table[b].
static inline __m512i toneMapEightBlocks(__m512i v, const StepTables& tables, __m512i oddBit) {
  const __m512i index = _mm512_or_si512(Wide::segmentIndex(v), oddBit);
  __m512i base = index;
  __m512i slope = _mm512_or_si512(index, _mm512_set1_epi8(32));
  for (int j = 0; j < 4; ++j) {
    const __m512i even = tables.table[2 * j], odd = tables.table[2 * j + 1];
    base = _mm512_mask2_permutex2var_epi8(even, base, kPairMask[j], odd);
    slope = _mm512_mask2_permutex2var_epi8(even, slope, kPairMask[j], odd);
  }
  return Wide::wrappedSum(v, base, slope);
}

using Toward = TowardBlend<Bytes512>;

// 64 bytes of chroma (8 blocks, two a 128-bit lane), as scaleFourBlocks of the AVX2 body: in
// lane L the low words hold block 2L, the high words block 2L + 1; each gain byte goes to the
// high byte of its words, then >> 6 makes 4 * gain, and vpmulhrsw(256 * d, 4 * gain) is
// (d * gain + 16) >> 5. packsswb saturates and restores the byte order within each lane.
static inline __m512i scaleEightBlocks(__m512i v, const uint8_t* gains) {
  int64_t eight;
  std::memcpy(&eight, gains, 8);
  const __m512i gainBytes = _mm512_set1_epi64(eight);
  const __m512i lowGains = _mm512_set_epi64(
      0x0680068006800680, 0x0680068006800680, 0x0480048004800480, 0x0480048004800480,
      0x0280028002800280, 0x0280028002800280, 0x0080008000800080, 0x0080008000800080);
  const __m512i highGains = _mm512_set_epi64(
      0x0780078007800780, 0x0780078007800780, 0x0580058005800580, 0x0580058005800580,
      0x0380038003800380, 0x0380038003800380, 0x0180018001800180, 0x0180018001800180);
  const __m512i gainLow = _mm512_srai_epi16(_mm512_shuffle_epi8(gainBytes, lowGains), 6);
  const __m512i gainHigh = _mm512_srai_epi16(_mm512_shuffle_epi8(gainBytes, highGains), 6);
  const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i d = _mm512_xor_si512(v, bias);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i low = _mm512_mulhrs_epi16(_mm512_unpacklo_epi8(zero, d), gainLow);
  const __m512i high = _mm512_mulhrs_epi16(_mm512_unpackhi_epi8(zero, d), gainHigh);
  return _mm512_xor_si512(_mm512_packs_epi16(low, high), bias);
}

}  // namespace

uint32_t scaleChromaRowTowardAvx512(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                    int32_t weight, uint8_t* dst) {
  __m512i w;
  if (!Toward::weightsFor(weight, w)) return 0;
  uint32_t j = 0;
  for (; j + 64 <= count; j += 64) {
    const __m512i v = Bytes512::load(src + j);
    Bytes512::store(dst + j, Toward::blend(v, scaleEightBlocks(v, gains + (j >> 3)), w));
  }
  return j + scaleChromaRowTowardAvx2(src + j, count - j, gains + (j >> 3), weight, dst + j);
}

uint32_t toneMapLumaRowAvx512(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                              const SegmentTable* toneBank, uint8_t* dst) {
  const __m512i oddBit = oddBlockBit();
  StepTables tables;
  uint32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    loadStepTables(blockRow + (x >> 3), toneBank, tables);
    Bytes512::store(dst + x, toneMapEightBlocks(Bytes512::load(src + x), tables, oddBit));
  }
  return x + toneMapLumaRowAvx2(src + x, width - x, blockRow + (x >> 3), toneBank, dst + x);
}

namespace {

// Strip by strip of 64 columns, the strip's 8 tables loaded once for all rows; each row's 64
// mapped bytes go out through finish(input, mapped), which returns what is stored.
template <class Finish>
uint32_t mapLumaStrips(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                       const uint8_t* blockRow, const SegmentTable* toneBank, uint8_t* dst,
                       size_t dstStride, Finish finish) {
  const __m512i oddBit = oddBlockBit();
  StepTables tables;
  uint32_t x = 0;
  for (; rowCount > 0 && x + 64 <= width; x += 64) {
    loadStepTables(blockRow + (x >> 3), toneBank, tables);
    for (uint32_t r = 0; r < rowCount; ++r) {
      const __m512i v = Bytes512::load(src + r * srcStride + x);
      Bytes512::store(dst + r * dstStride + x, finish(v, toneMapEightBlocks(v, tables, oddBit)));
    }
  }
  return x;
}

}  // namespace

uint32_t toneMapLumaRowsAvx512(const uint8_t* src, size_t srcStride, uint32_t width,
                               uint32_t rowCount, const uint8_t* blockRow,
                               const SegmentTable* toneBank, uint8_t* dst, size_t dstStride) {
  return mapLumaStrips(src, srcStride, width, rowCount, blockRow, toneBank, dst, dstStride,
                       [](__m512i, __m512i mapped) { return mapped; });
}

// As toneMapLumaRowsAvx512, each row's 64 bytes blended toward their input before the store.
uint32_t toneMapLumaRowsTowardAvx512(const uint8_t* src, size_t srcStride, uint32_t width,
                                     uint32_t rowCount, const uint8_t* blockRow,
                                     const SegmentTable* toneBank, int32_t weight, uint8_t* dst,
                                     size_t dstStride) {
  __m512i w;
  if (!Toward::weightsFor(weight, w)) return 0;
  return mapLumaStrips(
      src, srcStride, width, rowCount, blockRow, toneBank, dst, dstStride,
      [w](__m512i input, __m512i mapped) { return Toward::blend(input, mapped, w); });
}

}  // namespace orvan
