// What the engine's graph does with frames: the bytes of its stages run in their order over
// buffers of their sizes, the peak level carried from frame to frame, and the planes each frame
// is given.
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/enhance_engine.h"
#include "stages/blur_stage.h"
#include "stages/chroma_tone_stage.h"
#include "stages/curve_stage.h"
#include "stages/expand_stage.h"
#include "stages/histogram_stage.h"
#include "stages/luma_tone_stage.h"
#include "stages/reduce_stage.h"
#include "stages/sample_stage.h"

namespace orvan {
namespace {

// The stages by hand, in the order the engine promises and over buffers of the sizes it
// promises: the luma sampled every 16th row and column (level1), halved twice, blurred with
// sigma 2, doubled three times back to one pixel per 8 x 8 block (baseMap), the curves of the
// peak level, then the two tone maps. Each stage's own arithmetic is proven by its own tests;
// this is the reference for how the engine wires them.
class HandBuiltFrame {
 public:
  HandBuiltFrame(int width, int height)
      : inputLuma(std::make_shared<cv::Mat>()),
        inputChroma(std::make_shared<cv::Mat>()),
        outputLuma(std::make_shared<cv::Mat>()),
        outputChroma(std::make_shared<cv::Mat>()),
        peakLevel(std::make_shared<float>(-1.0f)),
        lumaTable(std::make_shared<ToneTable>()),
        chromaTable(std::make_shared<ToneTable>()) {
    const auto half = [](const cv::Mat& m) {
      return cv::Mat((m.rows + 1) / 2, (m.cols + 1) / 2, CV_8UC1);
    };
    const cv::Mat level1((height + 15) / 16, (width + 15) / 16, CV_8UC1);
    const cv::Mat level2 = half(level1), level3 = half(level2);
    const cv::Mat blurred(level3.size(), CV_8UC1);
    const cv::Mat up2(level2.size(), CV_8UC1), up1(level1.size(), CV_8UC1);
    const cv::Mat baseMap((height + 7) / 8, (width + 7) / 8, CV_8UC1);
    stages.push_back(std::make_unique<SampleStage>(inputLuma, 16, level1));
    stages.push_back(std::make_unique<HistogramStage>(level1, peakLevel));
    stages.push_back(std::make_unique<ReduceStage>(level1, level2));
    stages.push_back(std::make_unique<ReduceStage>(level2, level3));
    stages.push_back(std::make_unique<BlurStage>(level3, blurred));
    stages.push_back(std::make_unique<ExpandStage>(blurred, up2));
    stages.push_back(std::make_unique<ExpandStage>(up2, up1));
    stages.push_back(std::make_unique<ExpandStage>(up1, baseMap));
    stages.push_back(std::make_unique<CurveStage>(peakLevel, lumaTable, chromaTable));
    stages.push_back(std::make_unique<LumaToneStage>(inputLuma, lumaTable, baseMap, outputLuma));
    stages.push_back(
        std::make_unique<ChromaToneStage>(inputChroma, chromaTable, baseMap, outputChroma));
  }

  // Each stage in turn: its prepare, its items in order, its finish.
  void run(const cv::Mat& inLuma, const cv::Mat& inChroma, const cv::Mat& outLuma,
           const cv::Mat& outChroma) {
    *inputLuma = inLuma;
    *inputChroma = inChroma;
    *outputLuma = outLuma;
    *outputChroma = outChroma;
    for (auto& stage : stages) {
      stage->prepare();
      for (uint32_t i = 0; i < stage->chunkCount; ++i) stage->processChunk(i);
      stage->finish();
    }
  }

 private:
  std::shared_ptr<cv::Mat> inputLuma, inputChroma, outputLuma, outputChroma;
  std::shared_ptr<float> peakLevel;
  std::shared_ptr<ToneTable> lumaTable, chromaTable;
  std::vector<std::unique_ptr<StageNode>> stages;
};

cv::Mat texturedPlane(int rows, int cols, int type, uint32_t seed) {
  cv::Mat plane(rows, cols, type);
  std::mt19937 rng(seed);
  for (int y = 0; y < rows; ++y) {
    uint8_t* p = plane.ptr<uint8_t>(y);
    for (size_t x = 0; x < plane.cols * plane.elemSize(); ++x)
      p[x] = static_cast<uint8_t>((3 * x / 2 + y + 40 * seed + (rng() & 31)) & 255);
  }
  return plane;
}

bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF) == 0;
}

struct GraphCase {
  uint32_t width, height;
};
// The smallest frame, one whose levels all have odd sides, a tall one and a camera size.
const GraphCase kGraphCases[] = {{72, 72}, {200, 136}, {96, 200}, {1920, 1080}};

class EngineGraphTest : public testing::TestWithParam<GraphCase> {};

