// The NV21 front end on real photos, over several frames: the processed region is written by
// the whole pipeline, everything else is left as the caller had it, in-place calls match
// separate buffers, and a hazy photo comes out with more contrast and colour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lumivex.h"
#include "nv21_frames.h"

namespace {

using nv21_test::Bytes;
using nv21_test::Nv21Frame;
using nv21_test::RgbImage;

constexpr uint8_t kCanary = 0xA5;
constexpr int kFrames = 3;

struct Region {
  uint32_t x = 99, y = 99, width = 0, height = 0;
};

Region process(orvan::LumivexWrapper& wrapper, const Nv21Frame& in, Nv21Frame& out) {
  Region r;
  EXPECT_EQ(1, wrapper.process(in.luma.data(), in.chroma.data(), in.lumaStride, in.chromaStride,
                               out.luma.data(), out.chroma.data(), out.lumaStride, out.chromaStride,
                               r.x, r.y, r.width, r.height));
  return r;
}

RgbImage loadSample(const std::string& name) {
  RgbImage image = nv21_test::readPng(nv21_test::samplePath(name));
  EXPECT_GT(image.width, 0u) << "cannot read " << name;
  return image;
}

Nv21Frame photoFrame(const RgbImage& image, uint32_t width, uint32_t height, uint32_t padding) {
  Nv21Frame frame(width, height, padding, kCanary);
  nv21_test::rgbToNv21(image, frame);
  return frame;
}

struct RegionCase {
  const char* photo;
  uint32_t width, height;  // cut from the photo's top left
  uint32_t padding;        // extra bytes at the end of every row
  uint32_t processedWidth, processedHeight;
};

const RegionCase kRegionCases[] = {
    {"chelsea.png", 451, 300, 13, 448, 296},     // odd width, height not a multiple of 8
    {"coffee_hazy.png", 597, 397, 0, 592, 392},  // rows without gaps
    {"astronaut.png", 512, 512, 64, 512, 512},   // the whole frame is processed
};

class Nv21RegionTest : public testing::TestWithParam<RegionCase> {};

// The padded frame's region must match a frame of exactly the processed size (rows addressed
// through the caller's strides), and every other output byte must keep its canary.
TEST_P(Nv21RegionTest, WritesOnlyTheRegionThroughTheCallersStrides) {
  const RegionCase& c = GetParam();
  const RgbImage image = loadSample(c.photo);
  ASSERT_GE(image.width, c.width);
  const Nv21Frame in = photoFrame(image, c.width, c.height, c.padding);
  const Nv21Frame exactIn = photoFrame(image, c.processedWidth, c.processedHeight, 0);

  orvan::LumivexWrapper padded(c.width, c.height), exact(c.processedWidth, c.processedHeight);
  padded.init();
  exact.init();
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(testing::Message() << c.photo << ", frame " << frame);
    Nv21Frame out(c.width, c.height, c.padding, kCanary);
    Nv21Frame exactOut(c.processedWidth, c.processedHeight, 0, 0);
    const Region r = process(padded, in, out);
    process(exact, exactIn, exactOut);
    EXPECT_EQ(0u, r.x);
    EXPECT_EQ(0u, r.y);
    EXPECT_EQ(c.processedWidth, r.width);
    EXPECT_EQ(c.processedHeight, r.height);

    size_t lumaWrong = 0, chromaWrong = 0, changed = 0;
    for (uint32_t row = 0; row < c.height; ++row) {
      for (uint32_t col = 0; col < out.lumaStride; ++col) {
        const uint8_t got = out.y(row, col);
        if (row < r.height && col < r.width) {
          lumaWrong += got != exactOut.y(row, col);
          changed += got != in.luma[size_t{row} * in.lumaStride + col];
        } else {
          lumaWrong += got != kCanary;
        }
      }
    }
    for (uint32_t row = 0; row < (c.height >> 1); ++row) {
      for (uint32_t byte = 0; byte < out.chromaStride; ++byte) {
        const uint8_t got = out.vu(row, byte);
        const bool inside = row < (r.height >> 1) && byte < r.width;  // W/2 pairs = W bytes
        chromaWrong += got != (inside ? exactOut.vu(row, byte) : kCanary);
      }
    }
    EXPECT_EQ(0u, lumaWrong) << "luma bytes wrong or written outside the region";
    EXPECT_EQ(0u, chromaWrong) << "chroma bytes wrong or written outside the region";
    EXPECT_GT(changed, size_t{r.width} * r.height / 2) << "the pipeline left the luma as it was";
  }
  padded.release();
  exact.release();
}

