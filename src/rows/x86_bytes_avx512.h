// Bytes512: the operations of x86_bytes.h on 512-bit registers, for files built with AVX-512
// (BW). lookupBytes and packs work within each 128-bit lane, as on 256 bits.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace orvan {
namespace {

// Gives code templated over the table 64 bytes or 32 words per register, under the member names of
// Bytes128.
struct Bytes512 {
  using V = __m512i;
  static V load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
  static V splatBytes(char b) { return _mm512_set1_epi8(b); }
  static V splatWords(int16_t w) { return _mm512_set1_epi16(w); }
  static V andBits(V a, V b) { return _mm512_and_si512(a, b); }
  static V orBits(V a, V b) { return _mm512_or_si512(a, b); }
  static V xorBits(V a, V b) { return _mm512_xor_si512(a, b); }
  static V addBytes(V a, V b) { return _mm512_add_epi8(a, b); }
  static V subtractBytes(V a, V b) { return _mm512_sub_epi8(a, b); }
  // Saturates as signed bytes: 100 + 100 gives 127, where addBytes wraps to -56.
  static V addBytesSaturated(V a, V b) { return _mm512_adds_epi8(a, b); }
  static V averageBytesRoundingUp(V a, V b) { return _mm512_avg_epu8(a, b); }
  static V addWords(V a, V b) { return _mm512_add_epi16(a, b); }
  template <int N>
  static V wordsLeft(V v) {
    // Bits leaving a word's low byte enter its high byte, so shifting separate bytes this way
    // needs a mask: 0x00FF by 4 gives 0x0FF0.
    return _mm512_slli_epi16(v, N);
  }
  template <int N>
  static V wordsRight(V v) {
    return _mm512_srli_epi16(v, N);
  }
  static V lookupBytes(V table, V index) { return _mm512_shuffle_epi8(table, index); }
  static V multiplyAddPairs(V unsignedBytes, V signedBytes) {
    // Pair sums saturate to signed 16 bits. In TowardBlend, t = 200, v = 100 and weight 32 give
    // 200 * 32 + 100 * 96 = 16000, which multiplyHighRounded by 256 turns into 125.
    return _mm512_maddubs_epi16(unsignedBytes, signedBytes);
  }
  // (a * b + 16384) >> 15 of signed words.
  static V multiplyHighRounded(V a, V b) { return _mm512_mulhrs_epi16(a, b); }
  static V interleaveLowBytes(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
  static V interleaveHighBytes(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
  // Reads the words as signed and clamps them to 0..255: 300 becomes 255, -5 becomes 0.
  static V packWordsUnsigned(V low, V high) { return _mm512_packus_epi16(low, high); }
  static V interleaveLowWords(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
  static V interleaveHighWords(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
  static V zero() { return _mm512_setzero_si512(); }
  template <int N>
  static V wordsRightSigned(V v) {
    return _mm512_srai_epi16(v, N);
  }
};

}  // namespace
}  // namespace orvan
