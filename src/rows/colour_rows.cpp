/*
 * Converts rows between RGBA and NV21 in integer arithmetic. Each public entry hands runRow the
 * body chosen for the kernel together with its scalar loop, which takes over at the pixel where
 * that body stops. The scalar loops therefore double as tail code, and their `from` parameter must
 * count pixels, not bytes. The blending entry settles the two extreme weights itself before any
 * body runs.
 */
#include "rows/colour_rows.h"

#include <cstring>

#include "rows/toward.h"

namespace orvan {

namespace {

// The four bytes of pixel x.
inline void pixelToRgba(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t x,
                        uint8_t rgba[4]) {
  const int32_t y = lumaRow[x];
  // x / 2 drops the low bit, so pixels 4 and 5 both read V at byte 4 and U at byte 5. With Y = 100
  // and bytes V = 178, U = 128, v is 50 and u is 0, giving R 170, G 64, B 100.
  const int32_t v = chromaRow[2 * (x / 2)] - 128;
  const int32_t u = chromaRow[2 * (x / 2) + 1] - 128;
  // >> on a negative int is an arithmetic shift here: floor division by 64.
  rgba[0] = clampToByte((64 * y + 90 * v + 32) >> 6);
  rgba[1] = clampToByte((64 * y - 22 * u - 46 * v + 32) >> 6);
  rgba[2] = clampToByte((64 * y + 113 * u + 32) >> 6);
  rgba[3] = 255;
}

}  // namespace

void nv21RowToRgbaScalar(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                         uint8_t* rgbaRow, uint32_t from) {
  for (uint32_t x = from; x < width; ++x)
    pixelToRgba(lumaRow, chromaRow, x, rgbaRow + 4 * size_t{x});
}

void nv21RowToRgbaTowardScalar(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                               const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow,
                               uint32_t from) {
  for (uint32_t x = from; x < width; ++x) {
    uint8_t enhanced[4];
    pixelToRgba(lumaRow, chromaRow, x, enhanced);
    const uint8_t* in = inputRow + 4 * size_t{x};
    uint8_t* out = rgbaRow + 4 * size_t{x};
    // The converted pixel waits in a local array, so inputRow may be rgbaRow: each input byte is
    // read before its own place is overwritten. Alpha moves toward 255 like the colours.
    for (int c = 0; c < 4; ++c) out[c] = blendToward(in[c], enhanced[c], weight);
  }
}

void nv21RowsToRgbaScalar(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                          size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                          size_t rgbaStride, uint32_t from) {
  if (from >= width) return;  // a body did every pixel
  for (uint32_t r = 0; r < rows; ++r) {
    // Rows 0 and 1 share chroma row 0, so the strip has to begin on an even luma row.
    nv21RowToRgbaScalar(luma + r * lumaStride, chroma + (r / 2) * chromaStride, width,
                        rgba + r * rgbaStride, from);
  }
}

void rgbaRowToLumaScalar(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow, uint32_t from) {
  for (uint32_t x = from; x < width; ++x) {
    const uint8_t* p = rgbaRow + 4 * size_t{x};
    lumaRow[x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
  }
}

void rgbaRowToChromaScalar(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow,
                           uint32_t from) {
  // Rounds an odd start up to the next pair: 5 becomes 6, 4 stays. For odd widths the last pair
  // ends at byte `width`, so chromaRow needs width + 1 bytes.
  for (uint32_t x = (from + 1) & ~1u; x < width; x += 2) {
    const uint8_t* p = rgbaRow + 4 * size_t{x};
    const int32_t r = p[0], g = p[1], b = p[2];
    const int32_t v = (32768 + 128 * r - 107 * g - 21 * b + 128) >> 8;
    const int32_t u = (32768 - 43 * r - 85 * g + 128 * b + 128) >> 8;
    // Without the limit, 256 would wrap to 0 in the cast. No lower limit is needed: the smallest
    // sum is 32768 - 128 * 255 + 128 = 256, which gives 1.
    chromaRow[x] = static_cast<uint8_t>(v > 255 ? 255 : v);      // 256 for pure red
    chromaRow[x + 1] = static_cast<uint8_t>(u > 255 ? 255 : u);  // 256 for pure blue
  }
}

void nv21RowToRgba(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                   uint8_t* rgbaRow) {
  runRow(chosenBody<kNv21RowToRgbaBodies>(), nv21RowToRgbaScalar, lumaRow, chromaRow, width,
         rgbaRow);
}

void nv21RowsToRgba(const uint8_t* luma, size_t lumaStride, const uint8_t* chroma,
                    size_t chromaStride, uint32_t width, uint32_t rows, uint8_t* rgba,
                    size_t rgbaStride) {
  runRow(chosenBody<kNv21RowsToRgbaBodies>(), nv21RowsToRgbaScalar, luma, lumaStride, chroma,
         chromaStride, width, rows, rgba, rgbaStride);
}

void nv21RowToRgbaToward(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width,
                         const uint8_t* inputRow, int32_t weight, uint8_t* rgbaRow) {
  if (weight >= kTowardOne) {
    nv21RowToRgba(lumaRow, chromaRow, width, rgbaRow);
  } else if (weight <= 0) {
    // memmove allows the rows to overlap; in place, or with no pixels, there is nothing to copy.
    if (inputRow != rgbaRow && width > 0) std::memmove(rgbaRow, inputRow, 4 * size_t{width});
  } else {
    runRow(chosenBody<kNv21RowToRgbaTowardBodies>(), nv21RowToRgbaTowardScalar, lumaRow, chromaRow,
           width, inputRow, weight, rgbaRow);
  }
}

void rgbaRowToLuma(const uint8_t* rgbaRow, uint32_t width, uint8_t* lumaRow) {
  runRow(chosenBody<kRgbaRowToLumaBodies>(), rgbaRowToLumaScalar, rgbaRow, width, lumaRow);
}

void rgbaRowToChroma(const uint8_t* rgbaRow, uint32_t width, uint8_t* chromaRow) {
  runRow(chosenBody<kRgbaRowToChromaBodies>(), rgbaRowToChromaScalar, rgbaRow, width, chromaRow);
}

}  // namespace orvan
