// The pixel passes of lumivex.enhance around the RGBA front end, on raw rows (no Python):
// RGB, BGR, RGBA or BGRA rows of any pixel and channel step are packed into an RGBA frame
// extended as the tool extends it (tools/whole_frame.h), and the enhanced frame is unpacked
// into the caller's channel order with the input's alpha.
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

// Writes the top-left source.width x source.height pixels of the enhanced RGBA `frame` into
// `out` (packed rows, the source's channel count and order), alpha copied from the source.
void unpackEnhanced(const PixelView& source, const uint8_t* frame, size_t frameStride,
                    uint8_t* out);

// The row passes behind them, over packed pixels of `channels` bytes (3 or 4, red first unless
// bgr). The scalar functions are the references and start at pixel (or byte) `from`; a vector
// body does whole steps of 16 pixels and returns where it stopped.
// packRow: out[4x..4x+3] = R, G, B, 255 of pixel x.
void packRowScalar(const uint8_t* in, uint32_t width, uint32_t channels, bool bgr, uint8_t* out,
                   uint32_t from = 0);
// unpackRow: pixel x of out = R, G, B of frame pixel x in the order of in, alpha of in (4
// channels).
void unpackRowScalar(const uint8_t* in, const uint8_t* frame, uint32_t width, uint32_t channels,
                     bool bgr, uint8_t* out, uint32_t from = 0);
#if defined(__x86_64__)
uint32_t packRowSsse3(const uint8_t* in, uint32_t width, uint32_t channels, bool bgr, uint8_t* out);
uint32_t unpackRowSsse3(const uint8_t* in, const uint8_t* frame, uint32_t width, uint32_t channels,
                        bool bgr, uint8_t* out);
bool haveSsse3();
#endif

}  // namespace lumivex_python
