// The processing core for one processed frame size W x H: four shared port planes and the
// node groups that run over them, one after another, on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "runtime/node_group.h"

namespace orvan {

class EnhanceEngine {
 public:
  // The first group reads the input luma plane's rows 0, kLumaSampleStep, 2 * kLumaSampleStep
  // ... and no other pixel of the ports; every later group reads only what earlier ones made,
  // up to the last two (the luma and the chroma tone stage, one item per 8-row block row).
  static constexpr int32_t kLumaSampleStep = 16;

  // Allocates every buffer and node; W and H are multiples of 8 and at least 72.
  EnhanceEngine(uint32_t width, uint32_t height);
  EnhanceEngine(const EnhanceEngine&) = delete;
  EnhanceEngine& operator=(const EnhanceEngine&) = delete;
  virtual ~EnhanceEngine();

  // Points the ports at the caller's planes (headers only, nothing copied) and runs every
  // group once. The planes must have the ports' sizes and types; they may be regions.
  void runFrame(const cv::Mat& inLuma, const cv::Mat& inChroma, const cv::Mat& outLuma,
                const cv::Mat& outChroma);
  // The first step of runFrame alone: the four header assignments.
  void bindPorts(const cv::Mat& inLuma, const cv::Mat& inChroma, const cv::Mat& outLuma,
                 const cv::Mat& outChroma);

  std::vector<std::unique_ptr<NodeGroup>> groups;
  // Every stage that uses a port holds this same cv::Mat object, so a rebinding is seen by all.
  std::shared_ptr<cv::Mat> inputLuma;
  std::shared_ptr<cv::Mat> inputChroma;
  std::shared_ptr<cv::Mat> outputLuma;
  std::shared_ptr<cv::Mat> outputChroma;

 private:
  // Fills groups with the stages for W x H.
  void buildGraph(uint32_t width, uint32_t height);
};

}  // namespace orvan
