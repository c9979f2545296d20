// The graph an engine builds for a frame size: four groups of eight nodes and the tone stages,
// their image sizes and chunk counts, the shared buffers between them, and what one frame does
// through them.
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <typeinfo>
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

namespace orvan {
namespace {

template <class Stage>
Stage* stageAt(EnhanceEngine& engine, size_t group, size_t entry) {
  return dynamic_cast<Stage*>(engine.measureGroups.at(group)->entries.at(entry).first);
}

struct GraphCase {
  uint32_t width, height;
  cv::Size level1, level2, level3, baseMap;  // cv::Size is cols x rows
  uint32_t chunkCounts[10];
};

const GraphCase kGraphCases[] = {
    {1920,
     1080,
     {120, 68},
     {60, 34},
     {30, 17},
     {240, 135},
     {68, 34, 17, 1, 17, 34, 68, 1, 135, 135}},
    {72, 72, {5, 5}, {3, 3}, {2, 2}, {9, 9}, {5, 3, 2, 1, 2, 3, 5, 1, 9, 9}},
    {96, 200, {6, 13}, {3, 7}, {2, 4}, {12, 25}, {13, 7, 4, 1, 4, 7, 13, 1, 25, 25}},
};

class EngineGraphTest : public testing::TestWithParam<GraphCase> {};

TEST_P(EngineGraphTest, BuildsEightNodesInFourGroupsAndTwoToneStages) {
  const GraphCase& c = GetParam();
  EnhanceEngine engine(c.width, c.height);
  ASSERT_EQ(4u, engine.measureGroups.size());
  const size_t nodesPerGroup[4] = {3, 1, 3, 1};
  std::vector<StageNode*> nodes;
  for (size_t g = 0; g < 4; ++g) {
    ASSERT_EQ(nodesPerGroup[g], engine.measureGroups[g]->entries.size()) << "group " << g + 1;
    for (auto& entry : engine.measureGroups[g]->entries) {
      EXPECT_EQ(entry.first, entry.second.get());
      EXPECT_EQ(1, entry.second.use_count()) << "the group must hold the only owner";
      nodes.push_back(entry.first);
    }
    // Links only between neighbours inside a group, never across groups.
    EXPECT_EQ(nullptr, engine.measureGroups[g]->entries.front().first->producer);
    EXPECT_EQ(nullptr, engine.measureGroups[g]->entries.back().first->consumer);
  }
  nodes.push_back(&engine.lumaTone());
  nodes.push_back(&engine.chromaTone());
  const std::type_info* classes[10] = {
      &typeid(HistogramStage), &typeid(ReduceStage),    &typeid(ReduceStage), &typeid(BlurStage),
      &typeid(ExpandStage),    &typeid(ExpandStage),    &typeid(ExpandStage), &typeid(CurveStage),
      &typeid(LumaToneStage),  &typeid(ChromaToneStage)};
  const int margins[10] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
  for (size_t n = 0; n < 10; ++n) {
    SCOPED_TRACE(testing::Message() << "node " << n + 1);
    EXPECT_TRUE(typeid(*nodes[n]) == *classes[n]) << typeid(*nodes[n]).name();
    EXPECT_EQ(c.chunkCounts[n], nodes[n]->chunkCount);
    EXPECT_EQ(1u, nodes[n]->window);
    EXPECT_EQ(margins[n], nodes[n]->margin);
  }
  EXPECT_EQ(c.chunkCounts[8], engine.blockRowCount());
}

TEST_P(EngineGraphTest, ChainsTheImagesOfThePyramid) {
  const GraphCase& c = GetParam();
  EnhanceEngine engine(c.width, c.height);
  EXPECT_EQ(c.width, engine.width());
  EXPECT_EQ(c.height, engine.height());
  auto* reduce1 = stageAt<ReduceStage>(engine, 0, 1);
  auto* reduce2 = stageAt<ReduceStage>(engine, 0, 2);
  auto* blur = stageAt<BlurStage>(engine, 1, 0);
  auto* expand1 = stageAt<ExpandStage>(engine, 2, 0);
  auto* expand2 = stageAt<ExpandStage>(engine, 2, 1);
  auto* expand3 = stageAt<ExpandStage>(engine, 2, 2);
  auto* luma = &engine.lumaTone();
  auto* chroma = &engine.chromaTone();
  ASSERT_TRUE(reduce1 && reduce2 && blur && expand1 && expand2 && expand3 && luma && chroma);

  // Each reader's source shares its pixels with the writer's destination.
  const std::pair<const cv::Mat*, const cv::Mat*> links[] = {
      {&reduce1->destinationImage(), &reduce2->sourceImage()},
      {&reduce2->destinationImage(), &blur->sourceImage()},
      {&blur->destinationImage(), &expand1->sourceImage()},
      {&expand1->destinationImage(), &expand2->sourceImage()},
      {&expand2->destinationImage(), &expand3->sourceImage()},
      {&expand3->destinationImage(), &luma->baseMapImage()},
      {&expand3->destinationImage(), &chroma->baseMapImage()},
  };
  for (const auto& link : links) {
    EXPECT_EQ(link.first->data, link.second->data);
    EXPECT_EQ(link.first->size(), link.second->size());
  }
  const std::pair<const cv::Mat*, cv::Size> sizes[] = {
      {&reduce1->sourceImage(), c.level1},      {&reduce1->destinationImage(), c.level2},
      {&reduce2->destinationImage(), c.level3}, {&blur->destinationImage(), c.level3},
      {&expand1->destinationImage(), c.level2}, {&expand2->destinationImage(), c.level1},
      {&expand3->destinationImage(), c.baseMap}};
  for (const auto& size : sizes) {
    EXPECT_EQ(size.second, size.first->size());
    EXPECT_EQ(CV_8UC1, size.first->type());
  }
  // The blur writes a buffer of its own, not its source.
  EXPECT_NE(blur->sourceImage().data, blur->destinationImage().data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EngineGraphTest, testing::ValuesIn(kGraphCases),
                         [](const testing::TestParamInfo<GraphCase>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(EngineGraphTest, PortsAndTablesAreSharedByTheirHoldersOnly) {
  EnhanceEngine engine(72, 72);
  auto* luma = &engine.lumaTone();
  auto* chroma = &engine.chromaTone();
  ASSERT_TRUE(luma && chroma);
  EXPECT_EQ(engine.inputLuma, luma->inputPlane());
  EXPECT_EQ(engine.outputLuma, luma->outputPlane());
  EXPECT_EQ(engine.inputChroma, chroma->inputPlane());
  EXPECT_EQ(engine.outputChroma, chroma->outputPlane());
  EXPECT_EQ(3, engine.inputLuma.use_count());  // engine, histogram, luma tone
  EXPECT_EQ(2, engine.outputLuma.use_count());
  EXPECT_EQ(2, engine.inputChroma.use_count());
  EXPECT_EQ(2, engine.outputChroma.use_count());
  // Each table is held by the curve stage and one tone stage; construction kept no reference.
  EXPECT_EQ(2, luma->toneTable().use_count());
  EXPECT_EQ(2, chroma->toneTable().use_count());
  EXPECT_NE(luma->toneTable(), chroma->toneTable());
  const ToneTable zeros{};
  EXPECT_EQ(zeros, *luma->toneTable()) << "lumaToneTable must start zeroed";
  EXPECT_EQ(zeros, *chroma->toneTable()) << "chromaToneTable must start zeroed";
}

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

// The engine rebinds the one port object that the histogram and the luma tone stage share, so
// both read the new plane, here a region of a larger buffer with its own row step.
TEST(EngineFrameTest, HistogramAndLumaToneReadTheReboundInput) {
  EnhanceEngine engine(72, 72);
  auto* histogram = stageAt<HistogramStage>(engine, 0, 0);
  auto* luma = &engine.lumaTone();
  ASSERT_TRUE(histogram && luma);
  Frame first(72, 72, 50);
  first.run(engine);

  cv::Mat larger(80, 100, CV_8UC1, cv::Scalar(7));
  cv::Mat region = larger(cv::Rect(3, 2, 72, 72));
  fillGradient(region);
  Frame second(72, 72, 0);
  second.inLuma = region;
  second.run(engine);
  EXPECT_EQ(region.data, luma->inputPlane()->data);
  uint32_t expected[256] = {};
  for (int y = 0; y < 72; y += 16) {
    for (int x = 0; x < 72; x += 16) ++expected[region.at<uint8_t>(y, x)];
  }
  for (int v = 0; v < 256; ++v) EXPECT_EQ(expected[v], histogram->histogramCounts()[v]) << v;
  // The luma output follows the gradient, not the first frame's flat plane.
  EXPECT_LT(second.outLuma.at<uint8_t>(0, 0), second.outLuma.at<uint8_t>(71, 71));
  EXPECT_LT(second.outLuma.at<uint8_t>(0, 0), second.outLuma.at<uint8_t>(0, 40));
}

// Forwards every call to a real node and logs it, so the call order of a frame can be read
// while the frame still does its work.
class TracingNode final : public StageNode {
 public:
  TracingNode(std::string name, std::pair<StageNode*, std::shared_ptr<StageNode>> inner,
              std::vector<std::string>* log)
      : StageNode(inner.first->chunkCount, inner.first->window, inner.first->margin),
        name(std::move(name)),
        inner(std::move(inner)),
        log(log) {}
  void processChunk(uint32_t i) override {
    log->push_back(name + "." + std::to_string(i));
    inner.first->processChunk(i);
  }
  void finish() override {
    log->push_back(name + ".finish");
    inner.first->finish();
  }
  void prepare() override {
    log->push_back(name + ".prepare");
    inner.first->prepare();
  }

 private:
  std::string name;
  std::pair<StageNode*, std::shared_ptr<StageNode>> inner;
  std::vector<std::string>* log;
};

TEST(EngineFrameTest, MeasureCallsEveryGroupInOrder) {
  EnhanceEngine engine(72, 72);
  std::vector<std::string> log;
  const char* names[4][3] = {
      {"histogram", "reduce1", "reduce2"}, {"blur"}, {"expand1", "expand2", "expand3"}, {"curve"}};
  for (size_t g = 0; g < engine.measureGroups.size(); ++g) {
    for (size_t e = 0; e < engine.measureGroups[g]->entries.size(); ++e) {
      auto& entry = engine.measureGroups[g]->entries[e];
      auto tracer = std::make_shared<TracingNode>(names[g][e], entry, &log);
      entry = {tracer.get(), tracer};
    }
  }
  Frame frame(72, 72, 0);
  fillGradient(frame.inLuma);
  frame.run(engine);

  const uint32_t chunks[4][3] = {{5, 3, 2}, {1}, {2, 3, 5}, {1}};
  std::vector<std::string> expected;
  for (size_t g = 0; g < 4; ++g) {
    const size_t count = engine.measureGroups[g]->entries.size();
    for (size_t e = 0; e < count; ++e) expected.push_back(std::string(names[g][e]) + ".prepare");
    for (size_t e = 0; e < count; ++e) {
      for (uint32_t i = 0; i < chunks[g][e]; ++i) {
        expected.push_back(std::string(names[g][e]) + "." + std::to_string(i));
      }
      expected.push_back(std::string(names[g][e]) + ".finish");
    }
  }
  EXPECT_EQ(expected, log);
  EXPECT_LT(frame.outLuma.at<uint8_t>(0, 0), frame.outLuma.at<uint8_t>(71, 71))
      << "the traced frame must still be processed";
}

}  // namespace
}  // namespace orvan
