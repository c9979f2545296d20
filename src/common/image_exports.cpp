// The NV21 utilities exported beside the front ends, over caller memory: every plane is wrapped
// in a header with the caller's stride (0 = packed) and written in place.
#include <opencv2/imgproc.hpp>

#include "common/calling_thread.h"
#include "common/colour_conversion.h"
#include "common/plane_header.h"
#include "lumivex.h"

namespace {

// Resizes source into destination's size, on the calling thread (OpenCV would otherwise use
// its own worker threads). A destination of no pixels needs nothing; a source of no pixels is
// an OpenCV error.
void resizePlane(const cv::Mat& source, cv::Mat& destination, int interpolation) {
  if (destination.empty()) return;
  orvan::runOnCallingThread(
      [&] { cv::resize(source, destination, destination.size(), 0, 0, interpolation); });
}

}  // namespace

extern "C" int tovacommon_resizeNv21(const uint8_t* srcLuma, const uint8_t* srcChroma,
                                     uint32_t srcWidth, uint32_t srcHeight, uint32_t srcLumaStride,
                                     uint32_t srcChromaStride, uint8_t* dstLuma, uint8_t* dstChroma,
                                     uint32_t dstWidth, uint32_t dstHeight, uint32_t dstLumaStride,
                                     uint32_t dstChromaStride) {
  using orvan::wrapPlane;
  const cv::Mat srcLumaPlane = wrapPlane(srcLuma, srcHeight, srcWidth, CV_8UC1, srcLumaStride);
  const cv::Mat srcChromaPlane =
      wrapPlane(srcChroma, srcHeight >> 1, srcWidth >> 1, CV_8UC2, srcChromaStride);
  cv::Mat dstLumaPlane = wrapPlane(dstLuma, dstHeight, dstWidth, CV_8UC1, dstLumaStride);
  cv::Mat dstChromaPlane =
      wrapPlane(dstChroma, dstHeight >> 1, dstWidth >> 1, CV_8UC2, dstChromaStride);
  // Only the widths choose: enlarging bilinearly, otherwise by pixel area.
  const int interpolation = dstWidth > srcWidth ? cv::INTER_LINEAR : cv::INTER_AREA;
  resizePlane(srcLumaPlane, dstLumaPlane, interpolation);
  if (srcChromaPlane.empty() && !dstChromaPlane.empty()) {
    dstChromaPlane.setTo(cv::Scalar(128, 128));  // a source of one row or column has no chroma
  } else {
    resizePlane(srcChromaPlane, dstChromaPlane, interpolation);  // V and U stay paired
  }
  return 1;
}

extern "C" int tovacommon_nv21ToRgba(const uint8_t* luma, const uint8_t* chroma, uint32_t width,
                                     uint32_t height, uint32_t lumaStride, uint32_t chromaStride,
                                     uint8_t* rgba, uint32_t rgbaStride) {
  using orvan::wrapPlane;
  const cv::Mat lumaPlane = wrapPlane(luma, height, width, CV_8UC1, lumaStride);
  const cv::Mat chromaPlane = wrapPlane(chroma, height >> 1, width >> 1, CV_8UC2, chromaStride);
  cv::Mat rgbaImage = wrapPlane(rgba, height, width, CV_8UC4, rgbaStride);
  orvan::convertNv21ToRgba(lumaPlane, chromaPlane, rgbaImage);
  return 1;
}

extern "C" int tovacommon_rgbaToNv21(const uint8_t* rgba, uint32_t width, uint32_t height,
                                     uint32_t rgbaStride, uint8_t* luma, uint8_t* chroma,
                                     uint32_t lumaStride, uint32_t chromaStride) {
  using orvan::wrapPlane;
  const cv::Mat rgbaImage = wrapPlane(rgba, height, width, CV_8UC4, rgbaStride);
  cv::Mat lumaPlane = wrapPlane(luma, height, width, CV_8UC1, lumaStride);
  cv::Mat chromaPlane = wrapPlane(chroma, height >> 1, width >> 1, CV_8UC2, chromaStride);
  orvan::convertRgbaToNv21(rgbaImage, lumaPlane, chromaPlane);
  return 1;
}
