/*
 * Maps luma through a bank of blended tables, one table per 8 x 8 block. prepare() must fill the
 * bank from the frame's curve before the items run, since they only read it. An item turns its
 * baseMap row into table indexes in blockRow, and the row kernels then look the luma up.
 * processChunk() writes upright output directly, while processBlockRows() maps tiles on the stack
 * and stores them turned; each hands over to the other when output.turned does not suit it.
 */
#include "stages/luma_tone_stage.h"

#include <algorithm>

#include "rows/tone_rows.h"
#include "stages/tone_blocks.h"

namespace orvan {

// The item count and blockRow come from baseMap, and neither luma port is dereferenced here. The
// two curves depend on no frame data, so they are computed once.
LumaToneStage::LumaToneStage(std::shared_ptr<cv::Mat> inputLuma,
                             std::shared_ptr<ToneTable> lumaToneTable, const cv::Mat& baseMap,
                             std::shared_ptr<cv::Mat> outputLuma)
    : StageNode(static_cast<uint32_t>(baseMap.rows), 1, 0),
      inputLuma(std::move(inputLuma)),
      lumaToneTable(std::move(lumaToneTable)),
      baseMap(baseMap),
      outputLuma(std::move(outputLuma)),
      blockRow(baseMap.rows, baseMap.cols, CV_8UC1) {
  computeFixedToneCurve(fixedToneCurve);
  computeBlendWeightSegments(blendWeightSegments);
}

void LumaToneStage::prepare() { buildToneBank(*lumaToneTable, fixedToneCurve, toneBank); }

void LumaToneStage::processChunk(uint32_t i) {
  const cv::Mat& in = *inputLuma;
  cv::Mat& out = *outputLuma;
  uint8_t* blocks = blockRow.ptr<uint8_t>(static_cast<int>(i));  // this item's own row
  mapSegmentRow(baseMap.ptr<uint8_t>(static_cast<int>(i)), static_cast<uint32_t>(baseMap.cols),
                blendWeightSegments, blocks);
  // processBlockRows() calls back here only for upright output, so the two cannot recurse
  // endlessly.
  if (output.turned) {
    processBlockRows(i, i + 1);
    return;
  }
  const int first = kBlockSize * static_cast<int>(i);
  const int last = std::min(first + kBlockSize, in.rows);  // heights are whole blocks anyway
  // The rows of a work item share blockRow, so they go through the kernel together; a strength
  // below 1 blends in the same kernel, so the output is still written once.
  const uint32_t width = static_cast<uint32_t>(in.cols), rows = static_cast<uint32_t>(last - first);
  if (output.weight == kBlendOne) {
    toneMapLumaRows(in.ptr<uint8_t>(first), in.step[0], width, rows, blocks, toneBank,
                    out.ptr<uint8_t>(first), out.step[0]);
  } else {
    toneMapLumaRowsToward(in.ptr<uint8_t>(first), in.step[0], width, rows, blocks, toneBank,
                          output.toneWeight, out.ptr<uint8_t>(first), out.step[0]);
  }
}

void LumaToneStage::processBlockRows(uint32_t first, uint32_t end) {
  if (!output.turned) {  // upright: each block row straight into the output
    for (uint32_t b = first; b < end; ++b) processChunk(b);
    return;
  }
  const cv::Mat& in = *inputLuma;
  const uint32_t width = static_cast<uint32_t>(in.cols);
  const size_t inStride = in.step[0];
  uint8_t tile[kToneTileMaxBytes];
  // A quarter turn takes 8 block rows of 256 bytes, a half turn or plain mirror 1 of 2048: 64 x
  // 256 and 8 x 2048 both fill the 16384-byte tile.
  const uint32_t groupRows = toneTileBlockRows(output.transposed());
  const uint32_t tileBytes = toneTileLumaBytes(output.transposed());
  for (uint32_t group = first; group < end; group += groupRows) {
    const uint32_t groupEnd = std::min(end, group + groupRows);
    for (uint32_t b = group; b < groupEnd; ++b) {
      mapSegmentRow(baseMap.ptr<uint8_t>(static_cast<int>(b)), static_cast<uint32_t>(baseMap.cols),
                    blendWeightSegments, blockRow.ptr<uint8_t>(static_cast<int>(b)));
    }
    // The image may end inside the last block row: with 1084 luma rows, group 128..135 has top
    // 1024 and 60 rows, so its last block row starts at r = 56 and maps 4.
    const int top = kBlockSize * static_cast<int>(group);
    const uint32_t rows =
        static_cast<uint32_t>(std::min(kBlockSize * static_cast<int>(groupEnd), in.rows) - top);
    const uint8_t* inRows = in.ptr<uint8_t>(top);
    for (uint32_t x = 0; x < width; x += tileBytes) {  // a multiple of 8: whole blocks
      const uint32_t bytes = std::min(tileBytes, width - x);
      // After the last tile the width left is 0, so nothing is fetched past the row.
      if (output.transposed())
        prefetchTile(inRows + x + bytes, inStride, rows, std::min(tileBytes, width - x - bytes));
      for (uint32_t b = group; b < groupEnd; ++b) {
        const uint32_t r = (b - group) * kBlockSize;
        const uint8_t* blocks = blockRow.ptr<uint8_t>(static_cast<int>(b)) + x / kBlockSize;
        const uint32_t blockRows = std::min<uint32_t>(kBlockSize, rows - r);
        if (output.weight == kBlendOne) {
          toneMapLumaRows(inRows + r * inStride + x, inStride, bytes, blockRows, blocks, toneBank,
                          tile + r * tileBytes, tileBytes);
        } else {
          toneMapLumaRowsToward(inRows + r * inStride + x, inStride, bytes, blockRows, blocks,
                                toneBank, output.toneWeight, tile + r * tileBytes, tileBytes);
        }
      }
      output.plane.storeStrip(tile, tileBytes, static_cast<uint32_t>(top), rows, x, bytes);
    }
  }
}

}  // namespace orvan
