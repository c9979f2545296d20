// The NV21 front end through the public header only: processed region, strides, and what
// happens outside the region. Output planes are pre-filled with a canary so stray writes show.
// What both front ends do with unusual or wrong input (pass-through below 72, calls out of
// order, null planes, in place) is in tests/robustness/front_end_behaviour_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lumivex.h"
#include "support/caller_frames.h"

namespace {

using orvan::testing_support::Nv21Frame;
using orvan::testing_support::Region;
using orvan::testing_support::Strides;

Region processFrame(orvan::LumivexWrapper& wrapper, const Nv21Frame& in, Nv21Frame& out) {
  const Region r = orvan::testing_support::process(wrapper, in, out);
  EXPECT_FALSE(r == Region{}) << "process did not return 1";
  return r;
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
    Nv21Frame in(c.width, c.height), out(c.width, c.height);
    in.randomise(1);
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
    uint32_t width, height;
    Strides strides;
  };
  // Packed and padded strides; sizes with and without an unprocessed border; pass-through.
  const Case cases[] = {{80, 72, {0, 0}},
                        {83, 77, {0, 0}},
                        {83, 77, {96, 100}},
                        {130, 90, {133, 131}},
                        {64, 40, {70, 70}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " strides " << c.strides.luma
                                    << "/" << c.strides.chroma);
    orvan::LumivexWrapper wrapper(c.width, c.height);
    wrapper.init();
    Nv21Frame in(c.width, c.height, c.strides), out(c.width, c.height, c.strides);
    in.randomise(2);
    const Nv21Frame before = out;  // the canary everywhere
    const Region r = processFrame(wrapper, in, out);
    // r.width / 2 pairs are r.width bytes of chroma.
    EXPECT_EQ(out.luma.outside(r.height, r.width), before.luma.outside(r.height, r.width));
    EXPECT_EQ(out.chroma.outside(r.height / 2, r.width),
              before.chroma.outside(r.height / 2, r.width));
    wrapper.release();
  }
}

// NV12 (U,V pairs) through the NV21 front end with its planes passed as they are: V and U are
// enhanced alike, so the result is the NV21 result with each pair swapped, frame after frame
// (the smoothed level carries over the same way). Odd pair counts and padded rows included.
TEST(Nv21FrontEndTest, Nv12PlanesPassedAsTheyAreGiveTheSwappedResult) {
  for (const uint32_t width : {160u, 98u}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    const uint32_t height = 90;
    orvan::LumivexWrapper nv21Wrapper(width, height), nv12Wrapper(width, height);
    nv21Wrapper.init();
    nv12Wrapper.init();
    for (uint32_t frame = 0; frame < 3; ++frame) {
      Nv21Frame nv21(width, height, 5), nv12(width, height, 5);
      nv21.randomise(10 + frame);
      nv12.luma = nv21.luma;
      nv12.chroma = nv21.chroma;
      for (uint32_t row = 0; row < height / 2; ++row) {
        uint8_t* pairs = nv12.chroma.data() + size_t{row} * nv12.chroma.step();
        for (uint32_t x = 0; x + 1 < 2 * (width / 2); x += 2) std::swap(pairs[x], pairs[x + 1]);
      }
      Nv21Frame nv21Out(width, height, 5), nv12Out(width, height, 5);
      processFrame(nv21Wrapper, nv21, nv21Out);
      processFrame(nv12Wrapper, nv12, nv12Out);
      for (uint32_t row = 0; row < height / 2; ++row) {
        uint8_t* pairs = nv12Out.chroma.data() + size_t{row} * nv12Out.chroma.step();
        for (uint32_t x = 0; x + 1 < 2 * (width / 2); x += 2) std::swap(pairs[x], pairs[x + 1]);
      }
      ASSERT_EQ(nv12Out.luma.bytes(), nv21Out.luma.bytes()) << "frame " << frame;
      ASSERT_EQ(nv12Out.chroma.bytes(), nv21Out.chroma.bytes()) << "frame " << frame;
    }
  }
}

}  // namespace
