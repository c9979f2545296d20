// Whole-image conversions between RGBA (CV_8UC4) and NV21 planes (luma CV_8UC1, chroma CV_8UC2
// of V,U pairs at half size, truncated). A work item is a block of rows; the calling thread and
// the worker pool share the items, and small frames stay on the calling thread.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "runtime/stage_node.h"

namespace orvan {

// Converts a block of rowsPerItem luma rows per item into RGBA rows. Items write disjoint rows,
// so up to `window` of them run at once. Odd sizes: the last column takes the last pair of its
// chroma row and the last row the last chroma row (V = U = 128 where the chroma plane is empty).
class Nv21ToRgbaStage final : public StageNode {
 public:
  Nv21ToRgbaStage(const cv::Mat& lumaPlane, const cv::Mat& chromaPlane, const cv::Mat& rgbaImage);
  void processChunk(uint32_t k) override;
  // Rows first to end - 1, whatever the items: for callers that fuse conversion with other work.
  void convertRows(uint32_t first, uint32_t end);

  cv::Mat lumaPlane;  // headers; the pixels are the caller's
  cv::Mat chromaPlane;
  cv::Mat rgbaImage;
  uint32_t rowsPerItem;  // the last item may have fewer

 private:
  void convertRow(uint32_t i);
};

// Converts a block of pairsPerItem pairs of RGBA rows per item, each pair into two luma rows and
// one chroma row; the chroma of a 2x2 block comes from its top-left pixel. Items write disjoint
// rows. For an odd height the last pair has one RGBA row and makes its luma row only.
class RgbaToNv21Stage final : public StageNode {
 public:
  RgbaToNv21Stage(const cv::Mat& rgbaImage, const cv::Mat& chromaPlane, const cv::Mat& lumaPlane);
  void processChunk(uint32_t k) override;
  // Row pairs first to end - 1, whatever the items, and one luma row alone: for callers that
  // fuse conversion with other work.
  void convertRowPairs(uint32_t first, uint32_t end);
  void convertLumaRow(uint32_t row);

  cv::Mat rgbaImage;  // headers; the pixels are the caller's
  cv::Mat chromaPlane;
  cv::Mat lumaPlane;
  uint32_t pairsPerItem;  // the last item may have fewer

 private:
  void convertRowPair(uint32_t k);
};

// rgba becomes luma's size (CV_8UC4, by cv::Mat::create: memory of the right size and type is
// written in place). chroma must be CV_8UC2 of (rows / 2) x (cols / 2) of luma. threads: the
// most threads the conversion may use, the caller included (0: the caller and the pool).
void convertNv21ToRgba(const cv::Mat& luma, const cv::Mat& chroma, cv::Mat& rgba,
                       uint32_t threads = 0);
// luma becomes rgba's size (CV_8UC1) and chroma (rows / 2) x (cols / 2) (CV_8UC2), both by
// cv::Mat::create. threads as for convertNv21ToRgba.
void convertRgbaToNv21(const cv::Mat& rgba, cv::Mat& luma, cv::Mat& chroma, uint32_t threads = 0);

}  // namespace orvan
