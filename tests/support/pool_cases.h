// Conversions and front-end runs with their expected bytes, for the tests that run them beside
// other callers, in forked children and at exit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "lumivex.h"
#include "support/colour_reference.h"

namespace orvan {
namespace testing_support {

using Bytes = std::vector<uint8_t>;

inline Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng() >> 24);
  return bytes;
}

struct Size {
  uint32_t width, height;
};

// NV21 to RGBA and back, judged by the formulas pixel by pixel.
struct ConversionCase {
  Size size;
  Bytes nv21, rgba;    // inputs
  Bytes expectedRgba;  // from nv21
  Bytes expectedNv21;  // from rgba

  explicit ConversionCase(Size s, uint32_t seed)
      : size(s),
        nv21(randomBytes(size_t{s.width} * s.height * 3 / 2, seed)),
        rgba(randomBytes(size_t{s.width} * s.height * 4, seed + 1)),
        expectedRgba(rgba.size()),
        expectedNv21(nv21.size()) {
    const uint32_t w = s.width, h = s.height;
    const uint8_t* chroma = nv21.data() + size_t{w} * h;
    uint8_t* outChroma = expectedNv21.data() + size_t{w} * h;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const size_t pair = size_t{y / 2} * w + (x & ~1u);
        const auto px = rgbaFromNv21(nv21[size_t{y} * w + x], chroma[pair], chroma[pair + 1]);
        std::copy(px.begin(), px.end(), expectedRgba.begin() + 4 * (size_t{y} * w + x));
        const uint8_t* in = rgba.data() + 4 * (size_t{y} * w + x);
        expectedNv21[size_t{y} * w + x] = lumaFromRgb(in[0], in[1], in[2]);
        if (y % 2 == 0 && x % 2 == 0) {
          const auto vu = chromaFromRgb(in[0], in[1], in[2]);
          outChroma[pair] = vu[0];
          outChroma[pair + 1] = vu[1];
        }
      }
    }
  }

  bool run() const {
    const uint32_t w = size.width, h = size.height;
    Bytes toRgba(expectedRgba.size()), toNv21(expectedNv21.size());
    tovacommon_nv21ToRgba(nv21.data(), nv21.data() + size_t{w} * h, w, h, 0, 0, toRgba.data(), 0);
    tovacommon_rgbaToNv21(rgba.data(), w, h, 0, toNv21.data(), toNv21.data() + size_t{w} * h, 0, 0);
    return toRgba == expectedRgba && toNv21 == expectedNv21;
  }
};

// Two frames through a fresh front end of each kind. The expected bytes are those of the same
// calls made alone, before the stress starts: a consistency check (the front-end tests check
// the bytes themselves), which shows that running beside other callers changes nothing.
struct FrontEndCase {
  Size size;
  Bytes rgbaFrames, nv21Frames;
  Bytes expected;

  FrontEndCase(Size s, uint32_t seed)
      : size(s),
        rgbaFrames(randomBytes(size_t{s.width} * s.height * 4 * 2, seed)),
        nv21Frames(randomBytes(size_t{s.width} * s.height * 3, seed + 1)),
        expected(run()) {}

  Bytes run() const {
    const uint32_t w = size.width, h = size.height;
    const size_t rgbaBytes = size_t{w} * h * 4, nv21Bytes = size_t{w} * h * 3 / 2;
    Bytes out(2 * (rgbaBytes + nv21Bytes), 0);
    LumivexAppApi api(w, h);
    LumivexWrapper wrapper(w, h);
    api.init();
    wrapper.init();
    uint32_t x, y, rw, rh;
    for (size_t f = 0; f < 2; ++f) {
      api.process(rgbaFrames.data() + f * rgbaBytes, 0, out.data() + f * rgbaBytes, 0, x, y, rw,
                  rh);
      const uint8_t* in = nv21Frames.data() + f * nv21Bytes;
      uint8_t* o = out.data() + 2 * rgbaBytes + f * nv21Bytes;
      wrapper.process(in, in + size_t{w} * h, 0, 0, o, o + size_t{w} * h, 0, 0, x, y, rw, rh);
    }
    api.release();
    wrapper.release();
    return out;
  }
};

}  // namespace testing_support
}  // namespace orvan
