// What both front ends do with the inputs a host gets wrong or rarely sends: every size up to
// 80 each way, odd and extreme sizes, strides, in-place buffers, calls out of order, and the
// inputs that end in the fatal line (null planes, strides shorter than a row).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lumivex.h"
#include "robustness/caller_frames.h"
#include "support/fatal_line.h"

namespace orvan {
namespace {

using namespace testing_support;

constexpr uint32_t kMinProcessedSide = 72;
constexpr uint32_t kPadding = 5;  // bytes after each row of the padded layouts

Region expectedRegion(uint32_t width, uint32_t height) { return {0, 0, width & ~7u, height & ~7u}; }
bool hasEngine(uint32_t width, uint32_t height) {
  return (width & ~7u) >= kMinProcessedSide && (height & ~7u) >= kMinProcessedSide;
}

// One NV21 frame through a new object, into a canary-filled padded output. Checks what holds
// at every size: the region, padding and bytes outside the region kept, pass-through without
// an engine. Returns the output.
Nv21Frame checkNv21Frame(uint32_t width, uint32_t height, uint32_t seed) {
  Nv21Frame in(width, height, kPadding), out(width, height, kPadding);
  in.luma.randomise(seed);
  in.chroma.randomise(seed + 1);
  out.luma.fill(0x3C);
  out.chroma.fill(0x3C);
  const Nv21Frame before = out;
  LumivexWrapper wrapper(width, height);
  wrapper.init();
  EXPECT_EQ(wrapper.engine != nullptr, hasEngine(width, height));
  const Region region = process(wrapper, in, out);
  wrapper.release();
  const Region expected = expectedRegion(width, height);
  EXPECT_TRUE(region == expected) << "region " << region.width << "x" << region.height;
  const uint32_t chromaRows = expected.height / 2, chromaBytes = 2 * (expected.width / 2);
  EXPECT_EQ(out.luma.outside(expected.height, expected.width),
            before.luma.outside(expected.height, expected.width));
  EXPECT_EQ(out.chroma.outside(chromaRows, chromaBytes),
            before.chroma.outside(chromaRows, chromaBytes));
  if (!hasEngine(width, height)) {
    EXPECT_EQ(out.luma.region(expected.height, expected.width),
              in.luma.region(expected.height, expected.width));
    EXPECT_EQ(out.chroma.region(chromaRows, chromaBytes),
              in.chroma.region(chromaRows, chromaBytes));
  }
  return out;
}

// The same for RGBA; inside the region every pixel has alpha 255, and without an engine the
// colours are those of the input.
void checkRgbaFrame(uint32_t width, uint32_t height, uint32_t seed) {
  CallerPlane in = rgbaFrame(width, height, kPadding), out = rgbaFrame(width, height, kPadding);
  in.randomise(seed);
  out.fill(0x3C);
  const CallerPlane before = out;
  LumivexAppApi api(width, height);
  api.init();
  EXPECT_EQ(api.engine != nullptr, hasEngine(width, height));
  const Region region = process(api, in, out);
  api.release();
  const Region expected = expectedRegion(width, height);
  EXPECT_TRUE(region == expected) << "region " << region.width << "x" << region.height;
  EXPECT_EQ(out.outside(expected.height, 4 * expected.width),
            before.outside(expected.height, 4 * expected.width));
  for (uint32_t y = 0; y < expected.height; ++y) {
    for (uint32_t x = 0; x < expected.width; ++x) {
      const uint8_t* p = out.row(y) + 4 * x;
      const uint8_t* q = in.row(y) + 4 * x;
      ASSERT_EQ(p[3], 255) << "pixel " << x << ", " << y;
      if (!hasEngine(width, height)) {
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "pixel " << x << ", " << y;
      }
    }
  }
}

TEST(FrontEndBehaviourTest, EverySizeUpTo80PassesThroughBelowTheSmallestProcessedSide) {
  for (uint32_t width = 0; width <= 80; ++width) {
    for (uint32_t height = 0; height <= 80; ++height) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      checkNv21Frame(width, height, width * 81 + height);
      checkRgbaFrame(width, height, width * 81 + height);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(FrontEndBehaviourTest, HugeWidthWithSmallHeight) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{1u << 18, 3}, {4000, 72}, {3, 1u << 16}}) {
    SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
    checkNv21Frame(size.first, size.second, 1);
    checkRgbaFrame(size.first, size.second, 2);
  }
}

// Packed rows given as stride 0 or as the row size, and padded rows: the same bytes come out.
TEST(FrontEndBehaviourTest, StridesPackedPaddedOrZeroGiveTheSameResult) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{96, 80}, {161, 97}}) {
    const uint32_t width = size.first, height = size.second;
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const Region expected = expectedRegion(width, height);
    std::vector<std::vector<uint8_t>> lumas, chromas, rgbas;
    for (uint32_t padding : {0u, 13u, 1000u}) {
      for (bool zeroStride : {false, true}) {
        if (zeroStride && padding != 0) continue;
        Nv21Frame in(width, height, padding, zeroStride), out(width, height, padding, zeroStride);
        in.luma.randomise(5);
        in.chroma.randomise(6);
        LumivexWrapper wrapper(width, height);
        wrapper.init();
        EXPECT_TRUE(process(wrapper, in, out) == expected);
        wrapper.release();
        lumas.push_back(out.luma.region(expected.height, expected.width));
        chromas.push_back(out.chroma.region(expected.height / 2, expected.width));
        CallerPlane rgbaIn = rgbaFrame(width, height, padding, zeroStride);
        CallerPlane rgbaOut = rgbaFrame(width, height, padding, zeroStride);
        rgbaIn.randomise(7);
        LumivexAppApi api(width, height);
        api.init();
        EXPECT_TRUE(process(api, rgbaIn, rgbaOut) == expected);
        api.release();
        rgbas.push_back(rgbaOut.region(expected.height, 4 * expected.width));
      }
    }
    for (size_t i = 1; i < lumas.size(); ++i) {
      EXPECT_EQ(lumas[i], lumas[0]) << "layout " << i;
      EXPECT_EQ(chromas[i], chromas[0]) << "layout " << i;
      EXPECT_EQ(rgbas[i], rgbas[0]) << "layout " << i;
    }
  }
}

