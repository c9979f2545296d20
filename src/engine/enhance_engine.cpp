#include "engine/enhance_engine.h"

namespace orvan {

EnhanceEngine::EnhanceEngine(uint32_t width, uint32_t height) {
  const int lumaRows = static_cast<int>(height), lumaCols = static_cast<int>(width);
  const int chromaRows = static_cast<int>((height + 1) >> 1);
  const int chromaCols = static_cast<int>((width + 1) >> 1);
  // Construction-time planes only fix the sizes; the first frame releases them.
  inputLuma = std::make_shared<cv::Mat>(lumaRows, lumaCols, CV_8UC1);
  inputChroma = std::make_shared<cv::Mat>(chromaRows, chromaCols, CV_8UC2);
  outputLuma = std::make_shared<cv::Mat>(lumaRows, lumaCols, CV_8UC1);
  outputChroma = std::make_shared<cv::Mat>(chromaRows, chromaCols, CV_8UC2);
  buildGraph(width, height);
}

EnhanceEngine::~EnhanceEngine() {
  outputChroma.reset();
  outputLuma.reset();
  inputChroma.reset();
  inputLuma.reset();
  for (auto& group : groups) group.reset();
}

void EnhanceEngine::runFrame(const cv::Mat& inLuma, const cv::Mat& inChroma, const cv::Mat& outLuma,
                             const cv::Mat& outChroma) {
  bindPorts(inLuma, inChroma, outLuma, outChroma);
  for (auto& group : groups) group->runSequential();
}

void EnhanceEngine::bindPorts(const cv::Mat& inLuma, const cv::Mat& inChroma,
                              const cv::Mat& outLuma, const cv::Mat& outChroma) {
  *inputLuma = inLuma;
  *inputChroma = inChroma;
  *outputLuma = outLuma;
  *outputChroma = outChroma;
}

}  // namespace orvan
