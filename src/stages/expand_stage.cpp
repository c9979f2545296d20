#include "stages/expand_stage.h"

#include "rows/pyramid_rows.h"

namespace orvan {

ExpandStage::ExpandStage(const cv::Mat& source, const cv::Mat& destination)
    : StageNode(static_cast<uint32_t>(source.rows), 1, 1),
      source(source),
      destination(destination),
      scratchRow(1, source.cols, CV_8UC1) {}

void ExpandStage::processChunk(uint32_t i) {
  const int row = static_cast<int>(i);
  const uint32_t outCols = static_cast<uint32_t>(destination.cols);
  const uint8_t* current = source.ptr<uint8_t>(row);
  doubleRow(current, outCols, destination.ptr<uint8_t>(2 * row));
  if (2 * row + 1 >= destination.rows) return;  // an odd destination height ends on row 2i
  // Below the last source row the odd row repeats the pattern of the row pair above it.
  int partner = row + 1;
  if (partner >= source.rows) partner = row > 0 ? row - 1 : row;
  uint8_t* scratch = scratchRow.ptr<uint8_t>(0);
  averageRows(current, source.ptr<uint8_t>(partner), static_cast<uint32_t>(source.cols), scratch);
  doubleRow(scratch, outCols, destination.ptr<uint8_t>(2 * row + 1));
}

}  // namespace orvan