// Input and output in one buffer: the result is that of separate buffers, frame after frame.
TEST(FrontEndBehaviourTest, InPlaceEqualsOutOfPlace) {
  const uint32_t width = 120, height = 97;
  LumivexWrapper inPlace(width, height), separate(width, height);
  LumivexAppApi rgbaInPlace(width, height), rgbaSeparate(width, height);
  inPlace.init();
  separate.init();
  rgbaInPlace.init();
  rgbaSeparate.init();
  for (uint32_t frame = 0; frame < 3; ++frame) {
    Nv21Frame in(width, height, kPadding), out(width, height, kPadding);
    in.luma.randomise(frame);
    in.chroma.randomise(frame + 10);
    Nv21Frame shared = in;
    EXPECT_TRUE(process(separate, in, out) == expectedRegion(width, height));
    EXPECT_TRUE(processInPlace(inPlace, shared) == expectedRegion(width, height));
    // Outside the region each buffer keeps what it had: the input in one, the canary in the other.
    EXPECT_EQ(shared.luma.region(96, 120), out.luma.region(96, 120)) << "frame " << frame;
    EXPECT_EQ(shared.chroma.region(48, 120), out.chroma.region(48, 120)) << "frame " << frame;
    EXPECT_EQ(shared.luma.outside(96, 120), in.luma.outside(96, 120)) << "frame " << frame;

    CallerPlane rgbaIn = rgbaFrame(width, height, kPadding),
                rgbaOut = rgbaFrame(width, height, kPadding);
    rgbaIn.randomise(frame + 20);
    CallerPlane rgbaShared = rgbaIn;
    process(rgbaSeparate, rgbaIn, rgbaOut);
    process(rgbaInPlace, rgbaShared, rgbaShared);
    EXPECT_EQ(rgbaShared.region(96, 4 * 120), rgbaOut.region(96, 4 * 120)) << "frame " << frame;
    EXPECT_EQ(rgbaShared.outside(96, 4 * 120), rgbaIn.outside(96, 4 * 120)) << "frame " << frame;
  }
  inPlace.release();
  separate.release();
  rgbaInPlace.release();
  rgbaSeparate.release();
}

