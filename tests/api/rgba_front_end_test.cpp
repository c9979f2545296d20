// The RGBA front end through the public header: region reporting, alpha 255 inside the region,
// the caller's pixels outside it, and grey staying grey. Pass-through, calls out of order, null
// planes and in place are in tests/robustness/front_end_behaviour_test.cpp, beside NV21's.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lumivex.h"
#include "support/caller_frames.h"

namespace {

using orvan::testing_support::CallerPlane;
using orvan::testing_support::kPaddingCanary;
using orvan::testing_support::Region;

// An RGBA frame of width x height in caller memory, `stride` apart (0: packed).
CallerPlane rgbaFrame(uint32_t width, uint32_t height, uint32_t stride = 0) {
  return CallerPlane(height, 4 * width, stride);
}

Region processFrame(orvan::LumivexAppApi& api, const CallerPlane& in, CallerPlane& out) {
  const Region r = orvan::testing_support::process(api, in, out);
  EXPECT_FALSE(r == Region{}) << "process did not return 1";
  return r;
}

// Inside the region every alpha is 255; every other byte of the buffer, stride padding
// included, still holds the canary.
void expectOpaqueInsideAndUntouchedOutside(const CallerPlane& out, const Region& r) {
  for (uint32_t y = 0; y < r.height; ++y)
    for (uint32_t x = 0; x < r.width; ++x)
      ASSERT_EQ(out.row(y)[4 * x + 3], 255) << "alpha of pixel " << x << "," << y;
  const std::vector<uint8_t> outside = out.outside(r.height, 4 * r.width);
  EXPECT_EQ(outside, std::vector<uint8_t>(outside.size(), kPaddingCanary));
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
    CallerPlane in = rgbaFrame(c.width, c.height), out = rgbaFrame(c.width, c.height);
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
    CallerPlane in = rgbaFrame(c.width, c.height, c.inStride);
    CallerPlane out = rgbaFrame(c.width, c.height, c.outStride);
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
  CallerPlane in = rgbaFrame(kWidth, kHeight), out = rgbaFrame(kWidth, kHeight);
  in.randomise(4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = in.row(y) + 4 * x;
      p[1] = p[2] = p[0];
    }
  }
  const Region r = processFrame(api, in, out);
  api.release();
  // Output planes the engine failed to write (zeros) would convert to (0, 136, 0) and fail too.
  for (uint32_t y = 0; y < r.height; ++y) {
    for (uint32_t x = 0; x < r.width; ++x) {
      const uint8_t* p = out.row(y) + 4 * x;
      ASSERT_EQ(p[1], p[0]) << "pixel " << x << "," << y;
      ASSERT_EQ(p[2], p[0]) << "pixel " << x << "," << y;
    }
  }
}

}  // namespace
