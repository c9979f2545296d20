// The NV21 utilities exported beside the front ends, over caller memory: every plane is wrapped
// in a header with the caller's stride (0 = packed) and written in place. Each export checks its
// arguments first and runs its body through guardedCall, so nothing but the fatal line ever
// comes out of one but its result.
#include <cinttypes>
#include <opencv2/imgproc.hpp>

#include "boundary/call_boundary.h"
#include "boundary/error_hook.h"
#include "boundary/plane_checks.h"
#include "boundary/plane_header.h"
#include "lumivex.h"
#include "stages/calling_thread.h"
#include "stages/colour_conversion.h"

namespace {

using orvan::checkNoOverlap;
using orvan::checkPlane;
using orvan::checkSide;
using orvan::chromaPlane;
using orvan::lumaPlane;
using orvan::PlaneArgument;
using orvan::rgbaPlane;
using orvan::wrapPlane;

constexpr char kResize[] = "tovacommon_resizeNv21";
constexpr char kNv21ToRgba[] = "tovacommon_nv21ToRgba";
constexpr char kRgbaToNv21[] = "tovacommon_rgbaToNv21";

// Resizes source into destination's size, on the calling thread (OpenCV would otherwise use
// its own worker threads). A destination of no pixels needs nothing.
void resizePlane(const cv::Mat& source, cv::Mat& destination, int interpolation) {
  if (destination.empty()) return;
  orvan::runOnCallingThread(
      [&] { cv::resize(source, destination, destination.size(), 0, 0, interpolation); });
}

// A resize reads source pixels after it has written destination ones, so no destination may
// share a byte with a source or with the other destination.
void checkResizeArguments(const uint8_t* srcLuma, const uint8_t* srcChroma, uint32_t srcWidth,
                          uint32_t srcHeight, uint32_t srcLumaStride, uint32_t srcChromaStride,
                          const uint8_t* dstLuma, const uint8_t* dstChroma, uint32_t dstWidth,
                          uint32_t dstHeight, uint32_t dstLumaStride, uint32_t dstChromaStride) {
  checkSide(kResize, "srcWidth", srcWidth);
  checkSide(kResize, "srcHeight", srcHeight);
  checkSide(kResize, "dstWidth", dstWidth);
  checkSide(kResize, "dstHeight", dstHeight);
  const PlaneArgument sources[] = {
      lumaPlane("srcLuma", "srcLumaStride", srcLuma, srcWidth, srcHeight, srcLumaStride),
      chromaPlane("srcChroma", "srcChromaStride", srcChroma, srcWidth, srcHeight, srcChromaStride)};
  const PlaneArgument destinations[] = {
      lumaPlane("dstLuma", "dstLumaStride", dstLuma, dstWidth, dstHeight, dstLumaStride),
      chromaPlane("dstChroma", "dstChromaStride", dstChroma, dstWidth, dstHeight, dstChromaStride)};
  for (const PlaneArgument& plane : sources) checkPlane(kResize, plane);
  for (const PlaneArgument& plane : destinations) checkPlane(kResize, plane);
  if (!destinations[0].empty() && sources[0].empty()) {
    orvan::refuseCall(cv::Error::StsBadArg, kResize, __FILE__, __LINE__,
                      "the source %" PRIu32 " x %" PRIu32 " has no pixels to resize to %" PRIu32
                      " x %" PRIu32,
                      srcWidth, srcHeight, dstWidth, dstHeight);
  }
  for (const PlaneArgument& destination : destinations) {
    for (const PlaneArgument& source : sources) checkNoOverlap(kResize, destination, source, false);
  }
  checkNoOverlap(kResize, destinations[0], destinations[1], false);
}

}  // namespace

