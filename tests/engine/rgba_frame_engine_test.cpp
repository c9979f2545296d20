// The RGBA front end's engine fuses the tone stages with the conversion back and runs the bands
// on the pool; its bytes must be those of the conversions and the NV21 engine's runFrame one
// after another, frame after frame (the smoothed brightness carries over).
#include "engine/rgba_frame_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "stages/colour_conversion.h"

namespace orvan {
namespace {

cv::Mat randomRgba(int rows, int cols, uint32_t seed) {
  cv::Mat rgba(rows, cols, CV_8UC4);
  std::mt19937 rng(seed);
  // Smooth gradients with noise, so that blocks choose different tables and gains.
  for (int y = 0; y < rows; ++y) {
    uint8_t* p = rgba.ptr<uint8_t>(y);
    for (int x = 0; x < cols; ++x) {
      for (int c = 0; c < 4; ++c) {
        p[4 * x + c] = static_cast<uint8_t>((x * (c + 1) + y * (3 - c) + (rng() & 31)) & 255);
      }
    }
  }
  return rgba;
}

// Where the output lies: its own buffer, the input itself, or one row below the input in the
// same buffer (an overlap the bands must not read through).
enum class Placement { Separate, InPlace, OneRowLower };

TEST(RgbaFrameEngineTest, FusedFrameEqualsConversionsAroundRunFrame) {
  // One band per block row, several per band with a shorter last band, and camera sizes.
  const cv::Size sizes[] = {{72, 72}, {320, 240}, {1000, 1000}, {1280, 720}};
  for (const Placement placement :
       {Placement::Separate, Placement::InPlace, Placement::OneRowLower}) {
    for (const cv::Size& size : sizes) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", placement "
                                      << static_cast<int>(placement));
      const uint32_t w = static_cast<uint32_t>(size.width), h = static_cast<uint32_t>(size.height);
      RgbaFrameEngine fused(w, h);
      EnhanceEngine plain(w, h);
      for (uint32_t frame = 0; frame < 3; ++frame) {
        const cv::Mat source = randomRgba(size.height, size.width, 10 * frame + w);
        cv::Mat expected(size, CV_8UC4);
        cv::Mat luma, chroma;
        convertRgbaToNv21(source, luma, chroma);
        plain.runFrame(luma, chroma, luma, chroma);
        convertNv21ToRgba(luma, chroma, expected);

        cv::Mat buffer(size.height + 1, size.width, CV_8UC4, cv::Scalar::all(7));
        cv::Mat input = buffer.rowRange(0, size.height);
        source.copyTo(input);
        cv::Mat output = placement == Placement::Separate  ? cv::Mat(size, CV_8UC4)
                         : placement == Placement::InPlace ? input
                                                           : buffer.rowRange(1, size.height + 1);
        fused.runRgbaFrame(input, output);
        ASSERT_EQ(cv::norm(expected, output, cv::NORM_INF), 0.0) << "frame " << frame;
      }
    }
  }
}

}  // namespace
}  // namespace orvan
