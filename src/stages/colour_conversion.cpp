#include "stages/colour_conversion.h"

#include <algorithm>
#include <memory>

#include "rows/colour_rows.h"
#include "runtime/shared_run.h"

namespace orvan {

namespace {

// A work item is a block of rows (row pairs for RGBA to NV21): at least kItemPixels pixels,
// so that it outweighs its claim and completion (well under a microsecond), and at most
// kMaxItems per frame, so that the window (the same 32) never holds a thread back behind a
// slow one. A 1080p frame makes 32 items of 34 rows, 13 us each for NV21 to RGBA.
constexpr uint32_t kMaxItems = 32;
constexpr uint32_t kRowWindow = kMaxItems;
constexpr uint32_t kItemPixels = 16384;
// Pairs of V = U = 128, for rows of a frame too small to have chroma.
constexpr uint32_t kNeutralPixels = 64;
const uint8_t kNeutralPairs[kNeutralPixels] = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};

uint32_t rowsOf(const cv::Mat& image) { return static_cast<uint32_t>(image.rows); }
uint32_t colsOf(const cv::Mat& image) { return static_cast<uint32_t>(image.cols); }

// Units (rows or row pairs) of `width` pixels per item.
uint32_t unitsPerItem(uint32_t units, uint32_t width) {
  const uint32_t byCount = (units + kMaxItems - 1) / kMaxItems;
  const uint32_t bySize = (kItemPixels + width - 1) / std::max(width, 1u);
  return std::max({byCount, bySize, 1u});
}

uint32_t itemCount(uint32_t units, uint32_t perItem) { return (units + perItem - 1) / perItem; }

}  // namespace

Nv21ToRgbaStage::Nv21ToRgbaStage(const cv::Mat& lumaPlane, const cv::Mat& chromaPlane,
                                 const cv::Mat& rgbaImage)
    : StageNode(itemCount(rowsOf(lumaPlane), unitsPerItem(rowsOf(lumaPlane), colsOf(lumaPlane))),
                kRowWindow, 0),
      lumaPlane(lumaPlane),
      chromaPlane(chromaPlane),
      rgbaImage(rgbaImage),
      rowsPerItem(unitsPerItem(rowsOf(lumaPlane), colsOf(lumaPlane))) {}

void Nv21ToRgbaStage::processChunk(uint32_t k) {
  convertRows(k * rowsPerItem, std::min(rowsOf(lumaPlane), (k + 1) * rowsPerItem));
}

void Nv21ToRgbaStage::convertRows(uint32_t first, uint32_t end) {
  for (uint32_t row = first; row < end; ++row) convertRow(row);
}

void Nv21ToRgbaStage::convertRow(uint32_t i) {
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
  const uint8_t* chroma = chromaPlane.ptr<uint8_t>(static_cast<int>(chromaRow));
  const uint32_t evenWidth = width & ~1u;
  nv21RowToRgba(luma, chroma, evenWidth, rgba);
  if (evenWidth != width) {  // the last column of an odd width shares the row's last pair
    nv21RowToRgba(luma + evenWidth, chroma + 2 * (colsOf(chromaPlane) - 1), 1,
                  rgba + 4 * size_t{evenWidth});
  }
}

RgbaToNv21Stage::RgbaToNv21Stage(const cv::Mat& rgbaImage, const cv::Mat& chromaPlane,
                                 const cv::Mat& lumaPlane)
    : StageNode(itemCount((rowsOf(rgbaImage) + 1) / 2,
                          unitsPerItem((rowsOf(rgbaImage) + 1) / 2, 2 * colsOf(rgbaImage))),
                kRowWindow, 0),
      rgbaImage(rgbaImage),
      chromaPlane(chromaPlane),
      lumaPlane(lumaPlane),
      pairsPerItem(unitsPerItem((rowsOf(rgbaImage) + 1) / 2, 2 * colsOf(rgbaImage))) {}

void RgbaToNv21Stage::processChunk(uint32_t k) {
  convertRowPairs(k * pairsPerItem, std::min((rowsOf(rgbaImage) + 1) / 2, (k + 1) * pairsPerItem));
}

void RgbaToNv21Stage::convertRowPairs(uint32_t first, uint32_t end) {
  for (uint32_t pair = first; pair < end; ++pair) convertRowPair(pair);
}

void RgbaToNv21Stage::convertLumaRow(uint32_t row) {
  const int y = static_cast<int>(row);
  rgbaRowToLuma(rgbaImage.ptr<uint8_t>(y), colsOf(rgbaImage), lumaPlane.ptr<uint8_t>(y));
}

void RgbaToNv21Stage::convertRowPair(uint32_t k) {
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

void convertNv21ToRgba(const cv::Mat& luma, const cv::Mat& chroma, cv::Mat& rgba,
                       uint32_t threads) {
  CV_Assert(luma.type() == CV_8UC1 && (chroma.empty() || chroma.type() == CV_8UC2));
  const bool hasChroma = luma.rows / 2 > 0 && luma.cols / 2 > 0;
  CV_Assert(hasChroma ? chroma.rows == luma.rows / 2 && chroma.cols == luma.cols / 2
                      : chroma.empty());
  rgba.create(luma.rows, luma.cols, CV_8UC4);
  if (luma.empty()) return;
  Nv21ToRgbaStage stage(luma, chroma, rgba);
  runAlongsideCaller(stage, threadsFor(threads, uint64_t{rowsOf(luma)} * colsOf(luma)));
}

void convertRgbaToNv21(const cv::Mat& rgba, cv::Mat& luma, cv::Mat& chroma, uint32_t threads) {
  CV_Assert(rgba.type() == CV_8UC4);
  luma.create(rgba.rows, rgba.cols, CV_8UC1);
  chroma.create(rgba.rows / 2, rgba.cols / 2, CV_8UC2);
  if (rgba.empty()) return;
  RgbaToNv21Stage stage(rgba, chroma, luma);
  runAlongsideCaller(stage, threadsFor(threads, uint64_t{rowsOf(rgba)} * colsOf(rgba)));
}

}  // namespace orvan
