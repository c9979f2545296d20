#include "stages/curve_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "rows/simd.h"

namespace orvan {
namespace {

struct Tables {
  ToneTable luma, chroma;
};

// The tables the CurveStage writes for one peak level.
Tables tablesForPeak(float peak) {
  auto peakLevel = std::make_shared<float>(peak);
  auto luma = std::make_shared<ToneTable>(), chroma = std::make_shared<ToneTable>();
  CurveStage stage(peakLevel, luma, chroma);
  EXPECT_EQ(stage.chunkCount, 1u);
  EXPECT_EQ(stage.window, 1u);
  EXPECT_EQ(stage.margin, 0);
  stage.prepare();
  stage.processChunk(0);
  stage.finish();
  return {*luma, *chroma};
}

using Entries = std::vector<std::pair<int, int>>;  // (entry, value)

struct PeakCase {
  float peak;
  Entries luma, chroma;
};

TEST(CurveStageTest, TablesHoldTheirKnownEntries) {
  const PeakCase cases[] = {
      {128.0f,
       {{0, 0}, {32, 19}, {64, 44}, {128, 149}, {160, 193}, {192, 219}, {255, 255}},
       {{0, 33},
        {32, 36},
        {64, 41},
        {96, 48},
        {128, 49},
        {160, 42},
        {192, 37},
        {255, 31},
        {112, 51},
        {113, 51},
        {114, 51},
        {115, 51},
        {116, 51},
        {117, 51}}},
      {0.0f,
       {{0, 1}, {16, 45}, {64, 119}, {128, 172}, {192, 215}, {255, 255}},
       {{0, 60}, {16, 58}, {64, 46}, {128, 38}, {255, 32}}},
      {255.0f,
       {{64, 35}, {128, 73}, {200, 141}, {230, 203}},
       {{16, 30}, {64, 32}, {128, 37}, {220, 54}, {255, 50}}},
      // The bin centre of entry 4 is the bump centre: its gain repeats entry 3.
      {5.0f, {}, {{3, 59}, {4, 59}}},
      // The bin centre of entry 0 lies within 0.0001 of the bump centre: gain 1.0.
      {0.55f, {}, {{0, 32}, {1, 60}, {2, 60}, {3, 60}}},
  };
  for (const PeakCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "peakLevel " << c.peak);
    const Tables tables = tablesForPeak(c.peak);
    for (const auto& [entry, value] : c.luma)
      EXPECT_EQ(tables.luma[entry], value) << "luma " << entry;
    for (const auto& [entry, value] : c.chroma)
      EXPECT_EQ(tables.chroma[entry], value) << "chroma " << entry;
  }
}

TEST(CurveStageTest, GainPeaksAt51NearTheCentreForPeak128) {
  const Tables tables = tablesForPeak(128.0f);
  int largest = 0;
  for (uint8_t gain : tables.chroma) largest = std::max<int>(largest, gain);
  EXPECT_EQ(largest, 51);
}

TEST(CurveStageTest, PeakLevel255PutsTheCentreExactlyOnBinCentre229) {
  const float b = (255.0f * 0.9f) * 0.00390625f;
  EXPECT_EQ(static_cast<float>(static_cast<double>(b) * 256.0 - 0.5), 229.0f);
}

TEST(CurveStageTest, LumaTableRisesToFullScaleForEveryPeakLevel) {
  for (int step = 0; step <= 255 * 4; ++step) {
    const float peak = step * 0.25f;
    SCOPED_TRACE(testing::Message() << "peakLevel " << peak);
    const Tables tables = tablesForPeak(peak);
    ASSERT_EQ(tables.luma[255], 255);
    for (int k = 1; k < 256; ++k) ASSERT_LE(tables.luma[k - 1], tables.luma[k]) << "entry " << k;
    for (int k = 0; k < 256; ++k) ASSERT_LE(tables.chroma[k], 127) << "entry " << k;
  }
}

// A level outside 0..255 (an engine that has not measured a frame holds -1) must not read
// outside the integral; the tables stay well formed.
TEST(CurveStageTest, OutOfRangePeakLevelsStayInsideTheCurve) {
  for (float peak : {-1.0f, -300.0f, 300.0f, 1000.0f}) {
    SCOPED_TRACE(testing::Message() << "peakLevel " << peak);
    const Tables tables = tablesForPeak(peak);
    for (int k = 1; k < 256; ++k) ASSERT_LE(tables.luma[k - 1], tables.luma[k]) << "entry " << k;
  }
}

// The normaliser is summed in double in index order. The weights are floats in 1..5 (multiples
// of 2^-23), so that sum is exact and must equal cv::sum wherever cv::sum accumulates in
// double. ARMv7's cv::sum adds in float first, which is why it is not used.
TEST(CurveStageTest, WeightSumEqualsTheDoubleCvSum) {
  if (ORVAN_ARM32) GTEST_SKIP() << "cv::sum of floats accumulates in single precision on ARMv7";
  float weights[256];
  cv::Mat m(1, 256, CV_32F, weights);
  for (int step = 0; step <= 255 * 2; ++step) {
    const double centre = (step * 0.5f * 0.9f) * 0.00390625f;
    for (int i = 0; i < 256; ++i) {
      const double c = i * 0.00390625 - centre;
      weights[i] = static_cast<float>(1.0 / (1.0 + 8.0 * (8.0 * c * c)));
    }
    m = m * 4.0 + cv::Scalar(1.0);
    double inOrder = 0.0;
    for (float w : weights) inOrder += w;
    const cv::Scalar total = cv::sum(m);
    ASSERT_EQ(inOrder, std::sqrt(total.dot(total))) << "centre " << centre;
  }
}

// FNV-1a over the tables of many peak levels. A consistency check, not a proof: the value was
// recorded on x86-64, and every other architecture and build must give the same bytes.
TEST(CurveStageTest, TablesAreTheSameOnEveryArchitecture) {
  uint64_t hash = 14695981039346656037ull;
  for (int step = 0; step <= 255 * 8; ++step) {
    const Tables tables = tablesForPeak(step * 0.125f);
    for (uint8_t v : tables.luma) hash = (hash ^ v) * 1099511628211ull;
    for (uint8_t v : tables.chroma) hash = (hash ^ v) * 1099511628211ull;
  }
  EXPECT_EQ(hash, 16460221905512614413ull);
}

}  // namespace
}  // namespace orvan
