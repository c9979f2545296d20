// AVX-512 (BW) bodies of the conversion to RGBA: the steps of rows/colour_rows_x86.h on 64
// pixels, then the AVX2 bodies' 32- and 16-pixel steps.
#include <immintrin.h>

#include "rows/colour_rows.h"
#include "rows/colour_rows_x86.h"
#include "rows/simd.h"
#include "rows/x86_bytes_avx512.h"
#include "rows/x86_toward.h"

#if !ORVAN_HAVE_AVX512 || !ORVAN_HAVE_AVX2
#error "colour_rows_avx512.cpp needs ORVAN_HAVE_AVX512 and the AVX2 bodies it finishes with"
#endif

namespace orvan {
namespace {

// 64 pixels a step; lane L takes the groups of 4 pixels L, L + 4, L + 8, L + 12.
struct Colour512 : Bytes512 {
  static constexpr uint32_t kPixels = 64;
  static V orderGroups(V v) {
    return _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), v);
  }
};
using Steps = Nv21ToRgbaSteps<Colour512>;
using Toward = TowardBlend<Bytes512>;

}  // namespace

uint32_t nv21RowToRgbaAvx512(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                             uint8_t* rgbaRow) {
  const uint32_t x =
      Steps::run(lumaRow, chromaRow, width, rgbaRow, [](size_t, __m512i rgba) { return rgba; });
  return x + nv21RowToRgbaAvx2(lumaRow + x, chromaRow + x, width - x, rgbaRow + 4 * size_t{x});
}

// Each 64 bytes of input are loaded just before the 64 bytes of output over them are stored.
uint32_t nv21RowToRgbaTowardAvx512(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                                   const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow) {
  __m512i w;
  if (!Toward::weightsFor(weight, w)) return 0;
  const uint32_t x =
      Steps::run(lumaRow, chromaRow, width, rgbaRow, [inputRow, w](size_t at, __m512i rgba) {
        return Toward::blend(Bytes512::load(inputRow + at), rgba, w);
      });
  const size_t at = 4 * size_t{x};
  return x + nv21RowToRgbaTowardAvx2(lumaRow + x, chromaRow + x, width - x, inputRow + at, weight,
                                     rgbaRow + at);
}

// A row at a time: the body's set-up is a few constants.
uint32_t nv21RowsToRgbaAvx512(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                            size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                            size_t rgbaStride) {
  uint32_t done = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    done = nv21RowToRgbaAvx512(luma + r * lumaStride, chroma + (r / 2) * chromaStride, width,
                             rgba + r * rgbaStride);
  }
  return done;
}

}  // namespace orvan
