// The byte and word operations of 128-bit x86 registers as one table, Bytes128, so that
// arithmetic written once as a template over the table serves the 128-bit bodies and, with
// Bytes256 (x86_bytes_avx2.h), the AVX2 ones. The SSE2 operations are x86-64's baseline;
// lookupBytes, multiplyAddPairs and multiplyHighRounded are SSSE3 and may only be called from
// files built with it.
#pragma once

#include <tmmintrin.h>

#include <cstdint>

namespace orvan {
namespace {

struct Bytes128 {
  using V = __m128i;
  static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  static V splatBytes(char b) { return _mm_set1_epi8(b); }
  static V splatWords(int16_t w) { return _mm_set1_epi16(w); }
  static V andBits(V a, V b) { return _mm_and_si128(a, b); }
  static V orBits(V a, V b) { return _mm_or_si128(a, b); }
  static V xorBits(V a, V b) { return _mm_xor_si128(a, b); }
  static V addBytes(V a, V b) { return _mm_add_epi8(a, b); }
  static V subtractBytes(V a, V b) { return _mm_sub_epi8(a, b); }
  static V addBytesSaturated(V a, V b) { return _mm_adds_epi8(a, b); }
  static V averageBytesRoundingUp(V a, V b) { return _mm_avg_epu8(a, b); }
  static V addWords(V a, V b) { return _mm_add_epi16(a, b); }
  template <int N>
  static V wordsLeft(V v) {
    return _mm_slli_epi16(v, N);
  }
  template <int N>
  static V wordsRight(V v) {
    return _mm_srli_epi16(v, N);
  }
  static V lookupBytes(V table, V index) { return _mm_shuffle_epi8(table, index); }
  static V multiplyAddPairs(V unsignedBytes, V signedBytes) {
    return _mm_maddubs_epi16(unsignedBytes, signedBytes);
  }
  // (a * b + 16384) >> 15 of signed words.
  static V multiplyHighRounded(V a, V b) { return _mm_mulhrs_epi16(a, b); }
  static V interleaveLowBytes(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V interleaveHighBytes(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V packWordsUnsigned(V low, V high) { return _mm_packus_epi16(low, high); }
  static V interleaveLowWords(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V interleaveHighWords(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V zero() { return _mm_setzero_si128(); }
  template <int N>
  static V wordsRightSigned(V v) {
    return _mm_srai_epi16(v, N);
  }
};

}  // namespace
}  // namespace orvan
