// The transpose of the x86 output bodies, written once for every element size (1, 2 or 4
// bytes) and both register widths (each includer gets its own copy, built with its own flags).
//
// A block is K = 16 / Size rows of K elements, one 16-byte row a register. log2 K rounds each
// interleave register i with register i + K / 2 element by element (low halves into 2i, high
// halves into 2i + 1); every round moves one bit of the row number into the element's place in
// its register and one bit of its column into the register's number, so after the last round
// register k holds column k, rows 0..K-1 in order. On 256 bits the unpacks work per 128-bit
// lane, so a register holds rows r and r + K of the strip, and the block is 2K rows: each
// column leaves as one 32-byte store.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvan {
namespace {

// Byte offset of row i, rows stride bytes apart (negative: running up).
inline ptrdiff_t row(uint32_t i, ptrdiff_t stride) { return static_cast<ptrdiff_t>(i) * stride; }

struct Lanes128 {
  using V = __m128i;
  template <uint32_t Size>
  static V interleaveLow(V a, V b) {
    if constexpr (Size == 1) return _mm_unpacklo_epi8(a, b);
    if constexpr (Size == 2) return _mm_unpacklo_epi16(a, b);
    if constexpr (Size == 4) return _mm_unpacklo_epi32(a, b);
  }
  template <uint32_t Size>
  static V interleaveHigh(V a, V b) {
    if constexpr (Size == 1) return _mm_unpackhi_epi8(a, b);
    if constexpr (Size == 2) return _mm_unpackhi_epi16(a, b);
    if constexpr (Size == 4) return _mm_unpackhi_epi32(a, b);
  }
};

// Columns out of rows, in place: v[k] holds row k on entry, column k on return.
template <class Lanes, uint32_t Size>
inline void interleaveRounds(typename Lanes::V (&v)[16 / Size]) {
  constexpr int K = 16 / Size;
#pragma GCC unroll 4
  for (int round = 1; round < K; round *= 2) {
    typename Lanes::V next[K];
#pragma GCC unroll 8
    for (int i = 0; i < K / 2; ++i) {
      next[2 * i] = Lanes::template interleaveLow<Size>(v[i], v[i + K / 2]);
      next[2 * i + 1] = Lanes::template interleaveHigh<Size>(v[i], v[i + K / 2]);
    }
#pragma GCC unroll 16
    for (int i = 0; i < K; ++i) v[i] = next[i];
  }
}

// Rows [r, rows) of K columns, from in (the strip at the block's first column) to out (the
// output row of that column, at row 0): whole blocks of K rows, then a half block of K / 2 rows
// (the other half zero, only 8 bytes of each column stored), then the last rows element by
// element.
template <uint32_t Size>
inline void transposeColumnsSse2(const uint8_t* in, ptrdiff_t srcStride, uint32_t r, uint32_t rows,
                                 uint8_t* out, ptrdiff_t dstStride) {
  constexpr uint32_t K = 16 / Size;
  using V = __m128i;
  for (; r + K <= rows; r += K) {
    V v[K];
#pragma GCC unroll 16
    for (uint32_t k = 0; k < K; ++k)
      v[k] = _mm_loadu_si128(reinterpret_cast<const V*>(in + row(r + k, srcStride)));
    interleaveRounds<Lanes128, Size>(v);
#pragma GCC unroll 16
    for (uint32_t k = 0; k < K; ++k)
      _mm_storeu_si128(reinterpret_cast<V*>(out + row(k, dstStride) + r * Size), v[k]);
  }
  if (r + K / 2 <= rows) {
    V v[K];
#pragma GCC unroll 16
    for (uint32_t k = 0; k < K; ++k) {
      v[k] = k < K / 2 ? _mm_loadu_si128(reinterpret_cast<const V*>(in + row(r + k, srcStride)))
                       : _mm_setzero_si128();
    }
    interleaveRounds<Lanes128, Size>(v);
#pragma GCC unroll 16
    for (uint32_t k = 0; k < K; ++k)
      _mm_storel_epi64(reinterpret_cast<V*>(out + row(k, dstStride) + r * Size), v[k]);
    r += K / 2;
  }
  for (; r < rows; ++r) {
    for (uint32_t k = 0; k < K; ++k)
      std::memcpy(out + row(k, dstStride) + r * Size, in + row(r, srcStride) + k * Size, Size);
  }
}

}  // namespace
}  // namespace orvan
