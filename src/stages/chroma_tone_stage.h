// Scales the chroma of every 8 x 8 luma block (4 x 4 V,U pairs) about neutral 128 by one gain
// in 1/32, chosen by the block's baseMap value through the frame's gain curve. A work item is
// one baseMap row, that is 4 chroma rows. Each item has its own row of blockRow, so items may
// run at once on different threads (the RGBA front end runs them so); in the engine's group
// they run in order (window 1). Output may be the input plane itself.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

#include "rows/segment_table.h"
#include "runtime/stage_node.h"
#include "stages/tone_output.h"
#include "stages/tone_tables.h"

namespace orvan {

class ChromaToneStage final : public StageNode {
 public:
  // inputChroma and outputChroma are the engine's shared ports (H/2 x W/2, CV_8UC2); baseMap
  // is a header over the engine's (H+7)/8 x (W+7)/8 map. Allocates blockRow.
  ChromaToneStage(std::shared_ptr<cv::Mat> inputChroma, std::shared_ptr<ToneTable> chromaToneTable,
                  const cv::Mat& baseMap, std::shared_ptr<cv::Mat> outputChroma);
  void processChunk(uint32_t i) override;  // chroma rows 4i..4i+3; allocates nothing
  void prepare() override;                 // start of frame, after the curve stage: the gains
  // How the next frame's rows are written (plain until set); set between frames only.
  void setOutput(const ToneOutput& toneOutput) { output = toneOutput; }
  bool plainOutput() const { return output.plain(); }
  // As LumaToneStage::processBlockRows: tiles of up to kToneTileBlockRows block rows.
  void processBlockRows(uint32_t first, uint32_t end);

  const std::shared_ptr<ToneTable>& toneTable() const { return chromaToneTable; }

 private:
  std::shared_ptr<cv::Mat> inputChroma;
  std::shared_ptr<ToneTable> chromaToneTable;
  cv::Mat baseMap;
  std::shared_ptr<cv::Mat> outputChroma;
  SegmentTable chromaGainSegments;
  cv::Mat blockRow;  // one row per item: the gain of every column block
  ToneOutput output;
};

}  // namespace orvan
