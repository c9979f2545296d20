#include "stages/luma_tone_stage.h"

#include <algorithm>

#include "rows/tone_rows.h"
#include "stages/tone_blocks.h"

namespace orvan {

LumaToneStage::LumaToneStage(std::shared_ptr<cv::Mat> inputLuma,
                             std::shared_ptr<ToneTable> lumaToneTable, const cv::Mat& baseMap,
                             std::shared_ptr<cv::Mat> outputLuma)
    : StageNode(static_cast<uint32_t>(baseMap.rows), 1, 0),
      inputLuma(std::move(inputLuma)),
      lumaToneTable(std::move(lumaToneTable)),
      baseMap(baseMap),
      outputLuma(std::move(outputLuma)),
      blockRow(1, baseMap.cols, CV_8UC1) {
  computeFixedToneCurve(fixedToneCurve);
  computeBlendWeightSegments(blendWeightSegments);
}

void LumaToneStage::prepare() { buildToneBank(*lumaToneTable, fixedToneCurve, toneBank); }

void LumaToneStage::processChunk(uint32_t i) {
  const cv::Mat& in = *inputLuma;
  cv::Mat& out = *outputLuma;
  uint8_t* blocks = blockRow.ptr<uint8_t>(0);
  mapSegmentRow(baseMap.ptr<uint8_t>(static_cast<int>(i)), static_cast<uint32_t>(baseMap.cols),
                blendWeightSegments, blocks);
  const int first = kBlockSize * static_cast<int>(i);
  const int last = std::min(first + kBlockSize, in.rows);  // heights are whole blocks anyway
  // The rows of a work item share blockRow, so they go through the kernel together.
  toneMapLumaRows(in.ptr<uint8_t>(first), in.step[0], static_cast<uint32_t>(in.cols),
                  static_cast<uint32_t>(last - first), blocks, toneBank, out.ptr<uint8_t>(first),
                  out.step[0]);
}

}  // namespace orvan
