#include "stages/blur_stage.h"

#include "rows/blur_rows.h"

namespace orvan {

BlurStage::BlurStage(const cv::Mat& source, const cv::Mat& destination)
    : StageNode(1, 1, 1),
      source(source),
      destination(destination),
      rowSums(source.rows, source.cols, CV_16UC1) {}

void BlurStage::finish() {
  const uint32_t rows = static_cast<uint32_t>(source.rows);
  const uint32_t cols = static_cast<uint32_t>(source.cols);
  // Every row across first, then down: the second pass reads only the sums, so destination
  // may even be the source.
  for (uint32_t y = 0; y < rows; ++y) {
    blurRowAcross(source.ptr<uint8_t>(static_cast<int>(y)), cols,
                  rowSums.ptr<uint16_t>(static_cast<int>(y)));
  }
  for (uint32_t y = 0; y < rows; ++y) {
    const uint16_t* sumRows[kBlurTapCount];
    for (uint32_t k = 0; k < kBlurTapCount; ++k) {
      const uint32_t row = reflectIndex(int64_t{y} + k - int64_t{kBlurRadius}, rows);
      sumRows[k] = rowSums.ptr<uint16_t>(static_cast<int>(row));
    }
    blurSumsDown(sumRows, cols, destination.ptr<uint8_t>(static_cast<int>(y)));
  }
}

}  // namespace orvan