// Calls out of order. Before init the processed size is still the constructed one, so the
// region is the whole frame and it is copied through; after release the region is copied
// through. release is idempotent and clears `engine`; a second init replaces the engine (the
// first is freed: LeakSanitizer and valgrind check that) with one that acts like a fresh one.
TEST(FrontEndBehaviourTest, CallsOutOfOrderAreSound) {
  const uint32_t width = 99, height = 91;
  const Region whole{0, 0, width, height}, rounded{0, 0, 96, 88};
  Nv21Frame in(width, height), passed(width, height), fresh(width, height), again(width, height);
  in.luma.randomise(3);
  in.chroma.randomise(4);
  LumivexWrapper wrapper(width, height);
  EXPECT_TRUE(process(wrapper, in, passed) == whole);  // before init
  EXPECT_EQ(passed.luma.bytes(), in.luma.bytes());
  EXPECT_EQ(passed.chroma.bytes(), in.chroma.bytes());

  wrapper.init();
  ASSERT_NE(wrapper.engine, nullptr);
  wrapper.init();  // releases the first engine
  EXPECT_NE(wrapper.engine, nullptr);
  EXPECT_TRUE(process(wrapper, in, again) == rounded);
  LumivexWrapper reference(width, height);
  reference.init();
  process(reference, in, fresh);
  reference.release();
  EXPECT_EQ(again.luma.bytes(), fresh.luma.bytes());
  EXPECT_EQ(again.chroma.bytes(), fresh.chroma.bytes());

  wrapper.release();
  EXPECT_EQ(wrapper.engine, nullptr);
  wrapper.release();
  EXPECT_EQ(wrapper.engine, nullptr);
  Nv21Frame afterRelease(width, height);
  afterRelease.luma.fill(0x3C);
  EXPECT_TRUE(process(wrapper, in, afterRelease) == rounded);  // no engine: passed through
  EXPECT_EQ(afterRelease.luma.region(88, 96), in.luma.region(88, 96));
  EXPECT_EQ(afterRelease.luma.outside(88, 96), std::vector<uint8_t>(99 * 91 - 96 * 88, 0x3C));

  LumivexAppApi api(width, height);
  CallerPlane rgbaIn = rgbaFrame(width, height), rgbaOut = rgbaFrame(width, height);
  rgbaIn.randomise(5);
  EXPECT_TRUE(process(api, rgbaIn, rgbaOut) == whole);  // before init: colours kept, alpha 255
  for (uint32_t i = 0; i < rgbaOut.bytes().size(); ++i)
    ASSERT_EQ(rgbaOut.bytes()[i], i % 4 == 3 ? 255 : rgbaIn.bytes()[i]) << "byte " << i;
  api.init();
  api.init();
  EXPECT_NE(api.engine, nullptr);
  api.release();
  api.release();
  EXPECT_EQ(api.engine, nullptr);
}

// A frame of no pixels reads no plane: null pointers are fine there.
TEST(FrontEndBehaviourTest, NullPlanesOfAnEmptyFrameAreNeverRead) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{0, 0}, {0, 50}, {50, 0}}) {
    LumivexWrapper wrapper(size.first, size.second);
    LumivexAppApi api(size.first, size.second);
    wrapper.init();
    api.init();
    uint32_t x, y, w, h;
    EXPECT_EQ(wrapper.process(nullptr, nullptr, 0, 0, nullptr, nullptr, 0, 0, x, y, w, h), 1);
    EXPECT_EQ(api.process(nullptr, 0, nullptr, 0, x, y, w, h), 1);
    wrapper.release();
    api.release();
  }
}

// The image library checks every plane header; a failed check ends in the one fatal line.
std::string assertionLine(const std::string& condition) {
  return wholeOutput("veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: Assertion failed \\(" +
                     condition + "\\) in [^\n]+, file [^\n]+, line [0-9]+");
}

