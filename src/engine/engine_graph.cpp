#include <memory>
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
#include "stages/tone_blocks.h"
#include "stages/tone_tables.h"

namespace orvan {

namespace {

constexpr int32_t kSampleStep = EnhanceEngine::kLumaSampleStep;  // level1: every 16th row, column
constexpr int kReductions = 2;                                   // level1 -> level2 -> level3

// Hands the node to the group together with the owner that deletes it.
template <class Stage, class... Args>
void addStage(NodeGroup& group, Args&&... args) {
  auto stage = std::make_shared<Stage>(std::forward<Args>(args)...);
  StageNode* node = stage.get();
  group.addNode(node, std::move(stage));
}

// Samples across a side of `pixels` luma pixels: the first and every kSampleStep-th after it.
int samplesAcross(int pixels) { return (pixels + kSampleStep - 1) / kSampleStep; }

// (n + 1) >> 1 in both directions: the next level down, odd sides rounded up.
cv::Mat halfSizeImage(const cv::Mat& image) {
  return cv::Mat((image.rows + 1) >> 1, (image.cols + 1) >> 1, CV_8UC1);
}

}  // namespace

// The sampling group, then four groups for measure, each running after the previous one: the
// pyramid down from the 1/16 sampling of the luma (with the histogram), the blur, the pyramid back
// up to the baseMap of one pixel per block, the curves; then the two tone stages. Every buffer is
// allocated here; a frame only rebinds the ports.
void EnhanceEngine::buildGraph() {
  const int w = static_cast<int>(frameWidth), h = static_cast<int>(frameHeight);

  // level1: one sample per kSampleStep x kSampleStep luma pixels.
  level1.create(samplesAcross(h), samplesAcross(w), CV_8UC1);
  sampleGroup = std::make_unique<NodeGroup>();
  addStage<SampleStage>(*sampleGroup, inputLuma, kSampleStep, level1);

  auto down = std::make_unique<NodeGroup>();
  cv::Mat current = level1;
  peakLevel = std::make_shared<float>(-1.0f);  // negative until a frame is measured
  addStage<HistogramStage>(*down, level1, peakLevel);
  // The sizes the expansions go back up through, last in first out, ending at baseMap's.
  std::vector<cv::Size> sizes{cv::Size(blocksAcross(w), blocksAcross(h))};
  for (int pass = 0; pass < kReductions; ++pass) {
    sizes.push_back(current.size());
    cv::Mat next = halfSizeImage(current);
    addStage<ReduceStage>(*down, current, next);
    current = next;
  }
  measureGroups.push_back(std::move(down));

  auto blur = std::make_unique<NodeGroup>();
  cv::Mat blurred(current.size(), CV_8UC1);
  addStage<BlurStage>(*blur, current, blurred);  // sigma 2, in pixels of the smallest level
  current = blurred;
  measureGroups.push_back(std::move(blur));

  auto up = std::make_unique<NodeGroup>();
  while (!sizes.empty()) {
    cv::Mat next(sizes.back(), CV_8UC1);
    addStage<ExpandStage>(*up, current, next);
    sizes.pop_back();
    current = next;
  }
  measureGroups.push_back(std::move(up));
  const cv::Mat baseMap = current;

  auto curves = std::make_unique<NodeGroup>();
  auto lumaToneTable = std::make_shared<ToneTable>();  // value-initialised: all zeros
  auto chromaToneTable = std::make_shared<ToneTable>();
  addStage<CurveStage>(*curves, peakLevel, lumaToneTable, chromaToneTable);
  measureGroups.push_back(std::move(curves));

  lumaToneStage = std::make_unique<LumaToneStage>(inputLuma, lumaToneTable, baseMap, outputLuma);
  chromaToneStage =
      std::make_unique<ChromaToneStage>(inputChroma, chromaToneTable, baseMap, outputChroma);
  // The local references to peakLevel, the tables and the images go out of scope here.
}

}  // namespace orvan
