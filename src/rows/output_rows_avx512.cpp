// AVX-512 (BW) body of the blend: 64 bytes a step, even and odd bytes in the two halves of
// 16-bit lanes (masks and shifts, no lane fix-up), vpmulhrsw being (a * b + 16384) >> 15 exactly.
// Kept for speed: the RGBA front end blends four bytes a pixel; on a Zen 5 EPYC guest a 1920-pixel
// RGBA row took 125 ns here against 267 ns with the AVX2 body (BM_blendTowardRow).
//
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

uint32_t blendTowardRowAvx512(const uint8_t* base, const uint8_t* target, uint32_t length,
                              int32_t weight, uint8_t* dst) {
  const __m512i w = _mm512_set1_epi16(static_cast<int16_t>(weight));
  const __m512i low = _mm512_set1_epi16(0x00FF);
  uint32_t i = 0;
  for (; i + 64 <= length; i += 64) {
    const __m512i b = _mm512_loadu_si512(base + i), t = _mm512_loadu_si512(target + i);
    const __m512i bEven = _mm512_and_si512(b, low), bOdd = _mm512_srli_epi16(b, 8);
    const __m512i tEven = _mm512_and_si512(t, low), tOdd = _mm512_srli_epi16(t, 8);
    const __m512i even =
        _mm512_add_epi16(bEven, _mm512_mulhrs_epi16(_mm512_sub_epi16(tEven, bEven), w));
    const __m512i odd =
        _mm512_add_epi16(bOdd, _mm512_mulhrs_epi16(_mm512_sub_epi16(tOdd, bOdd), w));
    // Each sum lies between base and target, so in 0..255: the odd one moves up a byte.
    _mm512_storeu_si512(dst + i, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)));
  }
  return i;
}

uint32_t transposeBytesAvx512(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                              uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  return transposeAvx512<1>(src, srcStride, rows, length, dst, dstStride, transposeBytesAvx2);
}
uint32_t transposePairsAvx512(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                              uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  return transposeAvx512<2>(src, srcStride, rows, length, dst, dstStride, transposePairsAvx2);
}

}  // namespace orvan
