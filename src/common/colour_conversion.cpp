/*
 * Converts frames between NV21 planes and RGBA images, a row or two at a time. Each convert
 * function checks its input, shapes the output images and builds a stage on its own stack, whose
 * chunks then run through a NodeGroup. Towards RGBA a chunk is one luma row; towards NV21 it is
 * two RGBA rows sharing one chroma row, so no two chunks write the same output row.
 */
#include "common/colour_conversion.h"

#include <algorithm>
#include <memory>

#include "rows/colour_rows.h"
#include "runtime/node_group.h"

namespace orvan {

namespace {

constexpr uint32_t kRowWindow = 8;  // rows handed out beyond the first unfinished one

// Pairs of V = U = 128, for rows of a frame too small to have chroma.
constexpr uint32_t kNeutralPixels = 64;
// 64 bytes are 32 pairs, and a pair serves two columns, so the table lasts for kNeutralPixels
// pixels.
const uint8_t kNeutralPairs[kNeutralPixels] = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};

uint32_t rowsOf(const cv::Mat& image) { return static_cast<uint32_t>(image.rows); }
uint32_t colsOf(const cv::Mat& image) { return static_cast<uint32_t>(image.cols); }

// The node lives on the caller's stack, so runParallel must have finished every chunk before it
// returns.
void runOnPool(StageNode& node) {
  NodeGroup group;
  group.addNode(&node, std::shared_ptr<StageNode>(&node, [](StageNode*) {}));  // not owned
  group.runParallel();
}

}  // namespace

Nv21ToRgbaStage::Nv21ToRgbaStage(const cv::Mat& lumaPlane, const cv::Mat& chromaPlane,
                                 const cv::Mat& rgbaImage)
    : StageNode(rowsOf(lumaPlane), kRowWindow, 0),
      lumaPlane(lumaPlane),
      chromaPlane(chromaPlane),
      rgbaImage(rgbaImage) {}

void Nv21ToRgbaStage::processChunk(uint32_t i) {
  const uint32_t width = colsOf(lumaPlane);
  const uint8_t* luma = lumaPlane.ptr<uint8_t>(static_cast<int>(i));
  uint8_t* rgba = rgbaImage.ptr<uint8_t>(static_cast<int>(i));
  if (chromaPlane.empty()) {
    for (uint32_t x = 0; x < width; x += kNeutralPixels) {
      nv21RowToRgba(luma + x, kNeutralPairs, std::min(kNeutralPixels, width - x),
                    rgba + 4 * size_t{x});
    }
    return;
  }
  // The last row of an odd height has no chroma row of its own.
  const uint32_t chromaRow = std::min(i / 2, rowsOf(chromaPlane) - 1);
  // With 5 luma rows there are 2 chroma rows: row 4 asks for 4 / 2 = 2 and is held to row 1.
  const uint8_t* chroma = chromaPlane.ptr<uint8_t>(static_cast<int>(chromaRow));
  const uint32_t evenWidth = width & ~1u;
  nv21RowToRgba(luma, chroma, evenWidth, rgba);
  if (evenWidth != width) {  // the last column of an odd width shares the row's last pair
    // For a width of 5 this is the pair at byte 2, already used by columns 2 and 3.
    nv21RowToRgba(luma + evenWidth, chroma + 2 * (colsOf(chromaPlane) - 1), 1,
                  rgba + 4 * size_t{evenWidth});
  }
}

// The chunk count rounds up so that an odd last row still gets its luma: 5 rows make 3 chunks.
// Chroma comes before luma here, and the compiler cannot catch a swap.
RgbaToNv21Stage::RgbaToNv21Stage(const cv::Mat& rgbaImage, const cv::Mat& chromaPlane,
                                 const cv::Mat& lumaPlane)
    : StageNode((rowsOf(rgbaImage) + 1) / 2, kRowWindow, 0),
      rgbaImage(rgbaImage),
      chromaPlane(chromaPlane),
      lumaPlane(lumaPlane) {}

void RgbaToNv21Stage::processChunk(uint32_t k) {
  const uint32_t width = colsOf(rgbaImage);
  const int top = static_cast<int>(2 * k);
  rgbaRowToLuma(rgbaImage.ptr<uint8_t>(top), width, lumaPlane.ptr<uint8_t>(top));
  if (top + 1 < rgbaImage.rows) {
    rgbaRowToLuma(rgbaImage.ptr<uint8_t>(top + 1), width, lumaPlane.ptr<uint8_t>(top + 1));
  }
  // Chroma comes from the upper row alone; an odd width has no pair for its last column.
  if (static_cast<int>(k) < chromaPlane.rows && !chromaPlane.empty()) {
    rgbaRowToChroma(rgbaImage.ptr<uint8_t>(top), width & ~1u,
                    chromaPlane.ptr<uint8_t>(static_cast<int>(k)));
  }
}

void convertNv21ToRgba(const cv::Mat& luma, const cv::Mat& chroma, cv::Mat& rgba) {
  CV_Assert(luma.type() == CV_8UC1 && (chroma.empty() || chroma.type() == CV_8UC2));
  const bool hasChroma = luma.rows / 2 > 0 && luma.cols / 2 > 0;
  CV_Assert(hasChroma ? chroma.rows == luma.rows / 2 && chroma.cols == luma.cols / 2
                      : chroma.empty());
  // create keeps a buffer that already has this size and type, so a header over caller memory is
  // written in place; a mismatch would allocate a new buffer instead.
  rgba.create(luma.rows, luma.cols, CV_8UC4);
  if (luma.empty()) return;
  Nv21ToRgbaStage stage(luma, chroma, rgba);
  runOnPool(stage);
}

void convertRgbaToNv21(const cv::Mat& rgba, cv::Mat& luma, cv::Mat& chroma) {
  CV_Assert(rgba.type() == CV_8UC4);
  luma.create(rgba.rows, rgba.cols, CV_8UC1);
  chroma.create(rgba.rows / 2, rgba.cols / 2, CV_8UC2);
  if (rgba.empty()) return;
  RgbaToNv21Stage stage(rgba, chroma, luma);
  runOnPool(stage);
}

}  // namespace orvan
