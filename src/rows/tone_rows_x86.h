// Helpers of the x86 tone bodies, for files built with SSSE3 or later (each includer gets its
// own copy, compiled with its own flags). The arithmetic (ToneSteps) is written once for both
// register widths (rows/x86_bytes.h); on 256 bits vpshufb looks up within each 128-bit lane.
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
#include "rows/x86_bytes.h"

namespace orvan {
namespace {

// The steps of the tone arithmetic on registers of one width.
template <class Bytes>
struct ToneSteps {
  using V = typename Bytes::V;

  // One table's halves: bases 0..15, 16..31, slopes 0..15, 16..31 (per 128-bit lane).
  struct Halves {
    V baseLow, baseHigh, slopeLow, slopeHigh;
  };

  // k = v >> 3 for every byte.
  static V segmentIndex(V v) {
    return Bytes::andBits(Bytes::template wordsRight<3>(v), Bytes::splatBytes(0x1F));
  }

  // (slope * f + 4) >> 3 modulo 256 for every byte, f = v & 7.
  static V roundedRise(V v, V slope) {
    const V f32 = Bytes::template wordsLeft<5>(v);  // bits 5..7 of each byte hold f
    const V even = Bytes::andBits(f32, Bytes::splatWords(0x00E0));
    const V odd = Bytes::andBits(f32, Bytes::splatWords(static_cast<int16_t>(0xE000)));
    const V half = Bytes::splatWords(128);
    const V evenRise = Bytes::addWords(Bytes::multiplyAddPairs(even, slope), half);
    const V oddRise = Bytes::addWords(Bytes::multiplyAddPairs(odd, slope), half);
    return Bytes::orBits(Bytes::template wordsRight<8>(evenRise),
                         Bytes::andBits(oddRise, Bytes::splatWords(static_cast<int16_t>(0xFF00))));
  }

  // Low 8 bits of base + rise.
  static V wrappedSum(V v, V base, V slope) { return Bytes::addBytes(base, roundedRise(v, slope)); }

  // base + rise clamped to 0..255; biasedBase is base ^ 0x80.
  static V saturatedSum(V v, V biasedBase, V slope) {
    const V bias = Bytes::splatBytes(static_cast<char>(0x80));
    return Bytes::xorBits(Bytes::addBytesSaturated(biasedBase, roundedRise(v, slope)), bias);
  }

  // Bases and slopes of one table for the bytes its offsets select (0 elsewhere).
  static void lookupHalves(const Halves& table, V k, V lowOffsets, V highOffsets, V& base,
                           V& slope) {
    const V low = Bytes::addBytes(k, lowOffsets), high = Bytes::addBytes(k, highOffsets);
    base = Bytes::orBits(Bytes::lookupBytes(table.baseLow, low),
                         Bytes::lookupBytes(table.baseHigh, high));
    slope = Bytes::orBits(Bytes::lookupBytes(table.slopeLow, low),
                          Bytes::lookupBytes(table.slopeHigh, high));
  }

  // Every byte through one table whose bases are already biased by 0x80.
  static V mapSegments(V v, const Halves& biased) {
    V base, slope;
    lookupHalves(biased, segmentIndex(v), Bytes::splatBytes(0x70), Bytes::splatBytes(-0x10), base,
                 slope);
    return saturatedSum(v, base, slope);
  }
};

using Narrow = ToneSteps<Bytes128>;
using TableHalves = Narrow::Halves;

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

// 16 pixels: bytes 0..7 through table first, bytes 8..15 through table second.
static inline __m128i toneMapTwoBlocks(__m128i v, const SegmentTable& first,
                                       const SegmentTable& second) {
  const __m128i k = Narrow::segmentIndex(v);
  __m128i base, slope, secondBase, secondSlope;
  Narrow::lookupHalves(loadHalves(first), k, offsetsFirst(false), offsetsFirst(true), base, slope);
  Narrow::lookupHalves(loadHalves(second), k, offsetsSecond(false), offsetsSecond(true), secondBase,
                       secondSlope);
  return Narrow::wrappedSum(v, _mm_or_si128(base, secondBase), _mm_or_si128(slope, secondSlope));
}

// 8 pixels (the low half of v) through one table.
static inline __m128i toneMapOneBlock(__m128i v, const SegmentTable& table) {
  __m128i base, slope;
  Narrow::lookupHalves(loadHalves(table), Narrow::segmentIndex(v), offsetsAll(false),
                       offsetsAll(true), base, slope);
  return Narrow::wrappedSum(v, base, slope);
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
