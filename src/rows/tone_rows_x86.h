// 128-bit helpers of the x86 tone bodies, for files built with SSSE3 or later (each includer
// gets its own copy, compiled with its own flags).
//
// A 32-entry byte lookup is two pshufb on the 16-entry halves of the table. pshufb reads the
// low 4 bits of an index and yields 0 when bit 7 is set, so with k = v >> 3 (0..31):
//   k + 0x70 has bit 7 set exactly when k >= 16: it selects in the low half,
//   k + 0xF0 (that is k - 16) has bit 7 set exactly when k < 16: it selects in the high half,
//   k + 0x80 always has bit 7 set: bytes of a block that uses another table,
// and the two (or four, for two tables) results are ORed together.
//
// The sum base + ((slope * f + 4) >> 3) is formed in bytes: pmaddubsw multiplies 32 * f (an
// unsigned byte, at most 224) by the signed slope, once for the even bytes and once for the
// odd bytes (the other byte of each pair is 0). The high byte of 32 * slope * f + 128 is
// ((slope * f + 4) >> 3) modulo 256; it lands in the low byte (even) or high byte (odd) of its
// word, and one byte add gives the wrapped sum. The saturated sum adds with signed saturation
// after biasing the base by 0x80.
#pragma once

#include <tmmintrin.h>

#include <cstdint>

#include "rows/segment_table.h"

namespace orvan {
namespace {

// One table's halves: bases 0..15, 16..31, slopes 0..15, 16..31.
struct TableHalves {
  __m128i baseLow, baseHigh, slopeLow, slopeHigh;
};

static inline TableHalves loadHalves(const SegmentTable& table) {
  const __m128i* bytes = reinterpret_cast<const __m128i*>(&table);
  return {_mm_loadu_si128(bytes), _mm_loadu_si128(bytes + 1), _mm_loadu_si128(bytes + 2),
          _mm_loadu_si128(bytes + 3)};
}

// Index offsets: the table serves all 16 bytes, or only bytes 0..7, or only bytes 8..15.
static inline __m128i offsetsAll(bool high) { return _mm_set1_epi8(high ? -0x10 : 0x70); }
static inline __m128i offsetsFirst(bool high) {
  return _mm_set_epi64x(static_cast<int64_t>(0x8080808080808080u),
                        high ? static_cast<int64_t>(0xF0F0F0F0F0F0F0F0u) : 0x7070707070707070);
}
static inline __m128i offsetsSecond(bool high) {
  return _mm_set_epi64x(high ? static_cast<int64_t>(0xF0F0F0F0F0F0F0F0u) : 0x7070707070707070,
                        static_cast<int64_t>(0x8080808080808080u));
}

// k = v >> 3 for every byte.
static inline __m128i segmentIndex(__m128i v) {
  return _mm_and_si128(_mm_srli_epi16(v, 3), _mm_set1_epi8(0x1F));
}

// (slope * f + 4) >> 3 modulo 256 for every byte, f = v & 7.
static inline __m128i roundedRise(__m128i v, __m128i slope) {
  const __m128i f32 = _mm_slli_epi16(v, 5);  // bits 5..7 of each byte hold f
  const __m128i even = _mm_and_si128(f32, _mm_set1_epi16(0x00E0));
  const __m128i odd = _mm_and_si128(f32, _mm_set1_epi16(static_cast<int16_t>(0xE000)));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i evenRise = _mm_add_epi16(_mm_maddubs_epi16(even, slope), half);
  const __m128i oddRise = _mm_add_epi16(_mm_maddubs_epi16(odd, slope), half);
  return _mm_or_si128(_mm_srli_epi16(evenRise, 8),
                      _mm_and_si128(oddRise, _mm_set1_epi16(static_cast<int16_t>(0xFF00))));
}

// Low 8 bits of base + rise.
static inline __m128i wrappedSum(__m128i v, __m128i base, __m128i slope) {
  return _mm_add_epi8(base, roundedRise(v, slope));
}

// base + rise clamped to 0..255; biasedBase is base ^ 0x80.
static inline __m128i saturatedSum(__m128i v, __m128i biasedBase, __m128i slope) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  return _mm_xor_si128(_mm_adds_epi8(biasedBase, roundedRise(v, slope)), bias);
}

// Bases and slopes of one table for the bytes its offsets select (0 elsewhere).
static inline void lookupHalves(const TableHalves& table, __m128i k, __m128i lowOffsets,
                                __m128i highOffsets, __m128i& base, __m128i& slope) {
  const __m128i low = _mm_add_epi8(k, lowOffsets), high = _mm_add_epi8(k, highOffsets);
  base = _mm_or_si128(_mm_shuffle_epi8(table.baseLow, low), _mm_shuffle_epi8(table.baseHigh, high));
  slope =
      _mm_or_si128(_mm_shuffle_epi8(table.slopeLow, low), _mm_shuffle_epi8(table.slopeHigh, high));
}

// 16 pixels: bytes 0..7 through table first, bytes 8..15 through table second.
static inline __m128i toneMapTwoBlocks(__m128i v, const SegmentTable& first,
                                       const SegmentTable& second) {
  const __m128i k = segmentIndex(v);
  __m128i base, slope, secondBase, secondSlope;
  lookupHalves(loadHalves(first), k, offsetsFirst(false), offsetsFirst(true), base, slope);
  lookupHalves(loadHalves(second), k, offsetsSecond(false), offsetsSecond(true), secondBase,
               secondSlope);
  return wrappedSum(v, _mm_or_si128(base, secondBase), _mm_or_si128(slope, secondSlope));
}

// 8 pixels (the low half of v) through one table.
static inline __m128i toneMapOneBlock(__m128i v, const SegmentTable& table) {
  __m128i base, slope;
  lookupHalves(loadHalves(table), segmentIndex(v), offsetsAll(false), offsetsAll(true), base,
               slope);
  return wrappedSum(v, base, slope);
}

// 16 inputs of one table whose bases are already biased by 0x80.
static inline __m128i mapSegments(__m128i v, const TableHalves& biased) {
  __m128i base, slope;
  lookupHalves(biased, segmentIndex(v), offsetsAll(false), offsetsAll(true), base, slope);
  return saturatedSum(v, base, slope);
}

static inline TableHalves biasedHalves(const SegmentTable& table) {
  TableHalves halves = loadHalves(table);
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  halves.baseLow = _mm_xor_si128(halves.baseLow, bias);
  halves.baseHigh = _mm_xor_si128(halves.baseHigh, bias);
  return halves;
}

}  // namespace
}  // namespace orvan
