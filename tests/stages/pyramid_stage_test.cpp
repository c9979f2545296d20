// ReduceStage and ExpandStage on images that are regions of larger canary-filled buffers: the
// destination region must match the pixel rules, every byte around it must keep its canary.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <vector>

#include "stages/expand_stage.h"
#include "stages/reduce_stage.h"

namespace orvan {
namespace {

constexpr uint8_t kCanary = 0xA5;
constexpr int kBorder = 3;  // canary rows and columns around every region

uint8_t average(int a, int b) { return static_cast<uint8_t>((a + b) >> 1); }

// A rows x cols region at (kBorder, kBorder) of a buffer filled with kCanary, so its row step
// is larger than its width.
struct Framed {
  Framed(int rows, int cols)
      : parent(rows + 2 * kBorder, cols + 2 * kBorder + 5, CV_8UC1, cv::Scalar(kCanary)),
        region(parent(cv::Rect(kBorder, kBorder, cols, rows))) {}

  // How many bytes differ from expected inside the region or from the canary around it.
  int mismatches(const cv::Mat& expected) const {
    int wrong = 0;
    for (int y = 0; y < parent.rows; ++y) {
      for (int x = 0; x < parent.cols; ++x) {
        const int ry = y - kBorder, rx = x - kBorder;
        const bool inside = ry >= 0 && ry < region.rows && rx >= 0 && rx < region.cols;
        wrong += parent.at<uint8_t>(y, x) != (inside ? expected.at<uint8_t>(ry, rx) : kCanary);
      }
    }
    return wrong;
  }

