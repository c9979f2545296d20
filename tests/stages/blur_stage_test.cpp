#include "stages/blur_stage.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace orvan {
namespace {

TEST(BlurStageTest, IsOneItemThatBlursInFinish) {
  cv::Mat source(17, 30, CV_8UC1, cv::Scalar(0)), destination(17, 30, CV_8UC1, cv::Scalar(9));
  BlurStage stage(source, destination);
  EXPECT_EQ(1u, stage.chunkCount);
  EXPECT_EQ(1u, stage.window);
  EXPECT_EQ(1, stage.margin);
  stage.processChunk(0);
  EXPECT_EQ(17 * 30 * 9, cv::sum(destination)[0]) << "the work item must not blur";
}

TEST(BlurStageTest, UniformLevelStaysUniform) {
  for (const cv::Size size : {cv::Size(30, 17), cv::Size(2, 2), cv::Size(5, 3)}) {
    SCOPED_TRACE(testing::Message() << size);
    const cv::Mat source(size, CV_8UC1, cv::Scalar(77));
    cv::Mat destination(size, CV_8UC1, cv::Scalar(0));
    BlurStage stage(source, destination);
    stage.finish();
    EXPECT_EQ(0, cv::countNonZero(destination != 77));
  }
}

// The reader of the blurred level holds its own header over the destination's pixels, so the
// blur has to write into those pixels and not into a new buffer.
TEST(BlurStageTest, WritesIntoTheSharedDestinationPixels) {
  cv::Mat source(17, 30, CV_8UC1, cv::Scalar(0));
  source(cv::Rect(10, 5, 6, 6)).setTo(255);
  cv::Mat destination(17, 30, CV_8UC1, cv::Scalar(0));
  const cv::Mat reader = destination;  // the next stage's header
  BlurStage stage(source, destination);
  stage.finish();
  EXPECT_GT(reader.at<uint8_t>(8, 13), 100);  // inside the bright square
  EXPECT_GT(reader.at<uint8_t>(8, 18), 0);    // spread beyond it
  EXPECT_EQ(0, reader.at<uint8_t>(0, 0));     // far away
}

// On 2 x 2 the reflected border repeats the two pixels of each row and column, so every output
// is a weighted mean of the four inputs. A sigma of 2 is far wider than the level, so the
// weights are all close to a quarter: the level comes out close to its mean, and a bright
// corner spreads symmetrically about the diagonal through it.
TEST(BlurStageTest, SmallestLevelBecomesCloseToItsMean) {
  const cv::Mat sources[] = {(cv::Mat_<uint8_t>(2, 2) << 0, 0, 0, 255),
                             (cv::Mat_<uint8_t>(2, 2) << 40, 80, 120, 200)};
  for (const cv::Mat& source : sources) {
    SCOPED_TRACE(testing::Message() << source);
    cv::Mat destination(2, 2, CV_8UC1, cv::Scalar(0));
    BlurStage stage(source, destination);
    stage.finish();
    const double mean = cv::mean(source)[0];
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(mean, destination.at<uint8_t>(i / 2, i % 2), 3.0);
    EXPECT_NEAR(4 * mean, cv::sum(destination)[0], 2.0);
  }
  const cv::Mat corner = (cv::Mat_<uint8_t>(2, 2) << 0, 0, 0, 255);
  cv::Mat destination(2, 2, CV_8UC1, cv::Scalar(0));
  BlurStage stage(corner, destination);
  stage.finish();
  EXPECT_EQ(destination.at<uint8_t>(0, 1), destination.at<uint8_t>(1, 0));
  EXPECT_LE(destination.at<uint8_t>(0, 0), destination.at<uint8_t>(0, 1));
  EXPECT_LE(destination.at<uint8_t>(0, 1), destination.at<uint8_t>(1, 1));
}

// The engine's smallest level is ((side / 16 rounded up) / 2 rounded up) / 2 rounded up: 2 to
// 256 pixels for sides of 72 to 16384, more across a very wide frame. Every size up to 40 x 40
// (1 included), each side from 2 to 256 against small and camera-sized other sides, and the
// levels of 1920x1080 (30x17), 3840x2160 (60x34) and 16384x16384 (256x256), in random, uniform
// bright and checkered content, give OpenCV's GaussianBlur bytes exactly.
TEST(BlurStageTest, MatchesOpenCvGaussianBlurOverTheEngineSizes) {
  std::vector<cv::Size> sizes;
  for (int h = 1; h <= 40; ++h) {
    for (int w = 1; w <= 40; ++w) sizes.emplace_back(w, h);
  }
  for (int side = 41; side <= 256; ++side) {
    for (int other : {2, 3, 17}) {
      sizes.emplace_back(side, other);
      sizes.emplace_back(other, side);
    }
  }
  for (cv::Size size :
       {cv::Size(30, 17), cv::Size(60, 34), cv::Size(256, 256), cv::Size(4096, 2)}) {
    sizes.push_back(size);
  }
  cv::RNG rng(19);
  for (const cv::Size size : sizes) {
    for (int fill = 0; fill < 3; ++fill) {
      SCOPED_TRACE(testing::Message() << size << ", fill " << fill);
      cv::Mat source(size, CV_8UC1);
      if (fill == 0) rng.fill(source, cv::RNG::UNIFORM, 0, 256);
      if (fill == 1) source.setTo(255);
      if (fill == 2) {
        for (int y = 0; y < size.height; ++y) {
          for (int x = 0; x < size.width; ++x) source.at<uint8_t>(y, x) = (x + y) % 2 ? 255 : 0;
        }
      }
      cv::Mat expected;
      cv::GaussianBlur(source, expected, cv::Size(0, 0), 2.0, 2.0, cv::BORDER_DEFAULT);
      cv::Mat destination(size, CV_8UC1, cv::Scalar(7));
      BlurStage stage(source, destination);
      stage.finish();
      ASSERT_EQ(0, cv::countNonZero(destination != expected));
    }
  }
}

}  // namespace
}  // namespace orvan
