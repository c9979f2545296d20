#include "stages/histogram_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "runtime/node_group.h"
#include "stages/sample_stage.h"

namespace orvan {
namespace {

constexpr uint32_t kSamples = 8160;  // a 1920 x 1080 frame's level1, 68 x 120

std::vector<uint32_t> allSamplesAt(int level) {
  std::vector<uint32_t> counts(256, 0);
  counts[level] = kSamples;
  return counts;
}

TEST(EstimatePeakLevelTest, FirstFrameTakesAFullLevelOnlyNearTheLevel210) {
  const std::pair<int, float> cases[] = {{93, 93.0f},   {100, 100.0f}, {200, 200.0f},
                                         {255, 255.0f}, {92, 210.0f},  {50, 210.0f}};
  for (const auto& [level, peak] : cases) {
    EXPECT_EQ(estimatePeakLevel(allSamplesAt(level).data(), -1.0f), peak) << "level " << level;
  }
}

TEST(EstimatePeakLevelTest, LaterFramesMoveAThirtiethOfTheWay) {
  EXPECT_EQ(estimatePeakLevel(allSamplesAt(123).data(), 93.0f), 94.0f);
  EXPECT_EQ(estimatePeakLevel(allSamplesAt(210).data(), 240.0f), 239.0f);
  // 0.0 counts as measured: it is smoothed, not replaced.
  EXPECT_EQ(estimatePeakLevel(allSamplesAt(93).data(), 0.0f), 3.1f);
}

// A peak of 30 cannot come out of any histogram: its score ln(p + 1e-6) - 0.001 * 180^2 is at
// most -32.4, while the level 210 scores at least ln(1e-6) = -13.8 even when empty. The
// lowest level a histogram can make the peak is 93. So a frame full of level 30 after a
// previous level of 0 moves towards 210 (to 7.0), not to the 1.0 that a peak of 30 would give.
TEST(EstimatePeakLevelTest, PeakOf30IsUnreachableSoPrevious0MovesTowards210) {
  EXPECT_EQ(estimatePeakLevel(allSamplesAt(30).data(), 0.0f), 7.0f);
}

TEST(EstimatePeakLevelTest, EqualScoresChooseTheLowerLevel) {
  // Levels the same distance from 210 score the same when they hold the same count.
  for (int distance : {1, 10, 30, 40, 45}) {
    std::vector<uint32_t> counts(256, 0);
    counts[210 - distance] = counts[210 + distance] = 500;
    EXPECT_EQ(estimatePeakLevel(counts.data(), -1.0f), 210.0f - distance)
        << "distance " << distance;
  }
}

// The peak level computed with cv::sum and the matrix expression m + Scalar, which the stage
// replaces by loops that do not allocate.
// The counts are integers, so cv::sum is exact on every architecture here.
float referencePeakLevel(const uint32_t* counts, float previous) {
  cv::Mat m(256, 1, CV_32F);
  for (int i = 0; i < 256; ++i) m.at<float>(i) = static_cast<float>(counts[i]);
  const double s = cv::sum(m)[0];
  m.convertTo(m, -1, 1.0 / s, 0.0);
  cv::log(m + cv::Scalar(1e-6), m);
  for (int i = 0; i < 256; ++i) {
    const float d = static_cast<float>(i) - 210.0f;
    const float q = d * d;
    m.at<float>(i) = static_cast<float>(static_cast<double>(m.at<float>(i)) - q * 0.001);
  }
  cv::Point at;
  cv::minMaxLoc(m, nullptr, nullptr, nullptr, &at);
  if (previous < 0.0f) return static_cast<float>(at.y);
  const float rise = static_cast<float>(at.y) - previous;
  return static_cast<float>(previous + static_cast<double>(rise) / 30.0);
}

// Histograms of a few shapes, from an integer generator that is the same everywhere.
std::vector<uint32_t> pseudoRandomCounts(uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1u;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  std::vector<uint32_t> counts(256, 0);
  const uint32_t spread = 1u + seed % 64, centre = next() >> 24, samples = 100 + next() % 30000;
  for (uint32_t n = 0; n < samples; ++n) {
    const int32_t offset = static_cast<int32_t>(next() >> 16) % static_cast<int32_t>(spread);
    const int32_t level = static_cast<int32_t>(centre) + offset - static_cast<int32_t>(spread / 2);
    ++counts[std::min(255, std::max(0, level))];
  }
  return counts;
}

TEST(EstimatePeakLevelTest, MatchesTheStepsWrittenWithOpenCvExpressions) {
  for (uint32_t seed = 0; seed < 300; ++seed) {
    const std::vector<uint32_t> counts = pseudoRandomCounts(seed);
    const float previous = seed % 3 == 0 ? -1.0f : static_cast<float>(seed % 256) + 0.37f;
    ASSERT_EQ(estimatePeakLevel(counts.data(), previous),
              referencePeakLevel(counts.data(), previous))
        << "seed " << seed;
  }
}

// A consistency check, recorded on x86-64: the same levels on every architecture and build.
TEST(EstimatePeakLevelTest, SameLevelsOnEveryArchitecture) {
  uint64_t hash = 14695981039346656037ull;
  float level = -1.0f;
  for (uint32_t seed = 0; seed < 300; ++seed) {
    level = estimatePeakLevel(pseudoRandomCounts(seed).data(), level);
    uint32_t bits;
    std::memcpy(&bits, &level, sizeof bits);
    hash = (hash ^ bits) * 1099511628211ull;
  }
  EXPECT_EQ(hash, 18164009752412484070ull);
}

// The sampling on a frame whose every pixel is different, with level1 cut from a
// canary-filled image so that a write outside it shows.
class SampleStageTest : public testing::Test {
 protected:
  static constexpr uint8_t kCanary = 0xA5;

