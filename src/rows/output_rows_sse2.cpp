// SSE2 bodies of the output stores: the blend in 16-bit lanes, reversals by word and dword
// shuffles, transposes by the unpack ladder (8 x 8 bytes, 4 x 4 pairs, 4 x 4 pixels).
#include <emmintrin.h>

#include <cstdint>

#include "rows/output_rows.h"
#include "rows/simd.h"

#if !ORVAN_HAVE_SSE2
#error "output_rows_sse2.cpp needs ORVAN_HAVE_SSE2"
#endif

namespace orvan {

namespace {

// (weight * d + 16384) >> 15 for 16-bit d in -255..255: mulhi of 4d and weight is
// floor(weight * d / 16384), and (that + 1) >> 1 is the rounded quotient by 32768.
inline __m128i blendLanes(__m128i base, __m128i target, __m128i weight) {
  const __m128i distance = _mm_sub_epi16(target, base);
  const __m128i quarter = _mm_mulhi_epi16(_mm_slli_epi16(distance, 2), weight);
  const __m128i step = _mm_srai_epi16(_mm_add_epi16(quarter, _mm_set1_epi16(1)), 1);
  return _mm_add_epi16(base, step);
}

inline __m128i loadLow(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void storeLow(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The eight 16-bit lanes in reverse order.
inline __m128i reverseWords(__m128i v) {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}

}  // namespace

uint32_t blendTowardRowSse2(const uint8_t* base, const uint8_t* target, uint32_t length,
                            int32_t weight, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128(), w = _mm_set1_epi16(static_cast<int16_t>(weight));
  uint32_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const __m128i b = load(base + i), t = load(target + i);
    const __m128i low = blendLanes(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(t, zero), w);
    const __m128i high = blendLanes(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(t, zero), w);
    store(dst + i, _mm_packus_epi16(low, high));
  }
  return i;
}

uint32_t reverseBytesSse2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const __m128i words = reverseWords(load(src + i));
    // Then the two bytes of every word swapped.
    store(dst + length - 16 - i, _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8)));
  }
  return i;
}

uint32_t reversePairsSse2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) store(dst + 2 * (length - 8 - i), reverseWords(load(src + 2 * i)));
  return i;
}

uint32_t reversePixelsSse2(const uint8_t* src, uint32_t length, uint8_t* dst) {
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    store(dst + 4 * (length - 4 - i), _mm_shuffle_epi32(load(src + 4 * i), _MM_SHUFFLE(0, 1, 2, 3)));
  }
  return i;
}

uint32_t transposeBytesSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                            uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  if (rows % 8 != 0) return 0;
  uint32_t c = 0;
  for (; c + 8 <= length; c += 8) {
    for (uint32_t r = 0; r < rows; r += 8) {
      const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcStride + c;
      __m128i row[8];
      for (int k = 0; k < 8; ++k) row[k] = loadLow(in + k * srcStride);
      // Bytes of row pairs, then words of row quads, then dwords: columns of eight rows.
      const __m128i a0 = _mm_unpacklo_epi8(row[0], row[1]), a1 = _mm_unpacklo_epi8(row[2], row[3]);
      const __m128i a2 = _mm_unpacklo_epi8(row[4], row[5]), a3 = _mm_unpacklo_epi8(row[6], row[7]);
      const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
      const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
      const __m128i columns[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2),
                                  _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3)};
      uint8_t* out = dst + static_cast<ptrdiff_t>(c) * dstStride + r;
      for (int k = 0; k < 4; ++k) {
        storeLow(out + (2 * k) * dstStride, columns[k]);
        storeLow(out + (2 * k + 1) * dstStride, _mm_unpackhi_epi64(columns[k], columns[k]));
      }
    }
  }
  return c;
}

uint32_t transposePairsSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                            uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  if (rows % 4 != 0) return 0;
  uint32_t c = 0;
  for (; c + 4 <= length; c += 4) {
    for (uint32_t r = 0; r < rows; r += 4) {
      const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcStride + 2 * c;
      const __m128i a0 = _mm_unpacklo_epi16(loadLow(in), loadLow(in + srcStride));
      const __m128i a1 = _mm_unpacklo_epi16(loadLow(in + 2 * srcStride), loadLow(in + 3 * srcStride));
      const __m128i low = _mm_unpacklo_epi32(a0, a1), high = _mm_unpackhi_epi32(a0, a1);
      uint8_t* out = dst + static_cast<ptrdiff_t>(c) * dstStride + 2 * r;
      storeLow(out, low);
      storeLow(out + dstStride, _mm_unpackhi_epi64(low, low));
      storeLow(out + 2 * dstStride, high);
      storeLow(out + 3 * dstStride, _mm_unpackhi_epi64(high, high));
    }
  }
  return c;
}

uint32_t transposePixelsSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                             uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  if (rows % 4 != 0) return 0;
  uint32_t c = 0;
  for (; c + 4 <= length; c += 4) {
    for (uint32_t r = 0; r < rows; r += 4) {
      const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcStride + 4 * c;
      const __m128i r0 = load(in), r1 = load(in + srcStride);
      const __m128i r2 = load(in + 2 * srcStride), r3 = load(in + 3 * srcStride);
      const __m128i a0 = _mm_unpacklo_epi32(r0, r1), a1 = _mm_unpacklo_epi32(r2, r3);
      const __m128i a2 = _mm_unpackhi_epi32(r0, r1), a3 = _mm_unpackhi_epi32(r2, r3);
      uint8_t* out = dst + static_cast<ptrdiff_t>(c) * dstStride + 4 * r;
      store(out, _mm_unpacklo_epi64(a0, a1));
      store(out + dstStride, _mm_unpackhi_epi64(a0, a1));
      store(out + 2 * dstStride, _mm_unpacklo_epi64(a2, a3));
      store(out + 3 * dstStride, _mm_unpackhi_epi64(a2, a3));
    }
  }
  return c;
}

}  // namespace orvan
