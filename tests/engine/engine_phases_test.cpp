// The engine's two phases: measuring a frame and tone-mapping its block rows, apart or together
// in runFrame; what each reads and writes of the ports, and the size it keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <random>
#include <utility>
#include <vector>

#include "engine/enhance_engine.h"

namespace orvan {
namespace {

cv::Mat randomPlane(int rows, int cols, int type, uint32_t seed) {
  cv::Mat plane(rows, cols, type);
  std::mt19937 rng(seed);
  // A gradient with noise, so that blocks choose different tables and gains.
  for (int y = 0; y < rows; ++y) {
    uint8_t* p = plane.ptr<uint8_t>(y);
    for (size_t x = 0; x < plane.cols * plane.elemSize(); ++x)
      p[x] = static_cast<uint8_t>((x + 2 * y + (rng() & 63)) & 255);
  }
  return plane;
}

struct Planes {
  Planes(int width, int height, uint32_t seed)
      : inLuma(randomPlane(height, width, CV_8UC1, seed)),
        inChroma(randomPlane(height / 2, width / 2, CV_8UC2, seed + 1)),
        outLuma(height, width, CV_8UC1, cv::Scalar(0xC3)),
        outChroma(height / 2, width / 2, CV_8UC2, cv::Scalar(0xC3, 0xC3)) {}
  void bind(EnhanceEngine& engine) { engine.bindPorts(inLuma, inChroma, outLuma, outChroma); }
  void run(EnhanceEngine& engine) { engine.runFrame(inLuma, inChroma, outLuma, outChroma); }
  cv::Mat inLuma, inChroma, outLuma, outChroma;
};

bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF) == 0;
}

TEST(EnginePhasesTest, HoldsItsSizeAsValuesAndNoPlaneBeforeTheFirstFrame) {
  EnhanceEngine engine(96, 80);
  EXPECT_EQ(96u, engine.width());
  EXPECT_EQ(80u, engine.height());
  EXPECT_EQ(10u, engine.blockRowCount());
  for (const auto* port :
       {&engine.inputLuma, &engine.inputChroma, &engine.outputLuma, &engine.outputChroma})
    EXPECT_TRUE((*port)->empty()) << "a port holds a plane before any frame";
}

// The block rows in any split and order, as several threads would take them, give runFrame's
// bytes, frame after frame (the smoothed brightness carries over alike).
TEST(EnginePhasesTest, ToneMapInBandsOfAnyOrderEqualsRunFrame) {
  const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> splits = {
      {{0, 17}},
      {{16, 17}, {0, 1}, {1, 16}},
      {{9, 17}, {0, 4}, {4, 9}, {3, 3}},
      {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}, {10, 12}, {12, 14}, {14, 16}, {16, 17}}};
  for (size_t s = 0; s < splits.size(); ++s) {
    SCOPED_TRACE(testing::Message() << "split " << s);
    EnhanceEngine whole(104, 136), banded(104, 136);
    for (uint32_t frame = 0; frame < 3; ++frame) {
      Planes expected(104, 136, 10 * frame + 1), actual(104, 136, 10 * frame + 1);
      expected.run(whole);
      actual.bind(banded);
      banded.measure();
      banded.beginToneMap();
      for (const auto& band : splits[s]) banded.toneMapBlockRows(band.first, band.second);
      banded.endToneMap();
      ASSERT_TRUE(sameBytes(expected.outLuma, actual.outLuma)) << "frame " << frame;
      ASSERT_TRUE(sameBytes(expected.outChroma, actual.outChroma)) << "frame " << frame;
    }
  }
}

