/*
 * Enhances a frame in two phases: measuring derives the base map and tone tables, then the tone
 * stages use them to write the output planes. The ports are images shared with the stages, so a
 * new frame needs only new headers. The order is bindPorts, one of the two measure calls,
 * beginToneMap, the block rows, endToneMap.
 */
#include "engine/enhance_engine.h"

#include <cstring>

#include "stages/chroma_tone_stage.h"
#include "stages/luma_tone_stage.h"

namespace orvan {

EnhanceEngine::EnhanceEngine(uint32_t width, uint32_t height)
    : inputLuma(std::make_shared<cv::Mat>()),
      inputChroma(std::make_shared<cv::Mat>()),
      outputLuma(std::make_shared<cv::Mat>()),
      outputChroma(std::make_shared<cv::Mat>()),
      frameWidth(width),
      frameHeight(height) {
  buildGraph();
}

EnhanceEngine::~EnhanceEngine() {
  outputChroma.reset();
  outputLuma.reset();
  inputChroma.reset();
  inputLuma.reset();
  sampleGroup.reset();
  for (auto& group : measureGroups) group.reset();
  lumaToneStage.reset();
  chromaToneStage.reset();
}

// Assigns into the shared images; replacing the pointers instead would leave the stages on the old
// ones.
void EnhanceEngine::bindPorts(const cv::Mat& inLuma, const cv::Mat& inChroma,
                              const cv::Mat& outLuma, const cv::Mat& outChroma) {
  *inputLuma = inLuma;
  *inputChroma = inChroma;
  *outputLuma = outLuma;
  *outputChroma = outChroma;
}

void EnhanceEngine::measure() {
  sampleGroup->runSequential();
  for (auto& group : measureGroups) group->runSequential();
}

// Takes ready samples in place of sampleGroup's pass over the luma. A 640 x 360 frame needs 40 x
// 23 of them.
void EnhanceEngine::measureSamples(const cv::Mat& samples) {
  CV_Assert(samples.type() == CV_8UC1 && samples.size() == level1.size());
  const size_t rowBytes = static_cast<size_t>(level1.cols);
  // Fills level1's existing buffer, which the measuring stages were built on; going by rows allows
  // samples a different stride.
  for (int r = 0; r < level1.rows; ++r)
    std::memcpy(level1.ptr<uint8_t>(r), samples.ptr<uint8_t>(r), rowBytes);
  for (auto& group : measureGroups) group->runSequential();
}

void EnhanceEngine::beginToneMap() {
  lumaToneStage->prepare();
  chromaToneStage->prepare();
}

void EnhanceEngine::toneMapBlockRows(uint32_t first, uint32_t end) {
  if (!lumaToneStage->plainOutput() || !chromaToneStage->plainOutput()) {
    // Blended or turned: several block rows a tile.
    lumaToneStage->processBlockRows(first, end);
    chromaToneStage->processBlockRows(first, end);
    return;
  }
  // The range excludes end, so adjoining ranges share no block row.
  for (uint32_t b = first; b < end; ++b) {
    lumaToneStage->processChunk(b);
    chromaToneStage->processChunk(b);
  }
}

void EnhanceEngine::endToneMap() {
  lumaToneStage->finish();
  chromaToneStage->finish();
}

void EnhanceEngine::runFrame(const cv::Mat& inLuma, const cv::Mat& inChroma, const cv::Mat& outLuma,
                             const cv::Mat& outChroma) {
  bindPorts(inLuma, inChroma, outLuma, outChroma);
  measure();
  beginToneMap();
  toneMapBlockRows(0, blockRowCount());
  endToneMap();
}

}  // namespace orvan