TEST(FrontEndBehaviourDeathTest, NullPlanesEndInTheFatalLine) {
  const std::string nullData = assertionLine("total\\(\\) == 0 \\|\\| data != NULL");
  const uint32_t width = 96, height = 80;
  Nv21Frame frame(width, height);
  uint8_t* luma = frame.luma.data();
  uint8_t* chroma = frame.chroma.data();
  uint32_t x, y, w, h;
  LumivexWrapper wrapper(width, height);
  wrapper.init();
  EXPECT_DEATH(wrapper.process(nullptr, chroma, 0, 0, luma, chroma, 0, 0, x, y, w, h), nullData);
  EXPECT_DEATH(wrapper.process(luma, nullptr, 0, 0, luma, chroma, 0, 0, x, y, w, h), nullData);
  EXPECT_DEATH(wrapper.process(luma, chroma, 0, 0, nullptr, chroma, 0, 0, x, y, w, h), nullData);
  EXPECT_DEATH(wrapper.process(luma, chroma, 0, 0, luma, nullptr, 0, 0, x, y, w, h), nullData);
  wrapper.release();
  CallerPlane rgba = rgbaFrame(width, height);
  LumivexAppApi api(width, height);
  api.init();
  EXPECT_DEATH(api.process(nullptr, 0, rgba.data(), 0, x, y, w, h), nullData);
  EXPECT_DEATH(api.process(rgba.data(), 0, nullptr, 0, x, y, w, h), nullData);
  api.release();
  EXPECT_DEATH(tovacommon_nv21ToRgba(nullptr, chroma, width, height, 0, 0, rgba.data(), 0),
               nullData);
  EXPECT_DEATH(tovacommon_rgbaToNv21(rgba.data(), width, height, 0, luma, nullptr, 0, 0), nullData);
}

// OpenCV's header constructor requires step >= cols * elemSize: a stride one byte short of the
// row, on any plane, ends in the fatal line before a pixel is touched.
TEST(FrontEndBehaviourDeathTest, StridesShorterThanTheRowEndInTheFatalLine) {
  const std::string shortStep = assertionLine("_step >= minstep");
  const uint32_t width = 96, height = 80;
  Nv21Frame frame(width, height, 8);
  uint8_t* luma = frame.luma.data();
  uint8_t* chroma = frame.chroma.data();
  uint32_t x, y, w, h;
  LumivexWrapper wrapper(width, height);  // without an engine too: the headers come first
  EXPECT_DEATH(wrapper.process(luma, chroma, 95, 96, luma, chroma, 96, 96, x, y, w, h), shortStep);
  EXPECT_DEATH(wrapper.process(luma, chroma, 96, 95, luma, chroma, 96, 96, x, y, w, h), shortStep);
  wrapper.init();
  EXPECT_DEATH(wrapper.process(luma, chroma, 96, 96, luma, chroma, 95, 96, x, y, w, h), shortStep);
  EXPECT_DEATH(wrapper.process(luma, chroma, 96, 96, luma, chroma, 96, 1, x, y, w, h), shortStep);
  wrapper.release();
  CallerPlane rgba = rgbaFrame(width, height, 8);
  LumivexAppApi api(width, height);
  api.init();
  EXPECT_DEATH(api.process(rgba.data(), 4 * width - 1, rgba.data(), 0, x, y, w, h), shortStep);
  EXPECT_DEATH(api.process(rgba.data(), 0, rgba.data(), 4, x, y, w, h), shortStep);
  api.release();
  EXPECT_DEATH(tovacommon_rgbaToNv21(rgba.data(), width, height, 4 * width - 4, luma, chroma, 0, 0),
               shortStep);
}

// A resize has nothing to interpolate from a source of no pixels: OpenCV rejects it.
TEST(FrontEndBehaviourDeathTest, ResizeFromAnEmptySourceEndsInTheFatalLine) {
  Nv21Frame destination(16, 16);
  uint8_t source[1] = {0};
  EXPECT_DEATH(tovacommon_resizeNv21(source, source, 0, 0, 0, 0, destination.luma.data(),
                                     destination.chroma.data(), 16, 16, 0, 0),
               anyFatalLine());
}

}  // namespace
}  // namespace orvan
