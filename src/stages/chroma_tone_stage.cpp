#include "stages/chroma_tone_stage.h"

#include <algorithm>

#include "rows/tone_rows.h"
#include "stages/tone_blocks.h"

namespace orvan {

ChromaToneStage::ChromaToneStage(std::shared_ptr<cv::Mat> inputChroma,
                                 std::shared_ptr<ToneTable> chromaToneTable, const cv::Mat& baseMap,
                                 std::shared_ptr<cv::Mat> outputChroma)
    : StageNode(static_cast<uint32_t>(baseMap.rows), 1, 0),
      inputChroma(std::move(inputChroma)),
      chromaToneTable(std::move(chromaToneTable)),
      baseMap(baseMap),
      outputChroma(std::move(outputChroma)),
      blockRow(1, baseMap.cols, CV_8UC1) {}

void ChromaToneStage::prepare() { buildSegmentTable(chromaToneTable->data(), chromaGainSegments); }

void ChromaToneStage::processChunk(uint32_t i) {
  const cv::Mat& in = *inputChroma;
  cv::Mat& out = *outputChroma;
  uint8_t* gains = blockRow.ptr<uint8_t>(0);
  mapSegmentRow(baseMap.ptr<uint8_t>(static_cast<int>(i)), static_cast<uint32_t>(baseMap.cols),
                chromaGainSegments, gains);
  const int first = kChromaBlockSize * static_cast<int>(i);
  const int last = std::min(first + kChromaBlockSize, in.rows);  // heights are whole blocks anyway
  // V and U bytes alike: a row of pairs is twice as many bytes, and a block is 8 of them.
  const uint32_t count = 2 * static_cast<uint32_t>(in.cols);
  for (int y = first; y < last; ++y) {
    scaleChromaRow(in.ptr<uint8_t>(y), count, gains, out.ptr<uint8_t>(y));
  }
}

}  // namespace orvan