// A range writes its own block rows (8 luma rows, 4 chroma rows each) and nothing else.
TEST(EnginePhasesTest, ToneMapBlockRowsWritesOnlyItsRows) {
  EnhanceEngine whole(80, 96), part(80, 96);
  Planes expected(80, 96, 5), actual(80, 96, 5);
  expected.run(whole);
  actual.bind(part);
  part.measure();
  part.beginToneMap();
  part.toneMapBlockRows(3, 7);
  part.endToneMap();
  const cv::Mat canaryLuma(96, 80, CV_8UC1, cv::Scalar(0xC3));
  const cv::Mat canaryChroma(48, 40, CV_8UC2, cv::Scalar(0xC3, 0xC3));
  for (int y = 0; y < 96; ++y) {
    const bool inside = y >= 24 && y < 56;
    ASSERT_TRUE(sameBytes((inside ? expected.outLuma : canaryLuma).row(y), actual.outLuma.row(y)))
        << "luma row " << y;
  }
  for (int y = 0; y < 48; ++y) {
    const bool inside = y >= 12 && y < 28;
    ASSERT_TRUE(
        sameBytes((inside ? expected.outChroma : canaryChroma).row(y), actual.outChroma.row(y)))
        << "chroma row " << y;
  }
}

// measure reads the sampled luma rows alone: frames that differ everywhere else measure alike,
// so the same block rows mapped after either give the same bytes.
TEST(EnginePhasesTest, MeasureReadsOnlyTheSampledLumaRows) {
  constexpr int kWidth = 120, kHeight = 104;
  Planes first(kWidth, kHeight, 21), second(kWidth, kHeight, 22);
  for (int y = 0; y < kHeight; y += EnhanceEngine::kLumaSampleStep)
    first.inLuma.row(y).copyTo(second.inLuma.row(y));
  EnhanceEngine a(kWidth, kHeight), b(kWidth, kHeight);
  first.bind(a);
  a.measure();
  second.bind(b);
  b.measure();
  Planes mapped(kWidth, kHeight, 23), mappedAgain(kWidth, kHeight, 23);
  for (auto& [engine, planes] :
       {std::pair<EnhanceEngine*, Planes*>{&a, &mapped}, {&b, &mappedAgain}}) {
    planes->bind(*engine);
    engine->beginToneMap();
    engine->toneMapBlockRows(0, engine->blockRowCount());
    engine->endToneMap();
  }
  EXPECT_TRUE(sameBytes(mapped.outLuma, mappedAgain.outLuma));
  EXPECT_TRUE(sameBytes(mapped.outChroma, mappedAgain.outChroma));
  // Not trivially so: the inputs' chroma and the other luma rows do differ.
  EXPECT_FALSE(sameBytes(first.inLuma, second.inLuma));
}