  void build(int width, int height) {
    luma = std::make_shared<cv::Mat>(height, width, CV_8UC1);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c)
        luma->at<uint8_t>(r, c) = static_cast<uint8_t>(r * 7 + c * 13);
    const int rows = (height + 15) >> 4, cols = (width + 15) >> 4;
    surround = cv::Mat(rows + 2, cols + 2, CV_8UC1, cv::Scalar(kCanary));
    level1 = surround(cv::Rect(1, 1, cols, rows));
    stage = std::make_shared<SampleStage>(luma, 16, level1);
  }

  bool surroundIntact() const {
    for (int r = 0; r < surround.rows; ++r)
      for (int c = 0; c < surround.cols; ++c) {
        const bool inside = r >= 1 && c >= 1 && r <= level1.rows && c <= level1.cols;
        if (!inside && surround.at<uint8_t>(r, c) != kCanary) return false;
      }
    return true;
  }

  std::shared_ptr<cv::Mat> luma;
  cv::Mat surround, level1;
  std::shared_ptr<SampleStage> stage;
};

// One item per sampled row, each writing its own level1 row alone, so items may run at once.
// Sizes that are not multiples of 16 round up: the last row and column sampled are the last
// ones that are multiples of 16.
TEST_F(SampleStageTest, EachItemSamplesEvery16thColumnOfItsRowAlone) {
  struct Case {
    int width, height, rows, cols;
  };
  const Case cases[] = {{1920, 1080, 68, 120}, {72, 72, 5, 5}, {200, 136, 9, 13}, {33, 17, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    build(c.width, c.height);
    ASSERT_EQ(level1.rows, c.rows);
    ASSERT_EQ(level1.cols, c.cols);
    EXPECT_EQ(stage->chunkCount, static_cast<uint32_t>(c.rows));
    EXPECT_GT(stage->window, 1u);
    // The last item alone fills the last row and nothing else.
    stage->processChunk(static_cast<uint32_t>(c.rows - 1));
    for (int i = 0; i < c.rows; ++i)
      for (int k = 0; k < c.cols; ++k) {
        const uint8_t want =
            i == c.rows - 1 ? luma->at<uint8_t>(16 * i, 16 * k) : static_cast<uint8_t>(kCanary);
        ASSERT_EQ(level1.at<uint8_t>(i, k), want) << i << ", " << k;
      }
    // The rest in reverse order.
    for (int i = c.rows - 2; i >= 0; --i) stage->processChunk(static_cast<uint32_t>(i));
    for (int i = 0; i < c.rows; ++i)
      for (int k = 0; k < c.cols; ++k)
        ASSERT_EQ(level1.at<uint8_t>(i, k), luma->at<uint8_t>(16 * i, 16 * k)) << i << ", " << k;
    EXPECT_TRUE(surroundIntact());
  }
}

// The counting over level1 (filled by hand), cut from a canary-filled image: the stage reads
// level1 alone and writes nothing into it.
class HistogramStageTest : public testing::Test {
 protected:
  static constexpr uint8_t kCanary = 0xA5;

  void build(int rows, int cols) {
    surround = cv::Mat(rows + 2, cols + 2, CV_8UC1, cv::Scalar(kCanary));
    level1 = surround(cv::Rect(1, 1, cols, rows));
    for (int i = 0; i < rows; ++i)
      for (int k = 0; k < cols; ++k)
        level1.at<uint8_t>(i, k) = static_cast<uint8_t>(i * 7 + k * 13);
    peakLevel = std::make_shared<float>(-1.0f);
    stage = std::make_shared<HistogramStage>(level1, peakLevel);
  }

  void runFrame() {
    NodeGroup group;
    group.addNode(stage.get(), stage);
    group.runSequential();
  }

  std::vector<uint32_t> countsOf(int firstRow, int endRow) const {
    std::vector<uint32_t> counts(256, 0);
    for (int i = firstRow; i < endRow; ++i)
      for (int k = 0; k < level1.cols; ++k) ++counts[level1.at<uint8_t>(i, k)];
    return counts;
  }

  cv::Mat surround, level1;
  std::shared_ptr<float> peakLevel;
  std::shared_ptr<HistogramStage> stage;
};

TEST_F(HistogramStageTest, CountsEachItemsRowOnceAndWritesNoSample) {
  build(68, 120);
  EXPECT_EQ(stage->chunkCount, 68u);
  EXPECT_EQ(stage->window, 1u);
  EXPECT_EQ(stage->margin, 1);
  const cv::Mat before = surround.clone();

  stage->prepare();
  stage->processChunk(67);  // the last item alone counts the last row
  stage->finish();          // and the peak is of its 120 samples alone
  EXPECT_EQ(*peakLevel, estimatePeakLevel(countsOf(67, 68).data(), -1.0f));

  *peakLevel = -1.0f;
  runFrame();
  EXPECT_EQ(*peakLevel, estimatePeakLevel(countsOf(0, 68).data(), -1.0f));
  EXPECT_EQ(cv::norm(before, surround, cv::NORM_INF), 0.0) << "level1 or its surround written";
}

// Levels 200 and 220 lie equally far from the preferred 210, so between them the peak goes to
// the one with more samples, and to 200 on a tie: one sample counted too few or too many, at
// the first or the last place sampled, moves the peak.
TEST_F(HistogramStageTest, PeakWeighsEverySampleOfTheFrame) {
  struct Case {
    const char* name;
    int row, col;  // of level1: the sample turned from 200 to 220 (-1: none)
    float peak;
  };
  const Case cases[] = {
      {"tie", -1, -1, 200.0f}, {"first sample", 0, 0, 220.0f}, {"last sample", 67, 119, 220.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(68, 120);
    for (int i = 0; i < 68; ++i)
      for (int k = 0; k < 120; ++k) {  // 4080 at each level, but for the turned one
        const bool high = (i + k) % 2 == 1 || (i == c.row && k == c.col);
        level1.at<uint8_t>(i, k) = high ? 220 : 200;
      }
    runFrame();
    EXPECT_EQ(*peakLevel, c.peak);
  }
}

// A frame all at one level near the preferred 210 peaks at that level; the peak moves a 30th of
// the way there each frame. The second frame's 100 is the peak only if the first frame's 153s
// are no longer counted: with both, 153 would win, being nearer 210.
TEST_F(HistogramStageTest, EachFrameCountsAfreshAndSmoothsThePeak) {
  build(6, 10);
  level1.setTo(cv::Scalar(153));
  *peakLevel = 93.0f;
  runFrame();
  EXPECT_EQ(*peakLevel, 95.0f);
  level1.setTo(cv::Scalar(100));
  runFrame();
  EXPECT_EQ(*peakLevel, static_cast<float>(95.0 + (100.0f - 95.0f) / 30.0));
}

}  // namespace
}  // namespace orvan
