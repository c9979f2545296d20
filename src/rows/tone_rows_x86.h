// Helpers of the x86 tone bodies (each includer gets its own copy, compiled with its own
// flags): the table ones need SSSE3, scaleChromaSteps only SSE2. The arithmetic (ToneSteps) is
// written once for both register widths (rows/x86_bytes.h); on 256 bits vpshufb looks up within
// each 128-bit lane.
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

// The 128-bit steps of the table kernels from byte i on: 16 bytes at a time, then one 8-byte
// step; they are the SSSE3 bodies and the tails of the AVX2 ones (inline: a call per row cost
// the AVX2 bodies 1 to 3 ns on short rows). Each returns where the scalar code resumes.
static inline uint32_t mapSegmentSteps(const uint8_t* src, uint32_t length,
                                       const TableHalves& biased, uint8_t* dst, uint32_t i) {
  for (; i + 16 <= length; i += 16) {
    Bytes128::store(dst + i, Narrow::mapSegments(Bytes128::load(src + i), biased));
  }
  if (i + 8 <= length) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), Narrow::mapSegments(v, biased));
    i += 8;
  }
  return i;
}

static inline uint32_t toneMapLumaSteps(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                                        const SegmentTable* toneBank, uint8_t* dst, uint32_t x) {
  for (; x + 16 <= width; x += 16) {
    const uint8_t* blocks = blockRow + (x >> 3);
    Bytes128::store(dst + x, toneMapTwoBlocks(Bytes128::load(src + x), toneBank[blocks[0]],
                                              toneBank[blocks[1]]));
  }
  if (x + 8 <= width) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                     toneMapOneBlock(v, toneBank[blockRow[x >> 3]]));
    x += 8;
  }
  return x;
}

// The 128-bit steps of scaleChromaRow from byte j on, SSE2 only: the SSE2 body and the tail of
// the AVX2 one. Each 8-byte block becomes 8 words 256 * d, d = src ^ 0x80 as int8, so one
// block is one register and its gain one broadcast word:
//   pmulhw(256 * d, 256 * gain) = d * gain exactly (|d * gain| <= 16384),
//   then (p + 16) >> 5, and packsswb saturates to -128..127.
static inline __m128i scaleWords(__m128i distance256, uint8_t gain) {
  const __m128i gain256 = _mm_set1_epi16(static_cast<int16_t>(static_cast<int8_t>(gain) * 256));
  const __m128i product = _mm_mulhi_epi16(distance256, gain256);
  return _mm_srai_epi16(_mm_add_epi16(product, _mm_set1_epi16(16)), 5);
}

static inline uint32_t scaleChromaSteps(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                        uint8_t* dst, uint32_t j) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i zero = _mm_setzero_si128();
  for (; j + 16 <= count; j += 16) {
    const __m128i d = _mm_xor_si128(Bytes128::load(src + j), bias);
    const __m128i low = scaleWords(_mm_unpacklo_epi8(zero, d), gains[j >> 3]);
    const __m128i high = scaleWords(_mm_unpackhi_epi8(zero, d), gains[(j >> 3) + 1]);
    Bytes128::store(dst + j, _mm_xor_si128(_mm_packs_epi16(low, high), bias));
  }
  if (j + 8 <= count) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j));
    const __m128i q = scaleWords(_mm_unpacklo_epi8(zero, _mm_xor_si128(v, bias)), gains[j >> 3]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + j),
                     _mm_xor_si128(_mm_packs_epi16(q, q), bias));
    j += 8;
  }
  return j;
}

}  // namespace
}  // namespace orvan
