// NEON bodies of the output stores; ARMv7 and AArch64. Reversals by vrev64 and a swap of the
// halves. Transposes: interleave rounds of 16-byte rows
// (16 x 16 bytes, 8 x 8 pairs, 4 x 4 pixels), written once for the three element sizes.
#include "rows/simd.h"

#if !ORVAN_HAVE_NEON
#error "output_rows_neon.cpp is built only with NEON"
#endif

#include <arm_neon.h>

#include <cstring>

#include "rows/output_rows.h"

namespace orvan {

namespace {

// The 16-byte vector with its two halves swapped: after vrev64 a full reversal.
inline uint8x16_t swapHalves(uint8x16_t v) { return vcombine_u8(vget_high_u8(v), vget_low_u8(v)); }

}  // namespace

namespace {

// The elements of Size bytes reversed within each 64-bit half.
template <uint32_t Size>
inline uint8x16_t reverseWithinHalves(uint8x16_t v) {
  if constexpr (Size == 1) return vrev64q_u8(v);
  if constexpr (Size == 2) return vreinterpretq_u8_u16(vrev64q_u16(vreinterpretq_u16_u8(v)));
  if constexpr (Size == 4) return vreinterpretq_u8_u32(vrev64q_u32(vreinterpretq_u32_u8(v)));
}

template <uint32_t Size>
uint32_t reverseNeon(const uint8_t* src, uint32_t length, uint8_t* dst) {
  constexpr uint32_t kStep = 16 / Size;
  uint32_t i = 0;
  for (; i + kStep <= length; i += kStep) {
    vst1q_u8(dst + Size * (length - kStep - i),
             swapHalves(reverseWithinHalves<Size>(vld1q_u8(src + Size * i))));
  }
  return i;
}

}  // namespace

uint32_t reverseBytesNeon(const uint8_t* src, uint32_t length, uint8_t* dst) {
  return reverseNeon<1>(src, length, dst);
}
uint32_t reversePairsNeon(const uint8_t* src, uint32_t length, uint8_t* dst) {
  return reverseNeon<2>(src, length, dst);
}
uint32_t reversePixelsNeon(const uint8_t* src, uint32_t length, uint8_t* dst) {
  return reverseNeon<4>(src, length, dst);
}

namespace {

// Register i interleaved with register i + K / 2, element by element, for Size-byte elements.
template <uint32_t Size>
inline uint8x16x2_t interleave(uint8x16_t a, uint8x16_t b) {
  if constexpr (Size == 1) return vzipq_u8(a, b);
  if constexpr (Size == 2) {
    const uint16x8x2_t z = vzipq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b));
    return {{vreinterpretq_u8_u16(z.val[0]), vreinterpretq_u8_u16(z.val[1])}};
  }
  if constexpr (Size == 4) {
    const uint32x4x2_t z = vzipq_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b));
    return {{vreinterpretq_u8_u32(z.val[0]), vreinterpretq_u8_u32(z.val[1])}};
  }
}

inline ptrdiff_t row(uint32_t i, ptrdiff_t stride) { return static_cast<ptrdiff_t>(i) * stride; }

// A block of K = 16 / Size rows of K elements, one 16-byte row a register: log2 K rounds each
// interleave register i with register i + K / 2 (low halves into 2i, high into 2i + 1); each
// round moves one bit of the row number into the element's place and one bit of the column
// into the register's number, so register k ends as column k. Rows [r, rows): whole blocks,
// then a half block (the other half zero, 8 bytes of each column stored), then element by
// element. The rows are read and the columns written through pointers that step by a stride
// after each access (a load or store with a register post-increment on both ARMv7 and
// AArch64), so a block costs its loads, interleaves and stores and no address arithmetic.
template <uint32_t Size>
inline void interleaveRounds(uint8x16_t (&v)[16 / Size]) {
  constexpr uint32_t K = 16 / Size;
#pragma GCC unroll 4
  for (uint32_t round = 1; round < K; round *= 2) {
    uint8x16_t next[K];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < K / 2; ++i) {
      const uint8x16x2_t z = interleave<Size>(v[i], v[i + K / 2]);
      next[2 * i] = z.val[0];
      next[2 * i + 1] = z.val[1];
    }
#pragma GCC unroll 16
    for (uint32_t i = 0; i < K; ++i) v[i] = next[i];
  }
}

template <uint32_t Size>
inline void transposeColumns(const uint8_t* in, ptrdiff_t srcStride, uint32_t rows, uint8_t* out,
                             ptrdiff_t dstStride) {
  constexpr uint32_t K = 16 / Size;
  const uint32_t blocks = rows / K;
  uint32_t r = blocks * K;
  const uint8_t* source = in;  // the next block's first row
  uint8_t* columns = out;      // and its place in column 0
  for (uint32_t b = 0; b < blocks; ++b, columns += K * Size) {
    uint8x16_t v[K];
#pragma GCC unroll 16
    for (uint32_t k = 0; k < K; ++k) {
      v[k] = vld1q_u8(source);
      source += srcStride;
    }
    interleaveRounds<Size>(v);
    uint8_t* column = columns;
#pragma GCC unroll 16
    for (uint32_t k = 0; k < K; ++k) {
      vst1q_u8(column, v[k]);
      column += dstStride;
    }
  }
  if (r + K / 2 <= rows) {
    uint8x16_t v[K];
#pragma GCC unroll 16
    for (uint32_t k = 0; k < K / 2; ++k) {
      v[k] = vld1q_u8(source);
      source += srcStride;
    }
#pragma GCC unroll 16
    for (uint32_t k = K / 2; k < K; ++k) v[k] = vdupq_n_u8(0);
    interleaveRounds<Size>(v);
    uint8_t* column = columns;
#pragma GCC unroll 16
    for (uint32_t k = 0; k < K; ++k) {
      vst1_u8(column, vget_low_u8(v[k]));
      column += dstStride;
    }
    r += K / 2;
  }
  for (; r < rows; ++r) {
    for (uint32_t k = 0; k < K; ++k)
      std::memcpy(out + row(k, dstStride) + r * Size, in + row(r, srcStride) + k * Size, Size);
  }
}

template <uint32_t Size>
uint32_t transposeNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                       uint8_t* dst, ptrdiff_t dstStride) {
  constexpr uint32_t K = 16 / Size;
  const uint32_t groups = length / K;
  const ptrdiff_t groupStride = static_cast<ptrdiff_t>(K) * dstStride;  // K output rows
  const uint8_t* in = src;
  uint8_t* out = dst;
  for (uint32_t g = 0; g < groups; ++g, in += 16, out += groupStride)
    transposeColumns<Size>(in, srcStride, rows, out, dstStride);
  return groups * K;
}

}  // namespace

uint32_t transposeBytesNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                            uint8_t* dst, ptrdiff_t dstStride) {
  return transposeNeon<1>(src, srcStride, rows, length, dst, dstStride);
}
uint32_t transposePairsNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                            uint8_t* dst, ptrdiff_t dstStride) {
  return transposeNeon<2>(src, srcStride, rows, length, dst, dstStride);
}
uint32_t transposePixelsNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                             uint32_t length, uint8_t* dst, ptrdiff_t dstStride) {
  return transposeNeon<4>(src, srcStride, rows, length, dst, dstStride);
}

}  // namespace orvan
