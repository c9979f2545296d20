// cv::Mat headers over caller memory, for the front ends and the exports: never a copy.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace orvan {

// A header of rows x cols over caller memory; a stride of 0 means rows without gaps.
inline cv::Mat wrapPlane(const uint8_t* data, uint32_t rows, uint32_t cols, int type,
                         uint32_t stride) {
  return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), type, const_cast<uint8_t*>(data),
                 size_t{stride});  // 0 is cv::Mat::AUTO_STEP
}

}  // namespace orvan
