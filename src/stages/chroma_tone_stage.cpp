/*
 * Scales a V,U plane block by block with gains looked up from baseMap. prepare turns the frame's
 * chroma tone table into segments, which every item then only reads. Upright output goes straight
 * from input row to output row in processChunk, while turned output is scaled into a small tile
 * first and stored from there by processBlockRows. Each of these two methods hands the other the
 * case it doesn't handle, so a call is passed on at most once.
 */
#include "stages/chroma_tone_stage.h"

#include <algorithm>

#include "rows/tone_rows.h"
#include "stages/tone_blocks.h"

namespace orvan {

// Copying baseMap copies only a cv::Mat header, so map values written later are seen here. The two
// planes are looked up through their pointers in each call.
ChromaToneStage::ChromaToneStage(std::shared_ptr<cv::Mat> inputChroma,
                                 std::shared_ptr<ToneTable> chromaToneTable, const cv::Mat& baseMap,
                                 std::shared_ptr<cv::Mat> outputChroma)
    : StageNode(static_cast<uint32_t>(baseMap.rows), 1, 0),
      inputChroma(std::move(inputChroma)),
      chromaToneTable(std::move(chromaToneTable)),
      baseMap(baseMap),
      outputChroma(std::move(outputChroma)),
      blockRow(baseMap.rows, baseMap.cols, CV_8UC1) {}

// The curve stage rewrites the table every frame, so the segments are stale until this has run.
void ChromaToneStage::prepare() { buildSegmentTable(chromaToneTable->data(), chromaGainSegments); }

void ChromaToneStage::processChunk(uint32_t i) {
  const cv::Mat& in = *inputChroma;
  cv::Mat& out = *outputChroma;
  uint8_t* gains = blockRow.ptr<uint8_t>(static_cast<int>(i));  // this item's own row
  mapSegmentRow(baseMap.ptr<uint8_t>(static_cast<int>(i)), static_cast<uint32_t>(baseMap.cols),
                chromaGainSegments, gains);
  if (output.turned) {
    processBlockRows(i, i + 1);
    return;
  }
  // Item 3 covers chroma rows 12 to 15.
  const int first = kChromaBlockSize * static_cast<int>(i);
  const int last = std::min(first + kChromaBlockSize, in.rows);  // heights are whole blocks anyway
  // V and U bytes alike: a row of pairs is twice as many bytes, and a block is 8 of them. A
  // strength below 1 blends in the same kernel.
  const uint32_t count = 2 * static_cast<uint32_t>(in.cols);
  for (int y = first; y < last; ++y) {
    if (output.weight == kBlendOne) {
      scaleChromaRow(in.ptr<uint8_t>(y), count, gains, out.ptr<uint8_t>(y));
    } else {
      scaleChromaRowToward(in.ptr<uint8_t>(y), count, gains, output.toneWeight,
                           out.ptr<uint8_t>(y));
    }
  }
}

void ChromaToneStage::processBlockRows(uint32_t first, uint32_t end) {
  if (!output.turned) {  // upright: each block row straight into the output
    for (uint32_t b = first; b < end; ++b) processChunk(b);
    return;
  }
  const cv::Mat& in = *inputChroma;
  const uint32_t count = 2 * static_cast<uint32_t>(in.cols);
  const size_t inStride = in.step[0];
  uint8_t tile[kToneTileMaxBytes];
  // Half the rows of a luma tile, so twice the bytes: the same pixels' pairs.
  const uint32_t groupRows = toneTileBlockRows(output.transposed());
  const uint32_t tileBytes = 2 * toneTileLumaBytes(output.transposed());
  for (uint32_t group = first; group < end; group += groupRows) {
    const uint32_t groupEnd = std::min(end, group + groupRows);
    // Every tile of the group crosses all its block rows, so their gains are looked up once,
    // before the first tile.
    for (uint32_t b = group; b < groupEnd; ++b) {
      mapSegmentRow(baseMap.ptr<uint8_t>(static_cast<int>(b)), static_cast<uint32_t>(baseMap.cols),
                    chromaGainSegments, blockRow.ptr<uint8_t>(static_cast<int>(b)));
    }
    const int top = kChromaBlockSize * static_cast<int>(group);
    const uint32_t rows = static_cast<uint32_t>(
        std::min(kChromaBlockSize * static_cast<int>(groupEnd), in.rows) - top);
    const uint8_t* inRows = in.ptr<uint8_t>(top);
    for (uint32_t x = 0; x < count; x += tileBytes) {  // a multiple of 8: whole blocks
      const uint32_t bytes = std::min(tileBytes, count - x);
      // Fetches the tile to the right; at the last tile the width comes out as 0.
      if (output.transposed())
        prefetchTile(inRows + x + bytes, inStride, rows, std::min(tileBytes, count - x - bytes));
      for (uint32_t r = 0; r < rows; ++r) {
        // With group 2, r = 5 and x = 64, this is row 3 of blockRow from column 8.
        const uint8_t* gains =
            blockRow.ptr<uint8_t>(static_cast<int>(group + r / kChromaBlockSize)) + x / 8;
        if (output.weight == kBlendOne) {
          scaleChromaRow(inRows + r * inStride + x, bytes, gains, tile + r * tileBytes);
        } else {
          scaleChromaRowToward(inRows + r * inStride + x, bytes, gains, output.toneWeight,
                               tile + r * tileBytes);
        }
      }
      // Tile rows stay tileBytes apart even when the last tile is narrower. Positions count pairs,
      // so byte 64 is pair 32.
      output.plane.storeStrip(tile, tileBytes, static_cast<uint32_t>(top), rows, x / 2, bytes / 2);
    }
  }
}

}  // namespace orvan
