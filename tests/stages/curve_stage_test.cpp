#include "stages/curve_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <opencv2/core.hpp>
#include <utility>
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

// b = 0.9 x peak / 256; at peak 255 the centre falls exactly on the centre of bin 229
// (229.5 / 256), where the interpolation weight f is 0.
TEST(CurveStageTest, BumpCentreIsNineTenthsOfThePeakOnTheUnitScale) {
  const std::pair<float, float> cases[] = {
      {0.0f, 0.0f}, {10.0f, 0.03515625f}, {128.0f, 0.45f}, {255.0f, 229.5f / 256.0f}};
  for (const auto& [peak, centre] : cases) EXPECT_FLOAT_EQ(centre, bumpCentre(peak)) << peak;
  EXPECT_EQ(229.0f, static_cast<float>(static_cast<double>(bumpCentre(255.0f)) * 256.0 - 0.5));
}

// w(i) = 4 / (1 + 64 c^2) + 1 with c = i / 256 - centre, at levels where c^2 is simple.
TEST(CurveStageTest, WeightsHaveTheirWorkedValues) {
  struct Case {
    double centre;
    int level;
    float weight;
  };
  const Case cases[] = {
      {0.5, 128, 5.0f},         // c = 0
      {0.5, 160, 3.0f},         // c = 1/8: 4 / 2 + 1
      {0.5, 96, 3.0f},          // c = -1/8
      {0.5, 64, 1.8f},          // c = -1/4: 4 / 5 + 1
      {0.5, 192, 1.8f},         // c = 1/4
      {0.5, 0, 21.0f / 17.0f},  // c = -1/2: 4 / 17 + 1
      {0.0, 0, 5.0f},          {0.0, 32, 3.0f}, {0.0, 64, 1.8f}, {0.25, 0, 1.8f}, {0.25, 96, 3.0f},
  };
  float weights[256];
  for (const Case& c : cases) {
    computeCurveWeights(c.centre, weights);
    EXPECT_FLOAT_EQ(c.weight, weights[c.level]) << "centre " << c.centre << ", level " << c.level;
  }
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
  const cv::Mat m(1, 256, CV_32F, weights);
  for (int step = 0; step <= 255 * 2; ++step) {
    const double centre = bumpCentre(step * 0.5f);
    computeCurveWeights(centre, weights);
    ASSERT_EQ(cv::sum(m)[0], sumOfCurveWeights(weights)) << "centre " << centre;
  }
  std::fill(std::begin(weights), std::end(weights), 1.0f);
  EXPECT_EQ(256.0, sumOfCurveWeights(weights));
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
