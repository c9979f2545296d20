// Blurs the smallest pyramid level with a Gaussian of the same sigma in both directions. The
// image is tiny, so the one work item does nothing and finish blurs it in a single call.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "runtime/stage_node.h"

namespace orvan {

class BlurStage final : public StageNode {
 public:
  // destination has the size and type of source (CV_8UC1); the blur writes into its pixels,
  // which the next stage reads through its own header.
  BlurStage(const cv::Mat& source, float sigma, const cv::Mat& destination);
  void processChunk(uint32_t) override {}
  void finish() override;  // end of frame, after the level is complete: the blur

  const cv::Mat& destinationImage() const { return destination; }

 private:
  cv::Mat source;
  float sigma;
  cv::Mat destination;
};

}  // namespace orvan
