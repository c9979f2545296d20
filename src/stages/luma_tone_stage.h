// Local tone mapping of the luma plane: every 8 x 8 block is mapped through one of 256 blended
// tables, chosen by the block's baseMap value (its smoothed local brightness). A work item is
// one baseMap row, that is 8 luma rows. Each item has its own row of blockRow, so items may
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

class LumaToneStage final : public StageNode {
 public:
  // inputLuma and outputLuma are the engine's shared ports (H x W, CV_8UC1); baseMap is a
  // header over the engine's (H+7)/8 x (W+7)/8 map. Computes the fixed curves, allocates
  // blockRow.
  LumaToneStage(std::shared_ptr<cv::Mat> inputLuma, std::shared_ptr<ToneTable> lumaToneTable,
                const cv::Mat& baseMap, std::shared_ptr<cv::Mat> outputLuma);
  void processChunk(uint32_t i) override;  // luma rows 8i..8i+7; allocates nothing
  void prepare() override;                 // start of frame, after the curve stage: the bank
  // How the next frame's rows are written (plain until set); set between frames only.
  void setOutput(const ToneOutput& toneOutput) { output = toneOutput; }
  bool plainOutput() const { return output.plain(); }
  // The items of block rows [first, end) when the output is not plain: tiles of up to
  // kToneTileBlockRows block rows, so a turned tile gives each output row it touches a whole
  // cache line. Ranges that do not overlap may run at once.
  void processBlockRows(uint32_t first, uint32_t end);

  const std::shared_ptr<ToneTable>& toneTable() const { return lumaToneTable; }
  const cv::Mat& baseMapImage() const { return baseMap; }
  const ToneTable& fixedCurve() const { return fixedToneCurve; }

 private:
  std::shared_ptr<cv::Mat> inputLuma;
  std::shared_ptr<ToneTable> lumaToneTable;
  cv::Mat baseMap;
  std::shared_ptr<cv::Mat> outputLuma;
  ToneTable fixedToneCurve;
  SegmentTable blendWeightSegments;
  SegmentTable toneBank[kToneBankSize];  // table t blends lumaToneTable with weight t / 256
  cv::Mat blockRow;                      // one row per item: the bank index of every column block
  ToneOutput output;
};

}  // namespace orvan
