#include "stages/reduce_stage.h"

#include "rows/pyramid_rows.h"

namespace orvan {

ReduceStage::ReduceStage(const cv::Mat& source, const cv::Mat& destination)
    : StageNode(static_cast<uint32_t>((source.rows + 1) >> 1), 1, 1),
      source(source),
      destination(destination),
      scratchRow(1, source.cols, CV_8UC1) {}

void ReduceStage::processChunk(uint32_t i) {
  const int rows = source.rows;
  const int r0 = static_cast<int>(2 * i);
  // The last item of an odd height pairs the last row with the one above it (a lone row with
  // itself, so a one-row source never reads outside the image).
  const int r1 = r0 + 1 < rows ? r0 + 1 : (rows >= 2 ? rows - 2 : r0);
  const uint32_t cols = static_cast<uint32_t>(source.cols);
  uint8_t* scratch = scratchRow.ptr<uint8_t>(0);
  averageRows(source.ptr<uint8_t>(r0), source.ptr<uint8_t>(r1), cols, scratch);
  halveRow(scratch, static_cast<uint32_t>(scratchRow.cols),
           destination.ptr<uint8_t>(static_cast<int>(i)));
}

}  // namespace orvan
