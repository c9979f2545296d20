/*
 * Reverses rows and transposes strips of elements of 1, 2 and 4 bytes. Each public entry hands
 * runRow the body picked by chosenBody from the kernel's table, the scalar function and the row's
 * arguments. The scalar functions take a starting element, so the same loop can do a whole row or
 * just the tail a vector body leaves. Two templates hold those loops, and element size is all that
 * differs between the kernels of a kind.
 */
#include "rows/output_rows.h"

#include <cstring>

namespace orvan {

namespace {

template <size_t Size>
void reverseElements(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t from) {
  // The target index counts back from the full length, not from the first element handled, so a
  // tail lands correctly: length 20 and from 16 send elements 16..19 to 3..0. With from at or past
  // length nothing is written.
  for (uint32_t i = from; i < length; ++i) {
    std::memcpy(dst + (length - 1 - i) * Size, src + i * Size, Size);
  }
}

template <size_t Size>
void transposeElements(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                       uint8_t* dst, ptrdiff_t dstStride, uint32_t from) {
  // Columns form the outer loop because a transpose body finishes every row of the columns before
  // from; only whole columns remain.
  for (uint32_t c = from; c < length; ++c) {
    // The product is signed, so a negative stride walks the output upwards.
    uint8_t* out = dst + static_cast<ptrdiff_t>(c) * dstStride;
    for (uint32_t r = 0; r < rows; ++r) {
      // A fixed-size memcpy moves a pair or pixel whole and needs no alignment of either pointer.
      std::memcpy(out + r * Size, src + static_cast<ptrdiff_t>(r) * srcStride + c * Size, Size);
    }
  }
}

}  // namespace

void reverseBytesScalar(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t from) {
  reverseElements<1>(src, length, dst, from);
}
void reversePairsScalar(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t from) {
  reverseElements<2>(src, length, dst, from);
}
void reversePixelsScalar(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t from) {
  reverseElements<4>(src, length, dst, from);
}

void transposeBytesScalar(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                          uint8_t* dst, ptrdiff_t dstStride, uint32_t from) {
  transposeElements<1>(src, srcStride, rows, length, dst, dstStride, from);
}
void transposePairsScalar(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                          uint8_t* dst, ptrdiff_t dstStride, uint32_t from) {
  transposeElements<2>(src, srcStride, rows, length, dst, dstStride, from);
}
void transposePixelsScalar(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows,
                           uint32_t length, uint8_t* dst, ptrdiff_t dstStride, uint32_t from) {
  transposeElements<4>(src, srcStride, rows, length, dst, dstStride, from);
}

void reverseBytes(const uint8_t* src, uint32_t length, uint8_t* dst) {
  runRow(chosenBody<kReverseBytesBodies>(), reverseBytesScalar, src, length, dst);
}
void reversePairs(const uint8_t* src, uint32_t length, uint8_t* dst) {
  runRow(chosenBody<kReversePairsBodies>(), reversePairsScalar, src, length, dst);
}
void reversePixels(const uint8_t* src, uint32_t length, uint8_t* dst) {
  runRow(chosenBody<kReversePixelsBodies>(), reversePixelsScalar, src, length, dst);
}

void transposeBytes(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                    uint8_t* dst, ptrdiff_t dstStride) {
  runRow(chosenBody<kTransposeBytesBodies>(), transposeBytesScalar, src, srcStride, rows, length,
         dst, dstStride);
}
void transposePairs(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                    uint8_t* dst, ptrdiff_t dstStride) {
  runRow(chosenBody<kTransposePairsBodies>(), transposePairsScalar, src, srcStride, rows, length,
         dst, dstStride);
}
void transposePixels(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
                     uint8_t* dst, ptrdiff_t dstStride) {
  runRow(chosenBody<kTransposePixelsBodies>(), transposePixelsScalar, src, srcStride, rows,
         length, dst, dstStride);
}

}  // namespace orvan
