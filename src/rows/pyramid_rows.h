// Row kernels of the luma pyramid: point sampling, vertical and horizontal 2:1 averaging and
// 1:2 linear expansion. Bytes in, bytes out; every average truncates, (a + b) >> 1 without
// overflow. No input row overlaps the output row.
//
// Each kernel has an entry, a scalar reference and bodies listed widest first (rows/row_paths.h);
// a body resumes in the unit the kernel's comment names. A body only exists in the builds of
// its instruction set; the entry is the only caller outside tests and benchmarks.
#pragma once

#include <cstdint>

#include "rows/row_paths.h"
#include "rows/simd.h"

namespace orvan {

// out[k] = in[k * step] for k < (width + step - 1) / step; step >= 1. Resumes at output k.
// The bodies only handle step 16 (the sampling step of the pyramid base) and return 0 for any
// other step. Only AArch64 has a body: the kernel reads one byte in 16 of a cold row, and on
// x86 no vector form beat the byte loop, nor on ARMv7 by its modeled cycles (figures with the
// body in pyramid_rows_neon.cpp).
void decimateRow(const uint8_t* in, uint32_t width, uint32_t step, uint8_t* out);
void decimateRowScalar(const uint8_t* in, uint32_t width, uint32_t step, uint8_t* out,
                       uint32_t from = 0);
uint32_t decimateRowNeon(const uint8_t* in, uint32_t width, uint32_t step, uint8_t* out);

// out[x] = (rowA[x] + rowB[x]) >> 1 for x < length. Resumes at byte x.
void averageRows(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out);
void averageRowsScalar(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out,
                       uint32_t from = 0);
uint32_t averageRowsNeon(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out);
uint32_t averageRowsSse2(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out);
uint32_t averageRowsAvx2(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out);

// out[j] = (in[2j] + in[2j+1]) >> 1 for j < length / 2; for odd length the last output pairs
// the last byte with the one before it. Writes (length + 1) / 2 bytes. Resumes at output j.
void halveRow(const uint8_t* in, uint32_t length, uint8_t* out);
void halveRowScalar(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t from = 0);
uint32_t halveRowNeon(const uint8_t* in, uint32_t length, uint8_t* out);
uint32_t halveRowSse2(const uint8_t* in, uint32_t length, uint8_t* out);
uint32_t halveRowAvx2(const uint8_t* in, uint32_t length, uint8_t* out);

// out[2k] = in[k]; out[2k+1] = (in[k] + in[k+1]) >> 1 below the last position; the last output
// of an even outLength pairs the last input with the one before it, that of an odd one copies.
// Writes outLength bytes, reads (outLength + 1) / 2. Resumes at an even output position.
void doubleRow(const uint8_t* in, uint32_t outLength, uint8_t* out);
void doubleRowScalar(const uint8_t* in, uint32_t outLength, uint8_t* out, uint32_t from = 0);
uint32_t doubleRowNeon(const uint8_t* in, uint32_t outLength, uint8_t* out);
uint32_t doubleRowSse2(const uint8_t* in, uint32_t outLength, uint8_t* out);
uint32_t doubleRowAvx2(const uint8_t* in, uint32_t outLength, uint8_t* out);

using DecimateRowBody = uint32_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);
using AverageRowsBody = uint32_t (*)(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
using HalveRowBody = uint32_t (*)(const uint8_t*, uint32_t, uint8_t*);
using DoubleRowBody = uint32_t (*)(const uint8_t*, uint32_t, uint8_t*);

inline constexpr RowBody<DecimateRowBody> kDecimateRowBodies[] = {
#if ORVAN_HAVE_NEON && ORVAN_AARCH64
    {RowPath::Neon, decimateRowNeon},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<AverageRowsBody> kAverageRowsBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, averageRowsNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, averageRowsAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, averageRowsSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<HalveRowBody> kHalveRowBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, halveRowNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, halveRowAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, halveRowSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<DoubleRowBody> kDoubleRowBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, doubleRowNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, doubleRowAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, doubleRowSse2},
#endif
    {RowPath::Scalar, nullptr},
};

}  // namespace orvan
