// Samples every sampleStep-th luma row and column into level1, the base of the pyramid: item i
// reads luma row i * sampleStep and writes level1 row i. Items write disjoint rows and read
// only the port, so any number of them may run at once.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

#include "runtime/stage_node.h"

namespace orvan {

class SampleStage final : public StageNode {
 public:
  // level1 has a row per sampled luma row and a column per sampled column: its size fixes the
  // items, and inputLuma may be an empty port until the first frame.
  SampleStage(std::shared_ptr<cv::Mat> inputLuma, int32_t sampleStep, const cv::Mat& level1);
  void processChunk(uint32_t i) override;  // luma row i * sampleStep into level1 row i

 private:
  std::shared_ptr<cv::Mat> inputLuma;  // the engine's port, rebound every frame
  int32_t sampleStep;
  cv::Mat level1;
};

}  // namespace orvan
