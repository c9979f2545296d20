// The reference of the Python module's benchmark, loaded with ctypes (which releases the GIL
// around the call): what the tool does to an RGBA photo around the RGBA front end. The photo
// is extended to multiples of 8 by repeating its edge, enhanced into a copy through a new
// front end object, and cropped back out.
#include <cstdint>
#include <opencv2/core.hpp>

#include "lumivex.h"

extern "C" __attribute__((visibility("default"))) void toolPhotoBaseline(const uint8_t* rgba,
                                                                         uint32_t width,
                                                                         uint32_t height,
                                                                         uint8_t* out) {
  const cv::Mat photo(static_cast<int>(height), static_cast<int>(width), CV_8UC4,
                      const_cast<uint8_t*>(rgba));
  const uint32_t paddedWidth = (width + 7) & ~7u, paddedHeight = (height + 7) & ~7u;
  cv::Mat padded;
  cv::copyMakeBorder(photo, padded, 0, static_cast<int>(paddedHeight - height), 0,
                     static_cast<int>(paddedWidth - width), cv::BORDER_REPLICATE);
  cv::Mat result = padded.clone();
  orvan::LumivexAppApi api(paddedWidth, paddedHeight);
  api.init();
  uint32_t x, y, regionWidth, regionHeight;
  api.process(padded.data, static_cast<uint32_t>(padded.step), result.data,
              static_cast<uint32_t>(result.step), x, y, regionWidth, regionHeight);
  api.release();
  cv::Mat cropped(static_cast<int>(height), static_cast<int>(width), CV_8UC4, out);
  result(cv::Rect(0, 0, static_cast<int>(width), static_cast<int>(height))).copyTo(cropped);
}
