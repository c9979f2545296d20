// AVX2 bodies of the output stores. The reversals: elements reversed within each 128-bit lane by
// one byte shuffle, then the lanes swapped. The transposes: the interleave rounds of
// rows/transpose_x86.h on 256 bits, blocks of 32 rows of 16 bytes, 16 rows of 8 pairs or 8 rows
// of 4 pixels, each column leaving as one 32-byte store; rows left over go through the 128-bit
// blocks.
#include <immintrin.h>

#include <cstdint>

#include "rows/output_rows.h"
#include "rows/simd.h"
#include "rows/transpose_x86.h"

#if !ORVAN_HAVE_AVX2
#error "output_rows_avx2.cpp needs ORVAN_HAVE_AVX2"
#endif

namespace orvan {

namespace {

// The 256-bit operations handed to interleaveRounds. These unpacks never cross a 128-bit lane, so
// two square blocks, one per lane, are transposed side by side.
struct Lanes256 {
  using V = __m256i;
  template <uint32_t Size>
  static V interleaveLow(V a, V b) {
    if constexpr (Size == 1) return _mm256_unpacklo_epi8(a, b);
    if constexpr (Size == 2) return _mm256_unpacklo_epi16(a, b);
    if constexpr (Size == 4) return _mm256_unpacklo_epi32(a, b);
  }
  template <uint32_t Size>
  static V interleaveHigh(V a, V b) {
    if constexpr (Size == 1) return _mm256_unpackhi_epi8(a, b);
    if constexpr (Size == 2) return _mm256_unpackhi_epi16(a, b);
    if constexpr (Size == 4) return _mm256_unpackhi_epi32(a, b);
  }
};

inline __m128i load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <uint32_t Size>
uint32_t transposeAvx2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                       uint8_t* dst, ptrdiff_t dstStride) {
  // K is both the elements in 16 bytes and the rows of one lane's square block.
  constexpr uint32_t K = 16 / Size;
  uint32_t c = 0;
  for (; c + K <= length; c += K) {
    const uint8_t* in = src + c * Size;
    uint8_t* out = dst + row(c, dstStride);
    uint32_t r = 0;
    // A block takes 2K rows. With pairs (K = 8) and 20 rows, one block covers rows 0..15 and the
    // 128-bit code below gets rows 16..19.
    for (; r + 2 * K <= rows; r += 2 * K) {
      const uint8_t* top = in + row(r, srcStride);
      const uint8_t* bottom = in + row(r + K, srcStride);
      uint8_t* columns = out + r * Size;
      __m256i v[K];
#pragma GCC unroll 16
      for (ptrdiff_t k = 0; k < K; ++k) {
        // Row r + k goes in the low lane and row r + K + k in the high lane. After the in-lane
        // rounds v[k] is column k with rows r..r + K - 1 low and the next K rows high, so one
        // store writes 2K consecutive elements of output row c + k.
        v[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(load128(top + k * srcStride)),
                                       load128(bottom + k * srcStride), 1);
      }
      interleaveRounds<Lanes256, Size>(v);
#pragma GCC unroll 16
      for (ptrdiff_t k = 0; k < K; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + k * dstStride), v[k]);
    }
    // Takes the output row base rather than columns, since r itself tells where the remaining rows
    // start.
    transposeColumnsSse2<Size>(in, srcStride, r, rows, out, dstStride);
  }
  return c;
}

// Byte indices that reverse the elements of Size bytes within a 128-bit lane.
template <uint32_t Size>
__m256i laneReversal() {
  if constexpr (Size == 1) {
    const __m128i lane = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_broadcastsi128_si256(lane);
  }
  // The two bytes of a pair keep their order: indices 14, 15 bring the last pair to the front with
  // V still before U.
  if constexpr (Size == 2) {
    const __m128i lane = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    return _mm256_broadcastsi128_si256(lane);
  }
  if constexpr (Size == 4) {
    const __m128i lane = _mm_setr_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    return _mm256_broadcastsi128_si256(lane);
  }
}

// Reads forwards and writes backwards from the end of dst. For 70 bytes the steps fill 38..69,
// then 6..37, and the return value 64 leaves the last six source bytes for dst 5..0. A row shorter
// than one step returns 0 with nothing written.
template <uint32_t Size>
uint32_t reverseAvx2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  constexpr uint32_t kStep = 32 / Size;
  const __m256i reversal = laneReversal<Size>();
  uint32_t i = 0;
  for (; i + kStep <= length; i += kStep) {
    const __m256i v = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + Size * i)), reversal);
    // The byte shuffle cannot move data between lanes, so this permute swaps the two 128-bit
    // halves to complete the reversal.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + Size * (length - kStep - i)),
                        _mm256_permute4x64_epi64(v, _MM_SHUFFLE(1, 0, 3, 2)));
  }
  return i;
}

}  // namespace

uint32_t reverseBytesAvx2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  return reverseAvx2<1>(src, length, dst);
}
uint32_t reversePairsAvx2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  return reverseAvx2<2>(src, length, dst);
}
uint32_t reversePixelsAvx2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  return reverseAvx2<4>(src, length, dst);
}

// The return value is length rounded down to a multiple of K, whatever the number of rows; even a
// strip too short for a 256-bit block has those columns finished by the 128-bit code.
uint32_t transposeBytesAvx2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                            uint8_t* dst, ptrdiff_t dstStride) {
  return transposeAvx2<1>(src, srcStride, rows, length, dst, dstStride);
}
uint32_t transposePairsAvx2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                            uint8_t* dst, ptrdiff_t dstStride) {
  return transposeAvx2<2>(src, srcStride, rows, length, dst, dstStride);
}
uint32_t transposePixelsAvx2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                             uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  return transposeAvx2<4>(src, srcStride, rows, length, dst, dstStride);
}

}  // namespace orvan
