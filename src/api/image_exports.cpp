// The NV21 utilities exported beside the front ends, over caller memory: every plane is described
// and checked once, and its header (the caller's stride, 0 = packed) is written in place. Each
// export checks its arguments first and runs its body through guardedCall, so nothing but the fatal
// line ever comes out of one but its result.
#include <cinttypes>
#include <opencv2/imgproc.hpp>

#include "boundary/call_boundary.h"
#include "boundary/error_hook.h"
#include "boundary/plane_checks.h"
#include "lumivex.h"
#include "stages/calling_thread.h"
#include "stages/colour_conversion.h"

namespace {

using orvan::checkPlanesApart;
using orvan::checkSide;
using orvan::chromaPlane;
using orvan::lumaPlane;
using orvan::PlaneArgument;
using orvan::rgbaPlane;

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

// The four planes of a resize, checked.
struct ResizePlanes {
  PlaneArgument srcLuma, srcChroma, dstLuma, dstChroma;
};

// A resize reads source pixels after it has written destination ones, so no destination may
// share a byte with a source or with the other destination.
ResizePlanes checkResizeArguments(const uint8_t* srcLuma, const uint8_t* srcChroma,
                                  uint32_t srcWidth, uint32_t srcHeight, uint32_t srcLumaStride,
                                  uint32_t srcChromaStride, const uint8_t* dstLuma,
                                  const uint8_t* dstChroma, uint32_t dstWidth, uint32_t dstHeight,
                                  uint32_t dstLumaStride, uint32_t dstChromaStride) {
  checkSide(kResize, "srcWidth", srcWidth);
  checkSide(kResize, "srcHeight", srcHeight);
  checkSide(kResize, "dstWidth", dstWidth);
  checkSide(kResize, "dstHeight", dstHeight);
  const ResizePlanes planes{
      lumaPlane(kResize, "srcLuma", "srcLumaStride", srcLuma, srcWidth, srcHeight, srcLumaStride),
      chromaPlane(kResize, "srcChroma", "srcChromaStride", srcChroma, srcWidth, srcHeight,
                  srcChromaStride),
      lumaPlane(kResize, "dstLuma", "dstLumaStride", dstLuma, dstWidth, dstHeight, dstLumaStride),
      chromaPlane(kResize, "dstChroma", "dstChromaStride", dstChroma, dstWidth, dstHeight,
                  dstChromaStride)};
  if (!planes.dstLuma.empty() && planes.srcLuma.empty()) {
    orvan::refuseCall(cv::Error::StsBadArg, kResize, __FILE__, __LINE__,
                      "the source %" PRIu32 " x %" PRIu32 " has no pixels to resize to %" PRIu32
                      " x %" PRIu32,
                      srcWidth, srcHeight, dstWidth, dstHeight);
  }
  checkPlanesApart(kResize, {&planes.srcLuma, &planes.srcChroma},
                   {{planes.dstLuma}, {planes.dstChroma}}, false);
  return planes;
}

}  // namespace

extern "C" int tovacommon_resizeNv21(const uint8_t* srcLuma, const uint8_t* srcChroma,
                                     uint32_t srcWidth, uint32_t srcHeight, uint32_t srcLumaStride,
                                     uint32_t srcChromaStride, uint8_t* dstLuma, uint8_t* dstChroma,
                                     uint32_t dstWidth, uint32_t dstHeight, uint32_t dstLumaStride,
                                     uint32_t dstChromaStride) {
  return orvan::guardedCall(kResize, [&] {
    const ResizePlanes planes = checkResizeArguments(
        srcLuma, srcChroma, srcWidth, srcHeight, srcLumaStride, srcChromaStride, dstLuma, dstChroma,
        dstWidth, dstHeight, dstLumaStride, dstChromaStride);
    const cv::Mat srcLumaPlane = planes.srcLuma.header();
    const cv::Mat srcChromaPlane = planes.srcChroma.header();
    cv::Mat dstLumaPlane = planes.dstLuma.header();
    cv::Mat dstChromaPlane = planes.dstChroma.header();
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
    const PlaneArgument lumaIn =
        lumaPlane(kNv21ToRgba, "luma", "lumaStride", luma, width, height, lumaStride);
    const PlaneArgument chromaIn =
        chromaPlane(kNv21ToRgba, "chroma", "chromaStride", chroma, width, height, chromaStride);
    const PlaneArgument rgbaOut =
        rgbaPlane(kNv21ToRgba, "rgba", "rgbaStride", rgba, width, height, rgbaStride);
    checkPlanesApart(kNv21ToRgba, {&lumaIn, &chromaIn}, {{rgbaOut}}, false);
    cv::Mat rgbaImage = rgbaOut.header();
    orvan::convertNv21ToRgba(lumaIn.header(), chromaIn.header(), rgbaImage);
    return 1;
  });
}

extern "C" int tovacommon_rgbaToNv21(const uint8_t* rgba, uint32_t width, uint32_t height,
                                     uint32_t rgbaStride, uint8_t* luma, uint8_t* chroma,
                                     uint32_t lumaStride, uint32_t chromaStride) {
  return orvan::guardedCall(kRgbaToNv21, [&] {
    checkSide(kRgbaToNv21, "width", width);
    checkSide(kRgbaToNv21, "height", height);
    const PlaneArgument rgbaIn =
        rgbaPlane(kRgbaToNv21, "rgba", "rgbaStride", rgba, width, height, rgbaStride);
    const PlaneArgument lumaOut =
        lumaPlane(kRgbaToNv21, "luma", "lumaStride", luma, width, height, lumaStride);
    const PlaneArgument chromaOut =
        chromaPlane(kRgbaToNv21, "chroma", "chromaStride", chroma, width, height, chromaStride);
    checkPlanesApart(kRgbaToNv21, {&rgbaIn}, {{lumaOut}, {chromaOut}}, false);
    cv::Mat lumaPlaneHeader = lumaOut.header(), chromaPlaneHeader = chromaOut.header();
    orvan::convertRgbaToNv21(rgbaIn.header(), lumaPlaneHeader, chromaPlaneHeader);
    return 1;
  });
}

extern "C" const char* tovacommon_getVersion() { return orvan::kVersionText; }