// Frame after frame (the peak level carries over), the engine gives the stages' bytes.
TEST_P(EngineGraphTest, FramesEqualTheStagesRunByHandInOrder) {
  const int w = static_cast<int>(GetParam().width), h = static_cast<int>(GetParam().height);
  EnhanceEngine engine(GetParam().width, GetParam().height);
  HandBuiltFrame reference(w, h);
  for (uint32_t frame = 0; frame < 3; ++frame) {
    const cv::Mat luma = texturedPlane(h, w, CV_8UC1, frame);
    const cv::Mat chroma = texturedPlane(h / 2, w / 2, CV_8UC2, frame + 7);
    cv::Mat outLuma(h, w, CV_8UC1), outChroma(h / 2, w / 2, CV_8UC2);
    cv::Mat expectedLuma(h, w, CV_8UC1), expectedChroma(h / 2, w / 2, CV_8UC2);
    engine.runFrame(luma, chroma, outLuma, outChroma);
    reference.run(luma, chroma, expectedLuma, expectedChroma);
    ASSERT_TRUE(sameBytes(expectedLuma, outLuma)) << "frame " << frame;
    ASSERT_TRUE(sameBytes(expectedChroma, outChroma)) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EngineGraphTest, testing::ValuesIn(kGraphCases),
                         [](const testing::TestParamInfo<GraphCase>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// Planes for one frame of W x H with every luma byte `luma` and neutral chroma.
struct Frame {
  Frame(int width, int height, uint8_t luma)
      : inLuma(height, width, CV_8UC1, cv::Scalar(luma)),
        inChroma(height / 2, width / 2, CV_8UC2, cv::Scalar(100, 150)),
        outLuma(height, width, CV_8UC1, cv::Scalar(0)),
        outChroma(height / 2, width / 2, CV_8UC2, cv::Scalar(0, 0)) {}
  void run(EnhanceEngine& engine) { engine.runFrame(inLuma, inChroma, outLuma, outChroma); }
  cv::Mat inLuma, inChroma, outLuma, outChroma;
};

// The luma and chroma tone tables of a peak level.
std::pair<ToneTable, ToneTable> tablesFor(float peakLevel) {
  std::pair<ToneTable, ToneTable> tables;
  buildToneTables(tables.first.data(), tables.second.data(), bumpCentre(peakLevel));
  return tables;
}

// The first frame finds no measured level, so its peak is taken unsmoothed: a frame of all 93
// gives 93. The second frame moves a thirtieth of the way to its own peak: 123 gives 94.
TEST(EngineFrameTest, PeakLevelStartsUnmeasuredAndIsSmoothedFromFrameToFrame) {
  EnhanceEngine engine(72, 72);
  auto* luma = &engine.lumaTone();
  auto* chroma = &engine.chromaTone();
  ASSERT_TRUE(luma && chroma);
  Frame first(72, 72, 93);
  first.run(engine);
  EXPECT_EQ(tablesFor(93.0f).first, *luma->toneTable());
  EXPECT_EQ(tablesFor(93.0f).second, *chroma->toneTable());
  Frame second(72, 72, 123);
  second.run(engine);
  EXPECT_EQ(tablesFor(94.0f).first, *luma->toneTable());
  EXPECT_EQ(tablesFor(94.0f).second, *chroma->toneTable());
}

void fillGradient(cv::Mat& luma) {
  for (int y = 0; y < luma.rows; ++y) {
    for (int x = 0; x < luma.cols; ++x) luma.at<uint8_t>(y, x) = static_cast<uint8_t>(2 * x + y);
  }
}

// Two frames with the same input differ only through the peak level carried between them.
TEST(EngineFrameTest, SameFrameTwiceDiffersOnlyOnceThePeakMoves) {
  Frame frame(80, 72, 0);
  fillGradient(frame.inLuma);
  const auto outputs = [&](EnhanceEngine& engine) {
    frame.run(engine);
    return std::make_pair(frame.outLuma.clone(), frame.outChroma.clone());
  };
  const auto same = [](const std::pair<cv::Mat, cv::Mat>& a, const std::pair<cv::Mat, cv::Mat>& b) {
    return cv::countNonZero(a.first != b.first) == 0 &&
           cv::countNonZero(a.second.reshape(1) != b.second.reshape(1)) == 0;
  };

  EnhanceEngine steady(80, 72);
  const auto first = outputs(steady);
  EXPECT_TRUE(same(first, outputs(steady))) << "the peak is already at this frame's level";

  EnhanceEngine moving(80, 72);
  Frame bright(80, 72, 230);
  bright.run(moving);  // the peak starts far from the gradient's
  const auto afterBright = outputs(moving);
  const auto again = outputs(moving);
  EXPECT_FALSE(same(afterBright, again)) << "the peak moved, the tone tables must follow";
  EXPECT_FALSE(same(first, afterBright));
}

// Each frame reads the planes it is given: a region of a larger buffer with its own row step
// gives the bytes of the same pixels packed, after a first frame on other planes.
TEST(EngineFrameTest, AFrameReadsTheReboundPlanesWhateverTheirStep) {
  EnhanceEngine strided(72, 72), packed(72, 72);
  Frame first(72, 72, 50);
  first.run(strided);
  first.run(packed);

  cv::Mat larger(80, 100, CV_8UC1, cv::Scalar(7));
  cv::Mat region = larger(cv::Rect(3, 2, 72, 72));
  fillGradient(region);
  Frame fromRegion(72, 72, 0), fromPacked(72, 72, 0);
  fromRegion.inLuma = region;
  fromPacked.inLuma = region.clone();
  fromRegion.run(strided);
  fromPacked.run(packed);
  EXPECT_TRUE(sameBytes(fromPacked.outLuma, fromRegion.outLuma));
  EXPECT_TRUE(sameBytes(fromPacked.outChroma, fromRegion.outChroma));
  // The luma output follows the gradient, not the first frame's flat plane.
  EXPECT_LT(fromRegion.outLuma.at<uint8_t>(0, 0), fromRegion.outLuma.at<uint8_t>(71, 71));
}

}  // namespace
}  // namespace orvan
