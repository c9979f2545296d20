// Row kernels of the Gaussian blur of the smallest pyramid level: sigma 2 over 13 taps, done as
// one pass across each row into Q8 sums and one pass down the columns of those sums. The
// border is reflect-101 (the pixel next to the edge is mirrored, the edge itself is not
// repeated), and the arithmetic is exact integer arithmetic, so the bytes are those of OpenCV's
// bit-exact 8-bit GaussianBlur with sigma 2 and BORDER_DEFAULT.
//
// Scalar only: the level is one pixel in 4096 of the frame (30x17 at 1920x1080), so a vector
// body would not pay for itself.
#pragma once

#include <cstdint>

namespace orvan {

constexpr uint32_t kBlurRadius = 6;  // taps on each side of the centre
constexpr uint32_t kBlurTapCount = 2 * kBlurRadius + 1;

// The Gaussian of sigma 2 at offsets -6..6 in 1/256, summing to 256: OpenCV's 8-bit kernel for
// that sigma (three sigmas on each side), with its rounding.
inline constexpr uint16_t kBlurTaps[kBlurTapCount] = {1, 2, 7, 16, 31, 45, 52, 45, 31, 16, 7, 2, 1};

// The index that position p (any integer) reads in a line of length pixels under reflect-101:
// -1 reads 1, length reads length - 2; a line of one pixel reads it everywhere. length >= 1.
uint32_t reflectIndex(int64_t p, uint32_t length);

// sums[x] = sum over k of kBlurTaps[k] * row[reflectIndex(x + k - 6, length)] for x < length:
// Q8, at most 255 * 256. Reads the row's length bytes only.
void blurRowAcross(const uint8_t* row, uint32_t length, uint16_t* sums);

// out[x] = (sum over k of kBlurTaps[k] * sumRows[k][x] + 2^15) >> 16 for x < length: the rows
// of Q8 sums at vertical offsets -6..6, already reflected by the caller; rounds half up, at
// most 255.
void blurSumsDown(const uint16_t* const sumRows[kBlurTapCount], uint32_t length, uint8_t* out);

}  // namespace orvan