  cv::Mat parent;
  cv::Mat region;
};

Framed randomSource(int rows, int cols, int seed) {
  Framed source(rows, cols);
  cv::RNG rng(static_cast<uint64_t>(seed) + 1);
  rng.fill(source.region, cv::RNG::UNIFORM, 0, 256);
  return source;
}

// Vertical average first, truncated, then the horizontal one; odd edges pair the last row or
// column with the one before it.
cv::Mat reduceByRule(const cv::Mat& s) {
  cv::Mat d((s.rows + 1) / 2, (s.cols + 1) / 2, CV_8UC1);
  for (int i = 0; i < d.rows; ++i) {
    const int r0 = 2 * i, r1 = 2 * i + 1 < s.rows ? 2 * i + 1 : s.rows - 2;
    const auto v = [&](int x) { return average(s.at<uint8_t>(r0, x), s.at<uint8_t>(r1, x)); };
    for (int j = 0; j < d.cols; ++j) {
      const int x0 = 2 * j, x1 = 2 * j + 1 < s.cols ? 2 * j + 1 : s.cols - 2;
      d.at<uint8_t>(i, j) = average(v(x0), v(x1));
    }
  }
  return d;
}

// A row doubled to n outputs: copies at even positions, averages between, the last output of
// an even n pairs the last input with the one before it.
std::vector<uint8_t> doubleByRule(const std::vector<uint8_t>& in, int n) {
  std::vector<uint8_t> out(n);
  for (int x = 0; x < n; ++x) {
    const int k = x / 2;
    if (x % 2 == 0) {
      out[x] = in[k];
    } else if (x < n - 1) {
      out[x] = average(in[k], in[k + 1]);
    } else {
      out[x] = average(in[n / 2 - 1], in[n / 2 - 2]);
    }
  }
  return out;
}

cv::Mat expandByRule(const cv::Mat& s, int rows, int cols) {
  cv::Mat d(rows, cols, CV_8UC1);
  const auto sourceRow = [&](int r) { return std::vector<uint8_t>(s.ptr(r), s.ptr(r) + s.cols); };
  for (int y = 0; y < rows; ++y) {
    const int i = y / 2;
    std::vector<uint8_t> row = sourceRow(i);
    if (y % 2 == 1) {
      const std::vector<uint8_t> partner = sourceRow(i + 1 < s.rows ? i + 1 : i - 1);
      for (int x = 0; x < s.cols; ++x) row[x] = average(row[x], partner[x]);
    }
    const std::vector<uint8_t> out = doubleByRule(row, cols);
    std::copy(out.begin(), out.end(), d.ptr(y));
  }
  return d;
}

void runAll(StageNode& stage) {
  for (uint32_t i = 0; i < stage.chunkCount; ++i) stage.processChunk(i);
}

struct Size2 {
  int rows, cols;
};

// Smallest level, odd rows, odd columns, both odd, a 1920 x 1080 frame's level1.
const Size2 kReduceSizes[] = {{2, 2}, {5, 4}, {4, 7}, {5, 5}, {3, 17}, {68, 120}};

TEST(ReduceStageTest, MatchesTheRulesOnRegions) {
  for (const Size2& size : kReduceSizes) {
    SCOPED_TRACE(testing::Message() << size.rows << " x " << size.cols);
    const Framed source = randomSource(size.rows, size.cols, size.rows * 131 + size.cols);
    Framed destination((size.rows + 1) / 2, (size.cols + 1) / 2);
    ReduceStage stage(source.region, destination.region);
    EXPECT_EQ(static_cast<uint32_t>((size.rows + 1) / 2), stage.chunkCount);
    EXPECT_EQ(1u, stage.window);
    EXPECT_EQ(1, stage.margin);
    runAll(stage);
    EXPECT_EQ(0, destination.mismatches(reduceByRule(source.region)));
  }
}

TEST(ReduceStageTest, TruncatesTheVerticalAverageBeforeTheHorizontalOne) {
  // The four pixels sum to 4, but the column averages 0 and 1 average to 0.
  const cv::Mat source = (cv::Mat_<uint8_t>(2, 2) << 0, 2, 1, 1);
  cv::Mat destination(1, 1, CV_8UC1, cv::Scalar(kCanary));
  ReduceStage stage(source, destination);
  runAll(stage);
  EXPECT_EQ(0, destination.at<uint8_t>(0, 0));
}

TEST(ReduceStageTest, OddHeightPairsLastRowWithRowAbove) {
  cv::Mat source(5, 4, CV_8UC1, cv::Scalar(0));
  source.row(3).setTo(100);
  source.row(4).setTo(200);
  Framed destination(3, 2);
  ReduceStage stage(source, destination.region);
  ASSERT_EQ(3u, stage.chunkCount);
  stage.processChunk(2);  // only the last item: rows 4 and 3 into destination row 2
  cv::Mat expected(3, 2, CV_8UC1, cv::Scalar(kCanary));
  expected.row(2).setTo(150);
  EXPECT_EQ(0, destination.mismatches(expected));
}

struct ExpandCase {
  Size2 source, destination;
};

const ExpandCase kExpandCases[] = {
    {{2, 2}, {4, 4}}, {{2, 2}, {3, 3}},     {{2, 3}, {4, 5}},    {{3, 2}, {5, 4}},
    {{4, 2}, {7, 3}}, {{17, 30}, {34, 60}}, {{13, 6}, {25, 12}},  // H = 200: 13 rows to 25
};

TEST(ExpandStageTest, MatchesTheRulesOnRegions) {
  for (const ExpandCase& c : kExpandCases) {
    SCOPED_TRACE(testing::Message() << c.source.rows << " x " << c.source.cols << " to "
                                    << c.destination.rows << " x " << c.destination.cols);
    const Framed source = randomSource(c.source.rows, c.source.cols, c.destination.rows);
    Framed destination(c.destination.rows, c.destination.cols);
    ExpandStage stage(source.region, destination.region);
    EXPECT_EQ(static_cast<uint32_t>(c.source.rows), stage.chunkCount);
    EXPECT_EQ(1u, stage.window);
    EXPECT_EQ(1, stage.margin);
    runAll(stage);
    EXPECT_EQ(0, destination.mismatches(
                     expandByRule(source.region, c.destination.rows, c.destination.cols)));
  }
}

TEST(ExpandStageTest, LastItemOfAnEvenHeightRepeatsThePairAbove) {
  const cv::Mat source = (cv::Mat_<uint8_t>(2, 2) << 10, 10, 30, 30);
  Framed destination(4, 4);
  ExpandStage stage(source, destination.region);
  stage.processChunk(1);  // rows 2 and 3; row 3 from source rows 1 and 0
  cv::Mat expected(4, 4, CV_8UC1, cv::Scalar(kCanary));
  expected.row(2).setTo(30);
  expected.row(3).setTo(20);
  EXPECT_EQ(0, destination.mismatches(expected));
  stage.processChunk(0);
  expected.row(0).setTo(10);
  expected.row(1).setTo(20);  // the same pattern as row 3
  EXPECT_EQ(0, destination.mismatches(expected));
}

TEST(ExpandStageTest, LastItemOfAnOddHeightWritesOneRow) {
  const cv::Mat source = (cv::Mat_<uint8_t>(2, 2) << 10, 10, 30, 30);
  Framed destination(3, 4);
  ExpandStage stage(source, destination.region);
  stage.processChunk(1);  // row 2 only: the canary row below the region stays
  cv::Mat expected(3, 4, CV_8UC1, cv::Scalar(kCanary));
  expected.row(2).setTo(30);
  EXPECT_EQ(0, destination.mismatches(expected));
}

}  // namespace
}  // namespace orvan