extern "C" int tovacommon_resizeNv21(const uint8_t* srcLuma, const uint8_t* srcChroma,
                                     uint32_t srcWidth, uint32_t srcHeight, uint32_t srcLumaStride,
                                     uint32_t srcChromaStride, uint8_t* dstLuma, uint8_t* dstChroma,
                                     uint32_t dstWidth, uint32_t dstHeight, uint32_t dstLumaStride,
                                     uint32_t dstChromaStride) {
  return orvan::guardedCall(kResize, [&] {
    checkResizeArguments(srcLuma, srcChroma, srcWidth, srcHeight, srcLumaStride, srcChromaStride,
                         dstLuma, dstChroma, dstWidth, dstHeight, dstLumaStride, dstChromaStride);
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
  });
}

extern "C" int tovacommon_nv21ToRgba(const uint8_t* luma, const uint8_t* chroma, uint32_t width,
                                     uint32_t height, uint32_t lumaStride, uint32_t chromaStride,
                                     uint8_t* rgba, uint32_t rgbaStride) {
  return orvan::guardedCall(kNv21ToRgba, [&] {
    checkSide(kNv21ToRgba, "width", width);
    checkSide(kNv21ToRgba, "height", height);
    const PlaneArgument lumaIn = lumaPlane("luma", "lumaStride", luma, width, height, lumaStride);
    const PlaneArgument chromaIn =
        chromaPlane("chroma", "chromaStride", chroma, width, height, chromaStride);
    const PlaneArgument rgbaOut = rgbaPlane("rgba", "rgbaStride", rgba, width, height, rgbaStride);
    checkPlane(kNv21ToRgba, lumaIn);
    checkPlane(kNv21ToRgba, chromaIn);
    checkPlane(kNv21ToRgba, rgbaOut);
    checkNoOverlap(kNv21ToRgba, rgbaOut, lumaIn, false);
    checkNoOverlap(kNv21ToRgba, rgbaOut, chromaIn, false);
    const cv::Mat lumaPlaneHeader = wrapPlane(luma, height, width, CV_8UC1, lumaStride);
    const cv::Mat chromaPlaneHeader =
        wrapPlane(chroma, height >> 1, width >> 1, CV_8UC2, chromaStride);
    cv::Mat rgbaImage = wrapPlane(rgba, height, width, CV_8UC4, rgbaStride);
    orvan::convertNv21ToRgba(lumaPlaneHeader, chromaPlaneHeader, rgbaImage);
    return 1;
  });
}

extern "C" int tovacommon_rgbaToNv21(const uint8_t* rgba, uint32_t width, uint32_t height,
                                     uint32_t rgbaStride, uint8_t* luma, uint8_t* chroma,
                                     uint32_t lumaStride, uint32_t chromaStride) {
  return orvan::guardedCall(kRgbaToNv21, [&] {
    checkSide(kRgbaToNv21, "width", width);
    checkSide(kRgbaToNv21, "height", height);
    const PlaneArgument rgbaIn = rgbaPlane("rgba", "rgbaStride", rgba, width, height, rgbaStride);
    const PlaneArgument lumaOut = lumaPlane("luma", "lumaStride", luma, width, height, lumaStride);
    const PlaneArgument chromaOut =
        chromaPlane("chroma", "chromaStride", chroma, width, height, chromaStride);
    checkPlane(kRgbaToNv21, rgbaIn);
    checkPlane(kRgbaToNv21, lumaOut);
    checkPlane(kRgbaToNv21, chromaOut);
    checkNoOverlap(kRgbaToNv21, lumaOut, rgbaIn, false);
    checkNoOverlap(kRgbaToNv21, chromaOut, rgbaIn, false);
    checkNoOverlap(kRgbaToNv21, lumaOut, chromaOut, false);
    const cv::Mat rgbaImage = wrapPlane(rgba, height, width, CV_8UC4, rgbaStride);
    cv::Mat lumaPlaneHeader = wrapPlane(luma, height, width, CV_8UC1, lumaStride);
    cv::Mat chromaPlaneHeader = wrapPlane(chroma, height >> 1, width >> 1, CV_8UC2, chromaStride);
    orvan::convertRgbaToNv21(rgbaImage, lumaPlaneHeader, chromaPlaneHeader);
    return 1;
  });
}

extern "C" const char* tovacommon_getVersion() { return orvan::kVersionText; }
