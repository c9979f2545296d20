// Row kernels between RGBA (bytes R, G, B, A) and NV21 (luma bytes; chroma pairs V, U, one pair
// per two pixels): fixed-point BT.601 full range, no 16..235 scaling. Every path of a kernel
// gives the same bytes for every width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rows/row_paths.h"
#include "rows/simd.h"

namespace orvan {

// v if 0 <= v <= 255, 0 below, 255 above.
inline uint8_t clampToByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Pixel x < width from Y = lumaRow[x] and the pair p = x / 2 (V = chromaRow[2p] - 128 = v,
// U = chromaRow[2p + 1] - 128 = u); chromaRow holds (width + 1) / 2 pairs. Q6, halves round up:
//   R = clamp((64Y + 90v + 32) >> 6), G = clamp((64Y - 22u - 46v + 32) >> 6),
//   B = clamp((64Y + 113u + 32) >> 6), A = 255.
void nv21RowToRgba(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                   uint8_t* rgbaRow);
// nv21RowToRgba for `rows` rows: luma row r at luma + r * lumaStride with chroma row r / 2 at
// chroma + (r / 2) * chromaStride (the rows of a 4:2:0 strip that starts on an even row), to
// rgba + r * rgbaStride. The same bytes as one call a row, in one call: a tile of short rows
// pays the entry's dispatch and the body's set-up once, not once a row.
void nv21RowsToRgba(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                    size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                    size_t rgbaStride);
// nv21RowToRgba blended toward inputRow (RGBA) in the same step, for a strength below 1: each
// byte t that nv21RowToRgba writes (alpha 255 included) becomes blendToward(v, t, weight)
// (rows/toward.h), v the byte of inputRow at its place; weight 0..128 in Q7. rgbaRow may be
// inputRow (each pixel is read before it is written), so a frame blended in place makes no
// second pass. The bodies take weights 1..127 (their x86 multiply-add has signed 8-bit
// weights); the entry writes the converted row for 128 and inputRow for 0.
void nv21RowToRgbaToward(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                         const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow);
// lumaRow[x] = (77R + 150G + 29B + 128) >> 8 for x < width; alpha is ignored. The weights add
// up to 256, so the result never exceeds 255.
void rgbaRowToLuma(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow);
// One V,U pair per even x < width from pixel x alone ((width + 1) / 2 pairs), saturated to 255:
//   V = (32768 + 128R - 107G - 21B + 128) >> 8, U = (32768 - 43R - 85G + 128B + 128) >> 8.
void rgbaRowToChroma(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow);

// Paths behind the entries (rows/row_paths.h). The scalar paths are the references and start at
// pixel `from`; a body does whole steps of 16 pixels (32 with AVX2, 64 with the AVX-512
// conversion to RGBA, then the narrower steps), touches nothing
// outside the rows above and returns the pixel where the scalar path resumes.
void nv21RowToRgbaScalar(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                         uint8_t* rgbaRow, uint32_t from = 0);
void nv21RowToRgbaTowardScalar(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                               const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow,
                               uint32_t from = 0);
void rgbaRowToLumaScalar(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow,
                         uint32_t from = 0);
// from is a pixel index; an odd one resumes at the next even pixel.
void rgbaRowToChromaScalar(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow,
                           uint32_t from = 0);

// Each row of the strip from pixel `from` (the strip bodies return one pixel for every row).
void nv21RowsToRgbaScalar(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                          size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                          size_t rgbaStride, uint32_t from = 0);

uint32_t nv21RowToRgbaNeon(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                           uint8_t* rgbaRow);
uint32_t nv21RowsToRgbaNeon(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                            size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                            size_t rgbaStride);
uint32_t nv21RowToRgbaTowardNeon(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                                 const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow);
uint32_t rgbaRowToLumaNeon(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow);
uint32_t rgbaRowToChromaNeon(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow);

uint32_t nv21RowToRgbaSse2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                           uint8_t* rgbaRow);
uint32_t nv21RowsToRgbaSse2(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                            size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                            size_t rgbaStride);
uint32_t nv21RowToRgbaTowardSse2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                                 const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow);
uint32_t rgbaRowToLumaSse2(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow);
uint32_t rgbaRowToChromaSse2(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow);

uint32_t nv21RowToRgbaAvx2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                           uint8_t* rgbaRow);
uint32_t nv21RowsToRgbaAvx2(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                            size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                            size_t rgbaStride);
uint32_t nv21RowToRgbaTowardAvx2(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                                 const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow);
uint32_t nv21RowToRgbaAvx512(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                             uint8_t* rgbaRow);
uint32_t nv21RowsToRgbaAvx512(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                              size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                              size_t rgbaStride);
uint32_t nv21RowToRgbaTowardAvx512(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                                   const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow);
uint32_t rgbaRowToLumaAvx2(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow);
uint32_t rgbaRowToChromaAvx2(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow);

using Nv21RowToRgbaBody = uint32_t (*)(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
using Nv21RowToRgbaTowardBody = uint32_t (*)(const uint8_t*, const uint8_t*, uint32_t,
                                             const uint8_t*, int32_t, uint8_t*);
using RgbaRowToPlaneBody = uint32_t (*)(const uint8_t*, uint32_t, uint8_t*);  // luma or chroma
using Nv21RowsToRgbaBody = uint32_t (*)(const uint8_t*, size_t, const uint8_t*, size_t, uint32_t,
                                        uint32_t, uint8_t*, size_t);

inline constexpr RowBody<Nv21RowsToRgbaBody> kNv21RowsToRgbaBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, nv21RowsToRgbaNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, nv21RowsToRgbaAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, nv21RowsToRgbaAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, nv21RowsToRgbaSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<Nv21RowToRgbaBody> kNv21RowToRgbaBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, nv21RowToRgbaNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, nv21RowToRgbaAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, nv21RowToRgbaAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, nv21RowToRgbaSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<Nv21RowToRgbaTowardBody> kNv21RowToRgbaTowardBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, nv21RowToRgbaTowardNeon},
#endif
#if ORVAN_HAVE_AVX512
    {RowPath::Avx512, nv21RowToRgbaTowardAvx512},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, nv21RowToRgbaTowardAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, nv21RowToRgbaTowardSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<RgbaRowToPlaneBody> kRgbaRowToLumaBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, rgbaRowToLumaNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, rgbaRowToLumaAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, rgbaRowToLumaSse2},
#endif
    {RowPath::Scalar, nullptr},
};

inline constexpr RowBody<RgbaRowToPlaneBody> kRgbaRowToChromaBodies[] = {
#if ORVAN_HAVE_NEON
    {RowPath::Neon, rgbaRowToChromaNeon},
#endif
#if ORVAN_HAVE_AVX2
    {RowPath::Avx2, rgbaRowToChromaAvx2},
#endif
#if ORVAN_HAVE_SSE2
    {RowPath::Sse2, rgbaRowToChromaSse2},
#endif
    {RowPath::Scalar, nullptr},
};

}  // namespace orvan
