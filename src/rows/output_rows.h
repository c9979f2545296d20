// Row kernels of the output stores: the reversed and transposed stores that turn a strip of
// output rows upright.
// Elements are bytes (luma), V,U pairs (NV21 chroma, 2 bytes) or RGBA pixels (4 bytes); a pair
// or a pixel always moves whole.
//
// Each kernel has an entry, a scalar reference starting at element `from` and bodies listed
// widest first (rows/row_paths.h). A reverse body resumes at a multiple of 16 bytes' worth of
// elements; a transpose body does every row of whole groups of 16 bytes' worth of columns (16
// bytes, 8 pairs, 4 pixels) and returns the column from which the scalar code finishes every
// row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rows/row_paths.h"
#include "rows/simd.h"

namespace orvan {

// Q15 weight of a strength s in [0, 1): round(s * 32768); 32768 itself is never used (a
// strength of 1 writes the enhanced bytes as they are).
constexpr int32_t kBlendOne = 32768;

// Element i of src goes to element length - 1 - i of dst, for i < length (elements of 1, 2
// and 4 bytes); dst does not overlap src.
void reverseBytes(const uint8_t* src, uint32_t length, uint8_t* dst);
void reverseBytesScalar(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t from = 0);
uint32_t reverseBytesNeon(const uint8_t* src, uint32_t length, uint8_t* dst);
uint32_t reverseBytesSse2(const uint8_t* src, uint32_t length, uint8_t* dst);
uint32_t reverseBytesAvx2(const uint8_t* src, uint32_t length, uint8_t* dst);
void reversePairs(const uint8_t* src, uint32_t length, uint8_t* dst);
void reversePairsScalar(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t from = 0);
uint32_t reversePairsNeon(const uint8_t* src, uint32_t length, uint8_t* dst);
uint32_t reversePairsSse2(const uint8_t* src, uint32_t length, uint8_t* dst);
uint32_t reversePairsAvx2(const uint8_t* src, uint32_t length, uint8_t* dst);
void reversePixels(const uint8_t* src, uint32_t length, uint8_t* dst);
void reversePixelsScalar(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t from = 0);
uint32_t reversePixelsNeon(const uint8_t* src, uint32_t length, uint8_t* dst);
uint32_t reversePixelsSse2(const uint8_t* src, uint32_t length, uint8_t* dst);
uint32_t reversePixelsAvx2(const uint8_t* src, uint32_t length, uint8_t* dst);

// Element (r, c) of a strip of rows rows of length elements, row r at src + r * srcStride,
// goes to dst + c * dstStride + r elements: column c of the strip becomes a row of the output,
// for r < rows, c < length. Strides are in bytes and may be negative (a strip read from its
// last row up, an output written from its last row up). dst does not overlap the strip.
void transposeBytes(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
void transposeBytesScalar(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride, uint32_t from = 0);
uint32_t transposeBytesNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
uint32_t transposeBytesSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
uint32_t transposeBytesAvx2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
uint32_t transposeBytesAvx512(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
void transposePairs(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
void transposePairsScalar(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride, uint32_t from = 0);
uint32_t transposePairsNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
uint32_t transposePairsSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
uint32_t transposePairsAvx2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
uint32_t transposePairsAvx512(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
void transposePixels(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
void transposePixelsScalar(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride, uint32_t from = 0);
uint32_t transposePixelsNeon(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
uint32_t transposePixelsSse2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);
uint32_t transposePixelsAvx2(const uint8_t* src, ptrdiff_t srcStride, uint32_t rows, uint32_t length,
        uint8_t* dst, ptrdiff_t dstStride);

using ReverseRowBody = uint32_t (*)(const uint8_t*, uint32_t, uint8_t*);
using TransposeBody = uint32_t (*)(const uint8_t*, ptrdiff_t, uint32_t, uint32_t, uint8_t*,
                                   ptrdiff_t);

inline constexpr RowBody<ReverseRowBody> kReverseBytesBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, reverseBytesNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, reverseBytesAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, reverseBytesSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<ReverseRowBody> kReversePairsBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, reversePairsNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, reversePairsAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, reversePairsSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<ReverseRowBody> kReversePixelsBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, reversePixelsNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, reversePixelsAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, reversePixelsSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<TransposeBody> kTransposeBytesBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, transposeBytesNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, transposeBytesAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, transposeBytesAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, transposeBytesSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<TransposeBody> kTransposePairsBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, transposePairsNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, transposePairsAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, transposePairsAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, transposePairsSse2},
#endif
    {RowPath::Scalar, nullptr},
};

// No AVX-512 body: its 16-row blocks measured slower than the AVX2 ones in RGBA tiles.
inline constexpr RowBody<TransposeBody> kTransposePixelsBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, transposePixelsNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, transposePixelsAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, transposePixelsSse2},
#endif
    {RowPath::Scalar, nullptr},
};

}  // namespace orvan