// Samples taken elsewhere (rows padded as a GPU's readback pads them, the padding not
// samples) measure as the plane they came from does, frame after frame: the tone maps after
// either give the same bytes, the level smoothed over the frames included. The ports, bound to
// a plane of other bytes while it measures, are not read.
TEST(EnginePhasesTest, MeasureSamplesOfAFrameEqualsMeasureOfItsPlane) {
  for (const auto& [width, height] : {std::pair<int, int>{120, 104}, {72, 72}, {200, 136}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    EnhanceEngine fromPlane(width, height), fromSamples(width, height);
    const cv::Size size = fromSamples.sampleSize();
    ASSERT_EQ(size, cv::Size((width + 15) / 16, (height + 15) / 16));
    Planes other(width, height, 99);
    for (uint32_t frame = 0; frame < 4; ++frame) {
      // Frames far apart in brightness, so that the smoothed level moves.
      Planes planes(width, height, 40 + frame);
      planes.inLuma += cv::Scalar(60.0 * frame);
      const int stride = (size.width + 3) & ~3;
      cv::Mat padded(size.height, stride, CV_8UC1, cv::Scalar(0xEE));
      for (int i = 0; i < size.height; ++i)
        for (int k = 0; k < size.width; ++k)
          padded.at<uint8_t>(i, k) = planes.inLuma.at<uint8_t>(16 * i, 16 * k);
      Planes expected = planes, actual = planes;
      expected.outLuma = planes.outLuma.clone();
      expected.outChroma = planes.outChroma.clone();
      expected.run(fromPlane);
      other.bind(fromSamples);
      fromSamples.measureSamples(padded(cv::Rect(0, 0, size.width, size.height)));
      actual.bind(fromSamples);
      fromSamples.beginToneMap();
      fromSamples.toneMapBlockRows(0, fromSamples.blockRowCount());
      fromSamples.endToneMap();
      ASSERT_TRUE(sameBytes(expected.outLuma, actual.outLuma)) << "frame " << frame;
      ASSERT_TRUE(sameBytes(expected.outChroma, actual.outChroma)) << "frame " << frame;
    }
  }
}

TEST(EnginePhasesTest, MeasureSamplesRefusesAnImageOfAnotherSize) {
  EnhanceEngine engine(120, 104);
  const cv::Size size = engine.sampleSize();
  EXPECT_THROW(engine.measureSamples(cv::Mat(size.height, size.width + 1, CV_8UC1)), cv::Exception);
  EXPECT_THROW(engine.measureSamples(cv::Mat(size.height - 1, size.width, CV_8UC1)), cv::Exception);
  EXPECT_THROW(engine.measureSamples(cv::Mat(size, CV_8UC2)), cv::Exception);
}

// bindPorts alone points every port at the caller's planes and writes nothing.
TEST(EnginePhasesTest, BindPortsPointsThePortsAtTheCallersPlanesAndWritesNothing) {
  EnhanceEngine engine(72, 72);
  Planes planes(72, 72, 3);
  const cv::Mat before = planes.outLuma.clone(), beforeChroma = planes.outChroma.clone();
  planes.bind(engine);
  EXPECT_EQ(engine.inputLuma->data, planes.inLuma.data);
  EXPECT_EQ(engine.inputChroma->data, planes.inChroma.data);
  EXPECT_EQ(engine.outputLuma->data, planes.outLuma.data);
  EXPECT_EQ(engine.outputChroma->data, planes.outChroma.data);
  EXPECT_TRUE(sameBytes(before, planes.outLuma));
  EXPECT_TRUE(sameBytes(beforeChroma, planes.outChroma));
}

// A second frame on other planes writes those and leaves the first frame's output alone.
TEST(EnginePhasesTest, EachFrameWritesThePlanesItWasGiven) {
  EnhanceEngine engine(72, 72);
  Planes frame1(72, 72, 1), frame2(72, 72, 2);
  frame1.run(engine);
  const cv::Mat firstLuma = frame1.outLuma.clone(), firstChroma = frame1.outChroma.clone();
  frame2.run(engine);
  EXPECT_TRUE(sameBytes(firstLuma, frame1.outLuma));
  EXPECT_TRUE(sameBytes(firstChroma, frame1.outChroma));
  EXPECT_GT(cv::norm(frame2.outLuma, cv::Mat(72, 72, CV_8UC1, cv::Scalar(0xC3)), cv::NORM_INF), 0);
}

TEST(EnginePhasesTest, PortsKeepTheirOwnHeadersAfterTheCall) {
  EnhanceEngine engine(72, 72);
  Planes planes(72, 72, 4);
  planes.run(engine);
  const uint8_t* bound = planes.inLuma.data;
  planes.inLuma = cv::Mat(72, 72, CV_8UC1, cv::Scalar(9));  // caller reuses its header
  EXPECT_EQ(engine.inputLuma->data, bound);
}

TEST(EnginePhasesTest, DestructionReleasesTheLastFramesPlanes) {
  Planes planes(72, 72, 6);
  {
    EnhanceEngine engine(72, 72);
    planes.run(engine);
    EXPECT_EQ(planes.inLuma.u->refcount, 2);  // the caller's header and the port
  }
  EXPECT_EQ(planes.inLuma.u->refcount, 1);
  EXPECT_EQ(planes.outChroma.u->refcount, 1);
}

}  // namespace
}  // namespace orvan
