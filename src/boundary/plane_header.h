// cv::Mat headers over caller memory, for the front ends and the exports: never a copy.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace orvan {

// A header of rows x cols over caller memory; a stride of 0 means rows without gaps. A plane
// without pixels has no rows to step between, so its stride is not looked at.
inline cv::Mat wrapPlane(const uint8_t* data, uint32_t rows, uint32_t cols, int type,
                         uint32_t stride) {
  const size_t step = rows == 0 || cols == 0 ? 0 : size_t{stride};  // 0 is cv::Mat::AUTO_STEP
  return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), type, const_cast<uint8_t*>(data),
                 step);
}

}  // namespace orvan
