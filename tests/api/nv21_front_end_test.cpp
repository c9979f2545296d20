// The NV21 front end through the public header only: processed region, strides, and what
// happens outside the region. Output planes are pre-filled with a canary so stray writes show.
// What both front ends do with unusual or wrong input (pass-through below 72, calls out of
// order, null planes, in place) is in tests/robustness/front_end_behaviour_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lumivex.h"

namespace {

constexpr uint8_t kCanary = 0xA5;

// One NV21 plane pair in caller memory with chosen strides (0 means packed).
struct Nv21Frame {
  Nv21Frame(uint32_t width, uint32_t height, uint32_t lumaStride, uint32_t chromaStride,
            bool random, uint32_t seed = 1)
      : width(width),
        height(height),
        lumaStride(lumaStride),
        chromaStride(chromaStride),
        luma(rowStep(lumaStride, width) * height, kCanary),
        chroma(rowStep(chromaStride, (width >> 1) * 2) * (height >> 1), kCanary) {
    if (!random) return;
    std::mt19937 rng(seed);
    for (auto& b : luma) b = static_cast<uint8_t>(rng());
    for (auto& b : chroma) b = static_cast<uint8_t>(rng());
  }
  static uint32_t rowStep(uint32_t stride, uint32_t rowBytes) {
    return stride == 0 ? rowBytes : stride;
  }
  uint32_t lumaStep() const { return rowStep(lumaStride, width); }
  uint32_t chromaStep() const { return rowStep(chromaStride, (width >> 1) * 2); }

  uint32_t width, height, lumaStride, chromaStride;
  std::vector<uint8_t> luma, chroma;
};

struct Region {
  uint32_t x = 99, y = 99, width = 99, height = 99;
};

Region processFrame(orvan::LumivexWrapper& wrapper, const Nv21Frame& in, Nv21Frame& out) {
  Region r;
  EXPECT_EQ(wrapper.process(in.luma.data(), in.chroma.data(), in.lumaStride, in.chromaStride,
                            out.luma.data(), out.chroma.data(), out.lumaStride, out.chromaStride,
                            r.x, r.y, r.width, r.height),
            1);
  return r;
}

// Every output byte outside the region (and in the stride padding) still holds the canary.
void expectOutsideRegionUntouched(const Nv21Frame& out, const Region& r) {
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.lumaStep(); ++x) {
      if (y < r.height && x < r.width) continue;
      ASSERT_EQ(out.luma[y * out.lumaStep() + x], kCanary) << "luma row " << y << " col " << x;
    }
  }
  for (uint32_t y = 0; y < (out.height >> 1); ++y) {
    for (uint32_t x = 0; x < out.chromaStep(); ++x) {
      if (y < r.height / 2 && x < r.width) continue;  // r.width / 2 pairs = r.width bytes
      ASSERT_EQ(out.chroma[y * out.chromaStep() + x], kCanary)
          << "chroma row " << y << " byte " << x;
    }
  }
}

TEST(Nv21FrontEndTest, RegionIsTheLargestTopLeftMultipleOfEight) {
  struct Case {
    uint32_t width, height, processedWidth, processedHeight;
  };
  const Case cases[] = {{1000, 750, 1000, 744},
                        {1002, 600, 1000, 600},
                        {7, 80, 0, 80},
                        {72, 72, 72, 72},
                        {79, 81, 72, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    orvan::LumivexWrapper wrapper(c.width, c.height);
    EXPECT_EQ(wrapper.engine, nullptr);
    EXPECT_EQ(wrapper.processedWidth, c.width);  // the header's constructor
    wrapper.init();
    EXPECT_EQ(wrapper.processedWidth, c.processedWidth);
    EXPECT_EQ(wrapper.processedHeight, c.processedHeight);
    Nv21Frame in(c.width, c.height, 0, 0, true), out(c.width, c.height, 0, 0, false);
    for (int frame = 0; frame < 2; ++frame) {  // reported on every call
      const Region r = processFrame(wrapper, in, out);
      EXPECT_EQ(r.x, 0u);
      EXPECT_EQ(r.y, 0u);
      EXPECT_EQ(r.width, c.processedWidth);
      EXPECT_EQ(r.height, c.processedHeight);
    }
    wrapper.release();
  }
}

TEST(Nv21FrontEndTest, OutputOutsideTheRegionIsLeftAsTheCallerHadIt) {
  struct Case {
    uint32_t width, height, lumaStride, chromaStride;
  };
  // Packed and padded strides; sizes with and without an unprocessed border; pass-through.
  const Case cases[] = {
      {80, 72, 0, 0}, {83, 77, 0, 0}, {83, 77, 96, 100}, {130, 90, 133, 131}, {64, 40, 70, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " strides " << c.lumaStride
                                    << "/" << c.chromaStride);
    orvan::LumivexWrapper wrapper(c.width, c.height);
    wrapper.init();
    Nv21Frame in(c.width, c.height, c.lumaStride, c.chromaStride, true);
    Nv21Frame out(c.width, c.height, c.lumaStride, c.chromaStride, false);
    const Region r = processFrame(wrapper, in, out);
    expectOutsideRegionUntouched(out, r);
    wrapper.release();
  }
}

}  // namespace
