// Blurs the smallest pyramid level with a Gaussian of sigma 2 in both directions (13 taps,
// reflect-101 border), with the bytes of OpenCV's GaussianBlur for those arguments. The image
// is tiny, so the one work item does nothing and finish blurs it in one piece, on the thread
// that runs the stage: it never enters OpenCV's parallel loops or their thread pool.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "runtime/stage_node.h"

namespace orvan {

class BlurStage final : public StageNode {
 public:
  // destination has the size and type of source (CV_8UC1); the blur writes into its pixels,
  // which the next stage reads through its own header. Allocates the row sums.
  BlurStage(const cv::Mat& source, const cv::Mat& destination);
  void processChunk(uint32_t) override {}
  void finish() override;  // end of frame, after the level is complete: the blur

  const cv::Mat& sourceImage() const { return source; }  // the level it blurs (benchmarks)

 private:
  cv::Mat source;
  cv::Mat destination;
  cv::Mat rowSums;  // CV_16UC1, the source's size: each row blurred across, in Q8
};

}  // namespace orvan
