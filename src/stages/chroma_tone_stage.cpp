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
      blockRow(baseMap.rows, baseMap.cols, CV_8UC1) {}

void ChromaToneStage::prepare() { buildSegmentTable(chromaToneTable->data(), chromaGainSegments); }

void ChromaToneStage::processChunk(uint32_t i) {
  const cv::Mat& in = *inputChroma;
  cv::Mat& out = *outputChroma;
  uint8_t* gains = blockRow.ptr<uint8_t>(static_cast<int>(i));  // this item's own row
  mapSegmentRow(baseMap.ptr<uint8_t>(static_cast<int>(i)), static_cast<uint32_t>(baseMap.cols),
                chromaGainSegments, gains);
  if (!output.plain()) {
    processTiles(i, gains);
    return;
  }
  const int first = kChromaBlockSize * static_cast<int>(i);
  const int last = std::min(first + kChromaBlockSize, in.rows);  // heights are whole blocks anyway
  // V and U bytes alike: a row of pairs is twice as many bytes, and a block is 8 of them.
  const uint32_t count = 2 * static_cast<uint32_t>(in.cols);
  for (int y = first; y < last; ++y) {
    scaleChromaRow(in.ptr<uint8_t>(y), count, gains, out.ptr<uint8_t>(y));
  }
}

void ChromaToneStage::processTiles(uint32_t i, const uint8_t* gains) {
  const cv::Mat& in = *inputChroma;
  const uint32_t count = 2 * static_cast<uint32_t>(in.cols);
  const int first = kChromaBlockSize * static_cast<int>(i);
  const uint32_t rows = static_cast<uint32_t>(std::min(first + kChromaBlockSize, in.rows) - first);
  uint8_t tile[kChromaBlockSize * kToneTileBytes];
  for (uint32_t x = 0; x < count; x += kToneTileBytes) {  // a multiple of 8: whole blocks
    const uint32_t bytes = std::min(kToneTileBytes, count - x);
    for (uint32_t r = 0; r < rows; ++r) {
      scaleChromaRow(in.ptr<uint8_t>(first + static_cast<int>(r)) + x, bytes, gains + x / 8,
                     tile + r * kToneTileBytes);
    }
    uint8_t* outRows = output.turned ? nullptr : outputChroma->ptr<uint8_t>(first) + x;
    finishToneTile(output, in.ptr<uint8_t>(first) + x, in.step[0], tile, kToneTileBytes, rows,
                   bytes, outRows, output.turned ? 0 : outputChroma->step[0],
                   static_cast<uint32_t>(first), x / 2, 2);
  }
}

}  // namespace orvan
