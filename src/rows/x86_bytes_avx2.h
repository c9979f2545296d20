// Bytes256: the operations of x86_bytes.h on 256-bit registers, for files built with AVX2.
// Lookups and packs work within each 128-bit lane.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace orvan {
namespace {

// Carries the same member names as Bytes128, so a template such as TowardBlend compiles against
// either; each register holds 32 bytes or 16 words.
struct Bytes256 {
  using V = __m256i;
  // Needs no alignment, but reads a full 32 bytes from p, so all of them must be readable even
  // near a row's end.
  static V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static V splatBytes(char b) { return _mm256_set1_epi8(b); }
  static V splatWords(int16_t w) { return _mm256_set1_epi16(w); }
  static V andBits(V a, V b) { return _mm256_and_si256(a, b); }
  static V orBits(V a, V b) { return _mm256_or_si256(a, b); }
  static V xorBits(V a, V b) { return _mm256_xor_si256(a, b); }
  static V addBytes(V a, V b) { return _mm256_add_epi8(a, b); }
  static V subtractBytes(V a, V b) { return _mm256_sub_epi8(a, b); }
  static V addBytesSaturated(V a, V b) { return _mm256_adds_epi8(a, b); }
  static V averageBytesRoundingUp(V a, V b) { return _mm256_avg_epu8(a, b); }
  static V addWords(V a, V b) { return _mm256_add_epi16(a, b); }
  template <int N>
  static V wordsLeft(V v) {
    return _mm256_slli_epi16(v, N);
  }
  template <int N>
  static V wordsRight(V v) {
    // Shifts in zeros, so a negative word turns positive: 0xFF00 by 4 gives 0x0FF0, where
    // wordsRightSigned gives 0xFFF0.
    return _mm256_srli_epi16(v, N);
  }
  // Each lane indexes its own 16 table bytes, so a 16-entry table must be repeated in both; an
  // index byte with its top bit set yields 0.
  static V lookupBytes(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  static V multiplyAddPairs(V unsignedBytes, V signedBytes) {
    return _mm256_maddubs_epi16(unsignedBytes, signedBytes);
  }
  // (a * b + 16384) >> 15 of signed words.
  static V multiplyHighRounded(V a, V b) { return _mm256_mulhrs_epi16(a, b); }
  // Takes bytes 0..7 and 16..23 of each input, not the first 16; packWordsUnsigned, working by
  // lane too, brings the order back.
  static V interleaveLowBytes(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V interleaveHighBytes(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V packWordsUnsigned(V low, V high) { return _mm256_packus_epi16(low, high); }
  static V interleaveLowWords(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V interleaveHighWords(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V zero() { return _mm256_setzero_si256(); }
  template <int N>
  static V wordsRightSigned(V v) {
    return _mm256_srai_epi16(v, N);
  }
};

}  // namespace
}  // namespace orvan
