// Row kernels of the tone stages. Tables are SegmentTables; a "block" is 8 consecutive bytes
// of a row, all mapped with the same table or gain.
//
// Each kernel has an entry, a scalar reference starting at byte `from` and bodies listed widest
// first (rows/row_paths.h). Every body ends with 8-byte steps, so it resumes at length & ~7:
// rows whose length is a multiple of 8 never reach the scalar code.
// x86-64 has no table body in plain SSE2 (a 32-entry byte lookup needs SSSE3's pshufb), so
// such machines map tables with the scalar code; scaleChromaRow needs no lookups and has one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rows/row_paths.h"
#include "rows/segment_table.h"
#include "rows/simd.h"

namespace orvan {

// dst[i] = table evaluated at src[i], clamped to 0..255, for i < length.
void mapSegmentRow(const uint8_t* src, uint32_t length, const SegmentTable& table, uint8_t* dst);
void mapSegmentRowScalar(const uint8_t* src, uint32_t length, const SegmentTable& table,
                         uint8_t* dst, uint32_t from = 0);
uint32_t mapSegmentRowNeon(const uint8_t* src, uint32_t length, const SegmentTable& table,
                           uint8_t* dst);
uint32_t mapSegmentRowSsse3(const uint8_t* src, uint32_t length, const SegmentTable& table,
                            uint8_t* dst);
uint32_t mapSegmentRowAvx2(const uint8_t* src, uint32_t length, const SegmentTable& table,
                           uint8_t* dst);

// dst[x] = low 8 bits of toneBank[blockRow[x >> 3]] evaluated at src[x], for x < width.
// blockRow holds (width + 7) / 8 indexes; toneBank holds 256 tables. Output may be input.
void toneMapLumaRow(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                    const SegmentTable* toneBank, uint8_t* dst);
void toneMapLumaRowScalar(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                          const SegmentTable* toneBank, uint8_t* dst, uint32_t from = 0);
uint32_t toneMapLumaRowNeon(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                            const SegmentTable* toneBank, uint8_t* dst);
uint32_t toneMapLumaRowSsse3(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                             const SegmentTable* toneBank, uint8_t* dst);
uint32_t toneMapLumaRowAvx2(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                            const SegmentTable* toneBank, uint8_t* dst);
uint32_t toneMapLumaRowAvx512(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                              const SegmentTable* toneBank, uint8_t* dst);

// toneMapLumaRow on rowCount rows that share one blockRow (the 8 luma rows of a block row):
// row r is read from src + r * srcStride and written to dst + r * dstStride. Output may be input
// (same pointer and stride).
void toneMapLumaRows(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                     const uint8_t* blockRow, const SegmentTable* toneBank, uint8_t* dst,
                     size_t dstStride);
// toneMapLumaRowScalar on every row from column `from`.
void toneMapLumaRowsScalar(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                           const uint8_t* blockRow, const SegmentTable* toneBank, uint8_t* dst,
                           size_t dstStride, uint32_t from = 0);
// Whole strips of every row (8 columns on AArch64, 16 on ARMv7), each strip's tables loaded
// once for all rows; returns the column (a multiple of the strip width) from which every row
// is finished by the single-row paths.
uint32_t toneMapLumaRowsNeon(const uint8_t* src, size_t srcStride, uint32_t width,
                             uint32_t rowCount, const uint8_t* blockRow,
                             const SegmentTable* toneBank, uint8_t* dst, size_t dstStride);
// Whole 32-column strips of every row, two rows at a time; returns the column (a multiple of
// 32) from which every row is finished by the single-row paths.
uint32_t toneMapLumaRowsAvx2(const uint8_t* src, size_t srcStride, uint32_t width,
                             uint32_t rowCount, const uint8_t* blockRow,
                             const SegmentTable* toneBank, uint8_t* dst, size_t dstStride);
// Whole 64-column strips of every row, each strip's 8 tables loaded once; returns the column (a
// multiple of 64) from which every row is finished by the single-row paths.
uint32_t toneMapLumaRowsAvx512(const uint8_t* src, size_t srcStride, uint32_t width,
                               uint32_t rowCount, const uint8_t* blockRow,
                               const SegmentTable* toneBank, uint8_t* dst, size_t dstStride);

// With g = (int8_t)gains[j >> 3] in 1/32 and d = src[j] - 128:
// dst[j] = clamp((d * g + 16) >> 5, -128, 127) + 128 for j < count (shift floors: halves up).
// gains holds (count + 7) / 8 bytes. Output may be input.
void scaleChromaRow(const uint8_t* src, uint32_t count, const uint8_t* gains, uint8_t* dst);
void scaleChromaRowScalar(const uint8_t* src, uint32_t count, const uint8_t* gains, uint8_t* dst,
                          uint32_t from = 0);
uint32_t scaleChromaRowNeon(const uint8_t* src, uint32_t count, const uint8_t* gains, uint8_t* dst);
uint32_t scaleChromaRowSse2(const uint8_t* src, uint32_t count, const uint8_t* gains, uint8_t* dst);
uint32_t scaleChromaRowAvx2(const uint8_t* src, uint32_t count, const uint8_t* gains, uint8_t* dst);

// The tone kernels blended toward their input in the same step, for a strength below 1: with
// t the byte the plain kernel writes and v = src[x], dst[x] = (weight * t + (128 - weight) * v
// + 64) >> 7, weight 0..128 in Q7 (128: t, 0: v). The bodies blend in registers, so a blended
// frame makes no second pass; output may be input. The x86 bodies take weights 1..127 (their
// multiply-add has signed 8-bit weights) and leave others to the scalar code; the entries
// write t or v themselves for 128 and 0.
void toneMapLumaRowsToward(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                           const uint8_t* blockRow, const SegmentTable* toneBank, int32_t weight,
                           uint8_t* dst, size_t dstStride);
void toneMapLumaRowsTowardScalar(const uint8_t* src, size_t srcStride, uint32_t width,
                                 uint32_t rowCount, const uint8_t* blockRow,
                                 const SegmentTable* toneBank, int32_t weight, uint8_t* dst,
                                 size_t dstStride, uint32_t from = 0);
// Whole strips of every row, as the toneMapLumaRows bodies of the same path; each returns the
// column from which the entry finishes every row.
uint32_t toneMapLumaRowsTowardNeon(const uint8_t* src, size_t srcStride, uint32_t width,
                                   uint32_t rowCount, const uint8_t* blockRow,
                                   const SegmentTable* toneBank, int32_t weight, uint8_t* dst,
                                   size_t dstStride);
uint32_t toneMapLumaRowsTowardAvx2(const uint8_t* src, size_t srcStride, uint32_t width,
                                   uint32_t rowCount, const uint8_t* blockRow,
                                   const SegmentTable* toneBank, int32_t weight, uint8_t* dst,
                                   size_t dstStride);
uint32_t toneMapLumaRowsTowardAvx512(const uint8_t* src, size_t srcStride, uint32_t width,
                                     uint32_t rowCount, const uint8_t* blockRow,
                                     const SegmentTable* toneBank, int32_t weight, uint8_t* dst,
                                     size_t dstStride);

void scaleChromaRowToward(const uint8_t* src, uint32_t count, const uint8_t* gains, int32_t weight,
                          uint8_t* dst);
void scaleChromaRowTowardScalar(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                int32_t weight, uint8_t* dst, uint32_t from = 0);
// Whole 16-byte steps (32 with AVX2, 64 then 32 with AVX-512; NEON ends with 8-byte steps, as
// its plain body does): each returns a multiple of 8.
uint32_t scaleChromaRowTowardNeon(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                  int32_t weight, uint8_t* dst);
uint32_t scaleChromaRowTowardAvx2(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                  int32_t weight, uint8_t* dst);
uint32_t scaleChromaRowTowardAvx512(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                    int32_t weight, uint8_t* dst);

using MapSegmentRowBody = uint32_t (*)(const uint8_t*, uint32_t, const SegmentTable&, uint8_t*);
using ToneMapLumaRowBody = uint32_t (*)(const uint8_t*, uint32_t, const uint8_t*,
                                        const SegmentTable*, uint8_t*);
using ToneMapLumaRowsBody = uint32_t (*)(const uint8_t*, size_t, uint32_t, uint32_t, const uint8_t*,
                                         const SegmentTable*, uint8_t*, size_t);
using ScaleChromaRowBody = uint32_t (*)(const uint8_t*, uint32_t, const uint8_t*, uint8_t*);

using ToneMapLumaRowsTowardBody = uint32_t (*)(const uint8_t*, size_t, uint32_t, uint32_t,
                                               const uint8_t*, const SegmentTable*, int32_t,
                                               uint8_t*, size_t);
using ScaleChromaRowTowardBody = uint32_t (*)(const uint8_t*, uint32_t, const uint8_t*, int32_t,
                                              uint8_t*);

inline constexpr RowBody<MapSegmentRowBody> kMapSegmentRowBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, mapSegmentRowNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, mapSegmentRowAvx2},
#endif
#if ORVAN_HAVE_SSSE3
    {RowPath::Ssse3, mapSegmentRowSsse3},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<ToneMapLumaRowBody> kToneMapLumaRowBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, toneMapLumaRowNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, toneMapLumaRowAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, toneMapLumaRowAvx2},
#endif
#if ORVAN_HAVE_SSSE3
    {RowPath::Ssse3, toneMapLumaRowSsse3},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<ToneMapLumaRowsBody> kToneMapLumaRowsBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, toneMapLumaRowsNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, toneMapLumaRowsAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, toneMapLumaRowsAvx2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<ScaleChromaRowBody> kScaleChromaRowBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, scaleChromaRowNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, scaleChromaRowAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, scaleChromaRowSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<ToneMapLumaRowsTowardBody> kToneMapLumaRowsTowardBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, toneMapLumaRowsTowardNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, toneMapLumaRowsTowardAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, toneMapLumaRowsTowardAvx2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<ScaleChromaRowTowardBody> kScaleChromaRowTowardBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, scaleChromaRowTowardNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, scaleChromaRowTowardAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, scaleChromaRowTowardAvx2},
#endif
    {RowPath::Scalar, nullptr},
};

}  // namespace orvan
