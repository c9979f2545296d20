// Halves an 8-bit image in each direction. A work item makes one destination row: two source
// rows are averaged into scratchRow, then its byte pairs are averaged (both averages truncate).
// Items share scratchRow, so they must run one after another (window 1).
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "runtime/stage_node.h"

namespace orvan {

class ReduceStage final : public StageNode {
 public:
  // source is R x C (CV_8UC1, at least 2 x 2); destination is ((R+1)>>1) x ((C+1)>>1). Both are
  // headers over pixels shared with the neighbouring stages. Allocates scratchRow.
  ReduceStage(const cv::Mat& source, const cv::Mat& destination);
  void processChunk(uint32_t i) override;  // destination row i; allocates nothing

 private:
  cv::Mat source;
  cv::Mat destination;
  cv::Mat scratchRow;  // one source row wide
};

}  // namespace orvan
