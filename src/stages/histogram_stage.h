// Samples every 16th luma row and column into level1 (the base of the pyramid), counts the
// samples in a 256-bin histogram, and at the end of the frame moves peakLevel, the frame's
// dominant brightness biased towards 210 and smoothed over frames. Items add into one
// histogram, so they must run one after another (window 1).
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

#include "runtime/stage_node.h"

namespace orvan {

// The new peak level from the 256 counts and the previous level (negative: none measured).
float estimatePeakLevel(const uint32_t* counts, float previous);

class HistogramStage final : public StageNode {
 public:
  // level1 has a row per sampled luma row and a column per sampled column: its size fixes the
  // items, and inputLuma may be an empty port until the first frame.
  HistogramStage(std::shared_ptr<cv::Mat> inputLuma, int32_t sampleStep, const cv::Mat& level1,
                 std::shared_ptr<float> peakLevel);
  void processChunk(uint32_t i) override;  // samples luma row i * sampleStep into level1 row i
  void finish() override;                  // end of frame: peakLevel from the histogram
  void prepare() override;                 // start of frame: clears the histogram

 private:
  std::shared_ptr<cv::Mat> inputLuma;  // the engine's port, rebound every frame
  int32_t sampleStep;
  cv::Mat level1;
  std::shared_ptr<float> peakLevel;
  uint32_t histogram[256];
};

}  // namespace orvan
