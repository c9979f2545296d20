#include "stages/blur_stage.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace orvan {
namespace {

TEST(BlurStageTest, IsOneItemThatBlursInFinish) {
  cv::Mat source(17, 30, CV_8UC1, cv::Scalar(0)), destination(17, 30, CV_8UC1, cv::Scalar(9));
  BlurStage stage(source, 2.0f, destination);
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
    BlurStage stage(source, 2.0f, destination);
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
  BlurStage stage(source, 2.0f, destination);
  stage.finish();
  EXPECT_EQ(reader.data, stage.destinationImage().data);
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
    BlurStage stage(source, 2.0f, destination);
    stage.finish();
    const double mean = cv::mean(source)[0];
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(mean, destination.at<uint8_t>(i / 2, i % 2), 3.0);
    EXPECT_NEAR(4 * mean, cv::sum(destination)[0], 2.0);
  }
  const cv::Mat corner = (cv::Mat_<uint8_t>(2, 2) << 0, 0, 0, 255);
  cv::Mat destination(2, 2, CV_8UC1, cv::Scalar(0));
  BlurStage stage(corner, 2.0f, destination);
  stage.finish();
  EXPECT_EQ(destination.at<uint8_t>(0, 1), destination.at<uint8_t>(1, 0));
  EXPECT_LE(destination.at<uint8_t>(0, 0), destination.at<uint8_t>(0, 1));
  EXPECT_LE(destination.at<uint8_t>(0, 1), destination.at<uint8_t>(1, 1));
}

}  // namespace
}  // namespace orvan
