// Counts the luma samples of level1 (the base of the pyramid) in a 256-bin histogram, and at
// the end of the frame moves peakLevel, the frame's dominant brightness biased towards 210 and
// smoothed over frames. Items add into one histogram, so they must run one after another
// (window 1).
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
  // level1's rows fix the items; the image is read, never written.
  HistogramStage(const cv::Mat& level1, std::shared_ptr<float> peakLevel);
  void processChunk(uint32_t i) override;  // counts level1 row i
  void finish() override;                  // end of frame: peakLevel from the histogram
  void prepare() override;                 // start of frame: clears the histogram

 private:
  cv::Mat level1;
  std::shared_ptr<float> peakLevel;
  uint32_t histogram[256];
};

}  // namespace orvan
