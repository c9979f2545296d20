// The RGBA front end through the public header: region reporting, alpha 255 inside the region,
// the caller's pixels outside it, and grey staying grey. Pass-through, calls out of order, null
// planes and in place are in tests/robustness/front_end_behaviour_test.cpp, beside NV21's.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lumivex.h"

namespace {

constexpr uint8_t kCanary = 0xA5;

// An RGBA frame in caller memory with a chosen stride (0 means packed).
struct RgbaFrame {
  RgbaFrame(uint32_t width, uint32_t height, uint32_t stride = 0)
      : width(width), height(height), stride(stride), bytes(size_t{step()} * height, kCanary) {}
  uint32_t step() const { return stride == 0 ? 4 * width : stride; }
  uint8_t* pixel(uint32_t x, uint32_t y) { return bytes.data() + size_t{y} * step() + 4 * x; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const {
    return bytes.data() + size_t{y} * step() + 4 * x;
  }
  void randomise(uint32_t seed, bool grey = false) {
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = pixel(x, y);
        for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(rng() >> 24);
        if (grey) p[1] = p[2] = p[0];
      }
    }
  }

  uint32_t width, height, stride;
  std::vector<uint8_t> bytes;
};

struct Region {
  uint32_t x = 99, y = 99, width = 99, height = 99;
};

Region processFrame(orvan::LumivexAppApi& api, const RgbaFrame& in, RgbaFrame& out) {
  Region r;
  EXPECT_EQ(api.process(in.bytes.data(), in.stride, out.bytes.data(), out.stride, r.x, r.y, r.width,
                        r.height),
            1);
  return r;
}

// Inside the region every alpha is 255; every other byte of the buffer, stride padding
// included, still holds the canary.
void expectOpaqueInsideAndUntouchedOutside(const RgbaFrame& out, const Region& r) {
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t* row = out.bytes.data() + size_t{y} * out.step();
    for (uint32_t i = 0; i < out.step(); ++i) {
      if (y < r.height && i < 4 * r.width) {
        if (i % 4 == 3) {
          ASSERT_EQ(row[i], 255) << "alpha of pixel " << i / 4 << "," << y;
        }
      } else {
        ASSERT_EQ(row[i], kCanary) << "row " << y << " byte " << i;
      }
    }
  }
}

TEST(RgbaFrontEndTest, RegionIsTheLargestTopLeftMultipleOfEight) {
  struct Case {
    uint32_t width, height, processedWidth, processedHeight;
  };
  const Case cases[] = {{80, 72, 80, 72}, {79, 81, 72, 80}, {7, 80, 0, 80}, {130, 90, 128, 88}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    orvan::LumivexAppApi api(c.width, c.height);
    api.init();
    RgbaFrame in(c.width, c.height), out(c.width, c.height);
    in.randomise(1);
    for (int frame = 0; frame < 2; ++frame) {  // reported on every call
      const Region r = processFrame(api, in, out);
      EXPECT_EQ(r.x, 0u);
      EXPECT_EQ(r.y, 0u);
      EXPECT_EQ(r.width, c.processedWidth);
      EXPECT_EQ(r.height, c.processedHeight);
    }
    api.release();
  }
}

TEST(RgbaFrontEndTest, RegionIsOpaqueAndTheRestIsLeftAsTheCallerHadIt) {
  struct Case {
    uint32_t width, height, inStride, outStride;
  };
  // Packed and padded strides, with and without an unprocessed border, and pass-through.
  const Case cases[] = {
      {80, 72, 0, 0}, {83, 77, 0, 0}, {83, 77, 400, 348}, {130, 90, 0, 532}, {64, 40, 300, 260}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " strides " << c.inStride << "/" << c.outStride);
    orvan::LumivexAppApi api(c.width, c.height);
    api.init();
    RgbaFrame in(c.width, c.height, c.inStride), out(c.width, c.height, c.outStride);
    in.randomise(2);
    const Region r = processFrame(api, in, out);
    expectOpaqueInsideAndUntouchedOutside(out, r);
    api.release();
  }
}

// Grey has neutral chroma, which any enhancement keeps neutral: R = G = B comes back.
TEST(RgbaFrontEndTest, GreyInputStaysGrey) {
  constexpr uint32_t kWidth = 96, kHeight = 88;
  orvan::LumivexAppApi api(kWidth, kHeight);
  api.init();
  RgbaFrame in(kWidth, kHeight), out(kWidth, kHeight);
  in.randomise(4, /*grey=*/true);
  const Region r = processFrame(api, in, out);
  api.release();
  // Output planes the engine failed to write (zeros) would convert to (0, 136, 0) and fail too.
  for (uint32_t y = 0; y < r.height; ++y) {
    for (uint32_t x = 0; x < r.width; ++x) {
      const uint8_t* p = out.pixel(x, y);
      ASSERT_EQ(p[1], p[0]) << "pixel " << x << "," << y;
      ASSERT_EQ(p[2], p[0]) << "pixel " << x << "," << y;
    }
  }
}

}  // namespace