INSTANTIATE_TEST_SUITE_P(Photos, Nv21RegionTest, testing::ValuesIn(kRegionCases),
                         [](const testing::TestParamInfo<RegionCase>& info) {
                           std::string name = info.param.photo;
                           return name.substr(0, name.find('.'));
                         });

// Every output byte depends only on the input byte at its position (and on the frame's maps,
// built before the tone stages write), so the caller may pass one buffer as input and output.
TEST(Nv21InPlaceTest, SameBytesAsSeparateBuffers) {
  const RgbImage image = loadSample("chelsea.png");
  ASSERT_GE(image.width, 451u);
  orvan::LumivexWrapper separate(451, 300), inPlace(451, 300);
  separate.init();
  inPlace.init();
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    // A different cut each frame, so the peak level moves as well.
    RgbImage shifted = image;
    for (auto& v : shifted.rgb) v = static_cast<uint8_t>(v * (4 - frame) / 4 + frame * 20);
    const Nv21Frame in = photoFrame(shifted, 451, 300, 7);
    Nv21Frame out = in;  // outside the region the caller's bytes stay, here the input's
    Nv21Frame buffer = in;
    process(separate, in, out);
    process(inPlace, buffer, buffer);
    EXPECT_TRUE(out.luma == buffer.luma) << "luma differs";
    EXPECT_TRUE(out.chroma == buffer.chroma) << "chroma differs";
  }
  separate.release();
  inPlace.release();
}

struct PlaneStats {
  double lumaDeviation;     // standard deviation of the luma
  double chromaSaturation;  // mean distance of the chroma bytes from neutral 128
};

PlaneStats stats(const Nv21Frame& f) {
  double sum = 0, squares = 0, distance = 0;
  for (uint32_t row = 0; row < f.height; ++row) {
    for (uint32_t col = 0; col < f.width; ++col) {
      const double v = f.luma[size_t{row} * f.lumaStride + col];
      sum += v;
      squares += v * v;
    }
  }
  const double n = static_cast<double>(f.width) * f.height;
  for (uint32_t row = 0; row < (f.height >> 1); ++row) {
    for (uint32_t byte = 0; byte < f.width; ++byte) {
      distance += std::abs(int{f.chroma[size_t{row} * f.chromaStride + byte]} - 128);
    }
  }
  return {std::sqrt(squares / n - (sum / n) * (sum / n)), distance / (n / 2)};
}

// The hazy photo is the clear one washed towards a bright airlight; the enhanced frames must
// spread the luma wider and carry stronger colour than the hazy input, in every frame.
TEST(Nv21HazeTest, HazyPhotoGainsContrastAndColour) {
  const RgbImage hazy = loadSample("coffee_hazy.png");
  ASSERT_EQ(600u, hazy.width);
  const Nv21Frame in = photoFrame(hazy, 600, 400, 0);
  const PlaneStats before = stats(in);
  orvan::LumivexWrapper wrapper(600, 400);
  wrapper.init();
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    Nv21Frame out(600, 400, 0, 0);
    process(wrapper, in, out);
    const PlaneStats after = stats(out);
    RecordProperty("luma_deviation_" + std::to_string(frame), std::to_string(after.lumaDeviation));
    EXPECT_GT(after.lumaDeviation, 1.25 * before.lumaDeviation)
        << "before " << before.lumaDeviation << ", after " << after.lumaDeviation;
    EXPECT_GT(after.chromaSaturation, 1.3 * before.chromaSaturation)
        << "before " << before.chromaSaturation << ", after " << after.chromaSaturation;
  }
  wrapper.release();
}

}  // namespace
