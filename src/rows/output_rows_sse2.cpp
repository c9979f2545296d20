// SSE2 bodies of the output stores: reversals by word and dword
// shuffles, transposes by the interleave rounds of rows/transpose_x86.h (16 x 16 bytes, 8 x 8
// pairs, 4 x 4 pixels).
#include <emmintrin.h>

#include <cstdint>

#include "rows/output_rows.h"
#include "rows/simd.h"
#include "rows/transpose_x86.h"

#if !ORVAN_HAVE_SSE2
#error "output_rows_sse2.cpp needs ORVAN_HAVE_SSE2"
#endif

namespace orvan {

namespace {

inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The eight 16-bit lanes in reverse order.
inline __m128i reverseWords(__m128i v) {
  // The halves are swapped first because the two 16-bit shuffles each work within one half: words
  // 0 1 2 3 4 5 6 7 become 4 5 6 7 0 1 2 3, then 7 6 5 4 3 2 1 0.
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}

}  // namespace

// Reads src forwards and fills dst from its end. With length 40 the steps write dst 24-39 and 8-23
// and 32 is returned, leaving src 32-39 to go into dst 0-7. dst must not overlap src, or early
// stores overwrite bytes still to be read.
uint32_t reverseBytesSse2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const __m128i words = reverseWords(load(src + i));
    // Then the two bytes of every word swapped.
    store(dst + length - 16 - i, _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8)));
  }
  return i;
}

// length counts pairs, so offsets are doubled. The bytes of a pair keep their order, so no byte
// swap follows.
uint32_t reversePairsSse2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8)
    store(dst + 2 * (length - 8 - i), reverseWords(load(src + 2 * i)));
  return i;
}

// length counts 4-byte pixels; the dword shuffle leaves the bytes inside each pixel in place.
uint32_t reversePixelsSse2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    store(dst + 4 * (length - 4 - i),
          _mm_shuffle_epi32(load(src + 4 * i), _MM_SHUFFLE(0, 1, 2, 3)));
  }
  return i;
}

namespace {

template <uint32_t Size>
uint32_t transposeSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                       uint8_t* dst, ptrdiff_t dstStride) {
  constexpr uint32_t K = 16 / Size;
  uint32_t c = 0;
  // Source columns c to c + K - 1 become the K rows of dst that start at row c.
  for (; c + K <= length; c += K)
    transposeColumnsSse2<Size>(src + c * Size, srcStride, 0, rows, dst + row(c, dstStride),
                               dstStride);
  // Fewer than K columns are left: 20 pairs take two steps of 8 and return 16.
  return c;
}

}  // namespace

uint32_t transposeBytesSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                            uint8_t* dst, ptrdiff_t dstStride) {
  return transposeSse2<1>(src, srcStride, rows, length, dst, dstStride);
}
uint32_t transposePairsSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                            uint8_t* dst, ptrdiff_t dstStride) {
  return transposeSse2<2>(src, srcStride, rows, length, dst, dstStride);
}
uint32_t transposePixelsSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                             uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  return transposeSse2<4>(src, srcStride, rows, length, dst, dstStride);
}

}  // namespace orvan
