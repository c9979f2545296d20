// The AVX-512 bodies of the byte and pair transposes: the interleave rounds of
// rows/transpose_x86.h on 512 bits, whose unpacks work per 128-bit lane, so a register holds
// rows r, r + K, r + 2K and r + 3K of the strip and a block is 4K rows (64 rows of 16 bytes, 32
// of 8 pairs): each column leaves as one 64-byte store, and the 32 registers hold a block
// without spilling. Rows left over go through the AVX2 body. (Pixels keep the AVX2 body: 16-row
// blocks of them measured slower in the RGBA tiles.)
#include <immintrin.h>

#include <cstdint>

#include "rows/output_rows.h"
#include "rows/simd.h"
#include "rows/transpose_x86.h"

#if !ORVAN_HAVE_AVX512
#error "output_rows_avx512.cpp needs ORVAN_HAVE_AVX512"
#endif

// GCC 12 reports the unset source of the unmasked 512-bit unpacks and inserts, which its own
// headers leave undefined on purpose, as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace orvan {

namespace {

struct Lanes512 {
  using V = __m512i;
  template <uint32_t Size>
  static V interleaveLow(V a, V b) {
    if constexpr (Size == 1) return _mm512_unpacklo_epi8(a, b);
    if constexpr (Size == 2) return _mm512_unpacklo_epi16(a, b);
    if constexpr (Size == 4) return _mm512_unpacklo_epi32(a, b);
  }
  template <uint32_t Size>
  static V interleaveHigh(V a, V b) {
    if constexpr (Size == 1) return _mm512_unpackhi_epi8(a, b);
    if constexpr (Size == 2) return _mm512_unpackhi_epi16(a, b);
    if constexpr (Size == 4) return _mm512_unpackhi_epi32(a, b);
  }
};

inline __m128i load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

using Avx2Body = uint32_t (*)(const uint8_t*, ptrdiff_t, uint32_t, uint32_t, uint8_t*, ptrdiff_t);

template <uint32_t Size>
uint32_t transposeAvx512(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                         uint8_t* dst, ptrdiff_t dstStride, Avx2Body rest) {
  constexpr uint32_t K = 16 / Size;
  const uint32_t blockRows = rows - rows % (4 * K);
  uint32_t c = 0;
  for (; c + K <= length; c += K) {
    const uint8_t* in = src + c * Size;
    uint8_t* out = dst + row(c, dstStride);
    for (uint32_t r = 0; r < blockRows; r += 4 * K) {
      const uint8_t* quarter[4];
      for (uint32_t q = 0; q < 4; ++q) quarter[q] = in + row(r + q * K, srcStride);
      uint8_t* columns = out + r * Size;
      __m512i v[K];
#pragma GCC unroll 16
      for (ptrdiff_t k = 0; k < K; ++k) {
        const ptrdiff_t offset = k * srcStride;
        const __m256i low = _mm256_inserti128_si256(
            _mm256_castsi128_si256(load128(quarter[0] + offset)), load128(quarter[1] + offset), 1);
        const __m256i high = _mm256_inserti128_si256(
            _mm256_castsi128_si256(load128(quarter[2] + offset)), load128(quarter[3] + offset), 1);
        v[k] = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
      }
      interleaveRounds<Lanes512, Size>(v);
#pragma GCC unroll 16
      for (ptrdiff_t k = 0; k < K; ++k) _mm512_storeu_si512(columns + k * dstStride, v[k]);
    }
  }
  if (blockRows < rows) {
    rest(src + row(blockRows, srcStride), srcStride, rows - blockRows, length,
         dst + blockRows * Size, dstStride);
  }
  return c;
}

}  // namespace

uint32_t transposeBytesAvx512(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                              uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  return transposeAvx512<1>(src, srcStride, rows, length, dst, dstStride, transposeBytesAvx2);
}
uint32_t transposePairsAvx512(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                              uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  return transposeAvx512<2>(src, srcStride, rows, length, dst, dstStride, transposePairsAvx2);
}

}  // namespace orvan
