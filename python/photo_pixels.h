// The pixel passes of lumivex.enhance around the RGBA front end, on raw rows (no Python):
// RGB, BGR, RGBA or BGRA rows of any pixel and channel step are packed into an RGBA frame
// extended by repeating the last column and row, and the enhanced frame is unpacked into the
// caller's channel order, blended with the input by a strength and with the input's alpha.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumivex_python {

// A picture as numpy describes it: `channels` (3 or 4) bytes per pixel, each step in bytes
// and possibly negative (reversed views) or zero (broadcast inputs).
struct PixelView {
  uint8_t* data;
  uint32_t width, height, channels;
  ptrdiff_t rowStep, pixelStep, channelStep;
  bool bgr;  // channels 0 and 2 are blue and red

  uint8_t* pixel(uint32_t x, uint32_t y) const {
    return data + ptrdiff_t{y} * rowStep + ptrdiff_t{x} * pixelStep;
  }
  bool packedPixels() const { return channelStep == 1 && pixelStep == ptrdiff_t{channels}; }
};

// Writes `source` into the top-left of `frame` (frameWidth x frameHeight RGBA pixels, rows
// frameStride bytes apart, at least the source's size) as R, G, B, 255 and fills the rest by
// repeating the source's last column, then its last row.
void packRgba(const PixelView& source, uint8_t* frame, uint32_t frameWidth, uint32_t frameHeight,
              size_t frameStride);

// Strength 0 to 1 as the tool's weight in 1/256: out = (in * (256 - w) + enhanced * w + 128) >> 8.
int blendWeight(double strength);

// Writes the top-left source.width x source.height pixels of the enhanced RGBA `frame` into
// `out` (packed rows, the source's channel count and order): colours blended with the
// source's by `weight` (256: the enhanced colours exactly), alpha copied from the source.
void unpackEnhanced(const PixelView& source, const uint8_t* frame, size_t frameStride, int weight,
                    uint8_t* out);

}  // namespace lumivex_python
