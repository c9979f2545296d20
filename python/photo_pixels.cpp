#include "photo_pixels.h"

#include <cstring>

namespace lumivex_python {
namespace {

// The row loops are written once, per channel count and order, and compiled for the x86
// vector sets too, chosen when the module loads: packing a 1080p frame is otherwise a large
// part of the front end's own time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__)
#define LUMIVEX_ROW_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define LUMIVEX_ROW_CLONES
#endif

// A row of packed pixels into RGBA with alpha 255.
template <uint32_t kChannels, bool kBgr>
LUMIVEX_ROW_CLONES void packRow(const uint8_t* __restrict in, uint32_t width,
                                uint8_t* __restrict out) {
  constexpr uint32_t kRed = kBgr ? 2 : 0, kBlue = kBgr ? 0 : 2;
  for (uint32_t x = 0; x < width; ++x) {
    out[4 * x + 0] = in[kChannels * x + kRed];
    out[4 * x + 1] = in[kChannels * x + 1];
    out[4 * x + 2] = in[kChannels * x + kBlue];
    out[4 * x + 3] = 255;
  }
}

// A row of RGBA back into packed pixels of the input's order, alpha from the input.
template <uint32_t kChannels, bool kBgr>
LUMIVEX_ROW_CLONES void unpackRow(const uint8_t* __restrict in, const uint8_t* __restrict frame,
                                  uint32_t width, uint8_t* __restrict out) {
  constexpr uint32_t kRed = kBgr ? 2 : 0, kBlue = kBgr ? 0 : 2;
  for (uint32_t x = 0; x < width; ++x) {
    out[kChannels * x + kRed] = frame[4 * x + 0];
    out[kChannels * x + 1] = frame[4 * x + 1];
    out[kChannels * x + kBlue] = frame[4 * x + 2];
    if (kChannels == 4) out[kChannels * x + 3] = in[kChannels * x + 3];
  }
}

// As unpackRow, each colour byte blended with the input's: weight in 1/256.
template <uint32_t kChannels, bool kBgr>
LUMIVEX_ROW_CLONES void unpackBlendRow(const uint8_t* __restrict in,
                                       const uint8_t* __restrict frame, uint32_t width, int weight,
                                       uint8_t* __restrict out) {
  constexpr uint32_t kRed = kBgr ? 2 : 0, kBlue = kBgr ? 0 : 2;
  const uint16_t keep = static_cast<uint16_t>(256 - weight), take = static_cast<uint16_t>(weight);
  for (uint32_t x = 0; x < width; ++x) {
    // At most 255 * 256 + 128: the sum fits 16 bits.
    const uint8_t* pixel = in + kChannels * x;
    out[kChannels * x + kRed] =
        static_cast<uint8_t>((pixel[kRed] * keep + frame[4 * x + 0] * take + 128) >> 8);
    out[kChannels * x + 1] =
        static_cast<uint8_t>((pixel[1] * keep + frame[4 * x + 1] * take + 128) >> 8);
    out[kChannels * x + kBlue] =
        static_cast<uint8_t>((pixel[kBlue] * keep + frame[4 * x + 2] * take + 128) >> 8);
    if (kChannels == 4) out[kChannels * x + 3] = pixel[3];
  }
}

using PackRow = void (*)(const uint8_t*, uint32_t, uint8_t*);
using UnpackRow = void (*)(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
using UnpackBlendRow = void (*)(const uint8_t*, const uint8_t*, uint32_t, int, uint8_t*);

template <class Row>
Row rowFor(const PixelView& view, Row rgb, Row bgr, Row rgba, Row bgra) {
  if (view.channels == 3) return view.bgr ? bgr : rgb;
  return view.bgr ? bgra : rgba;
}

// Source channel c of pixel (x, y) in R, G, B order.
uint8_t colour(const PixelView& view, uint32_t x, uint32_t y, uint32_t c) {
  const uint32_t channel = view.bgr && c != 1 ? 2 - c : c;
  return view.pixel(x, y)[ptrdiff_t{channel} * view.channelStep];
}

uint8_t alpha(const PixelView& view, uint32_t x, uint32_t y) {
  return view.pixel(x, y)[3 * view.channelStep];
}

}  // namespace

int blendWeight(double strength) { return static_cast<int>(strength * 256.0 + 0.5); }

void packRgba(const PixelView& source, uint8_t* frame, uint32_t frameWidth, uint32_t frameHeight,
              size_t frameStride) {
  const PackRow packed = rowFor<PackRow>(source, packRow<3, false>, packRow<3, true>,
                                         packRow<4, false>, packRow<4, true>);
  for (uint32_t y = 0; y < source.height; ++y) {
    uint8_t* row = frame + y * frameStride;
    if (source.packedPixels()) {
      packed(source.pixel(0, y), source.width, row);
    } else {
      for (uint32_t x = 0; x < source.width; ++x) {
        for (uint32_t c = 0; c < 3; ++c) row[4 * x + c] = colour(source, x, y, c);
        row[4 * x + 3] = 255;
      }
    }
    const uint8_t* last = row + 4 * (source.width - 1);
    for (uint32_t x = source.width; x < frameWidth; ++x) std::memcpy(row + 4 * x, last, 4);
  }
  const uint8_t* lastRow = frame + (source.height - 1) * frameStride;
  for (uint32_t y = source.height; y < frameHeight; ++y) {
    std::memcpy(frame + y * frameStride, lastRow, 4 * size_t{frameWidth});
  }
}

void unpackEnhanced(const PixelView& source, const uint8_t* frame, size_t frameStride, int weight,
                    uint8_t* out) {
  const size_t outStride = size_t{source.width} * source.channels;
  const bool blend = weight < 256;
  const UnpackRow copyRow = rowFor<UnpackRow>(source, unpackRow<3, false>, unpackRow<3, true>,
                                              unpackRow<4, false>, unpackRow<4, true>);
  const UnpackBlendRow blendRow =
      rowFor<UnpackBlendRow>(source, unpackBlendRow<3, false>, unpackBlendRow<3, true>,
                             unpackBlendRow<4, false>, unpackBlendRow<4, true>);
  for (uint32_t y = 0; y < source.height; ++y) {
    const uint8_t* enhanced = frame + y * frameStride;
    uint8_t* row = out + y * outStride;
    if (source.packedPixels()) {
      if (blend) {
        blendRow(source.pixel(0, y), enhanced, source.width, weight, row);
      } else {
        copyRow(source.pixel(0, y), enhanced, source.width, row);
      }
      continue;
    }
    const uint16_t keep = static_cast<uint16_t>(256 - weight), take = static_cast<uint16_t>(weight);
    for (uint32_t x = 0; x < source.width; ++x) {
      uint8_t* pixel = row + size_t{x} * source.channels;
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t channel = source.bgr && c != 1 ? 2 - c : c;
        const uint8_t value = enhanced[4 * x + c];
        pixel[channel] =
            blend ? static_cast<uint8_t>((colour(source, x, y, c) * keep + value * take + 128) >> 8)
                  : value;
      }
      if (source.channels == 4) pixel[3] = alpha(source, x, y);
    }
  }
}

}  // namespace lumivex_python
