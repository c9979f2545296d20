// What both front ends share: the processed size, the engine's life, and the plane headers
// over caller memory.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace orvan {

class EnhanceEngine;

// Smallest processed width and height the engine supports; below it a front end builds no
// engine and passes frames through.
constexpr uint32_t kMinProcessedSize = 72;

// Rounds the processed size down to multiples of 8 and builds the engine for it, or none
// when a side is below kMinProcessedSize. A previous engine is released first.
void initFrontEnd(EnhanceEngine*& engine, uint32_t width, uint32_t height, uint32_t& processedWidth,
                  uint32_t& processedHeight);
// Destroys the engine, if any, and clears the pointer.
void releaseFrontEnd(EnhanceEngine*& engine);

// A header of rows x cols over caller memory; a stride of 0 means rows without gaps.
inline cv::Mat wrapPlane(const uint8_t* data, uint32_t rows, uint32_t cols, int type,
                         uint32_t stride) {
  return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), type, const_cast<uint8_t*>(data),
                 size_t{stride});  // 0 is cv::Mat::AUTO_STEP
}

// Copies a region unchanged (the pass-through of frames without an engine).
void copyRegion(const cv::Mat& source, const cv::Mat& destination);

}  // namespace orvan
