// Doubles an 8-bit image in each direction by linear interpolation, to the destination size it
// is given. A work item makes destination rows 2i and 2i+1 from source row i and its neighbour;
// the odd row expands the truncated vertical average held in scratchRow. Items share
// scratchRow, so they must run one after another (window 1).
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "runtime/stage_node.h"

namespace orvan {

class ExpandStage final : public StageNode {
 public:
  // source is R x C (CV_8UC1, at least 2 x 2); destination is R' x C' with R' in {2R-1, 2R}
  // and C' in {2C-1, 2C}. Both are headers over shared pixels. Allocates scratchRow.
  ExpandStage(const cv::Mat& source, const cv::Mat& destination);
  void processChunk(uint32_t i) override;  // destination rows 2i and 2i+1; allocates nothing

 private:
  cv::Mat source;
  cv::Mat destination;
  cv::Mat scratchRow;  // one source row wide
};

}  // namespace orvan
