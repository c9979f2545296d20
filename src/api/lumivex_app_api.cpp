#include "api/front_end.h"
#include "common/colour_conversion.h"
#include "engine/enhance_engine.h"
#include "lumivex.h"

namespace orvan {

namespace {

// Pass-through of a frame without an engine: the colours unchanged, alpha 255, as every pixel
// of a processed region gets. Row by row from the top, so input and output may be one buffer.
void copyOpaque(const cv::Mat& source, cv::Mat& destination) {
  for (int y = 0; y < source.rows; ++y) {
    const uint8_t* in = source.ptr<uint8_t>(y);
    uint8_t* out = destination.ptr<uint8_t>(y);
    for (int x = 0; x < 4 * source.cols; x += 4) {
      out[x] = in[x];
      out[x + 1] = in[x + 1];
      out[x + 2] = in[x + 2];
      out[x + 3] = 255;
    }
  }
}

}  // namespace

void LumivexAppApi::init() { initFrontEnd(engine, width, height, processedWidth, processedHeight); }

void LumivexAppApi::release() { releaseFrontEnd(engine); }

int LumivexAppApi::process(const uint8_t* input, uint32_t inputStride, uint8_t* output,
                           uint32_t outputStride, uint32_t& regionX, uint32_t& regionY,
                           uint32_t& regionWidth, uint32_t& regionHeight) {
  const cv::Mat inputImage = wrapPlane(input, height, width, CV_8UC4, inputStride);
  const cv::Mat outputImage = wrapPlane(output, height, width, CV_8UC4, outputStride);
  const cv::Rect rect =
      reportRegion(processedWidth, processedHeight, regionX, regionY, regionWidth, regionHeight);
  const cv::Mat inputRegion = inputImage(rect);
  cv::Mat outputRegion = outputImage(rect);
  if (engine == nullptr) {
    copyOpaque(inputRegion, outputRegion);
    return 1;
  }
  // The whole input region is in the NV21 planes before any output pixel is written, so input
  // and output may share their memory. The planes are the engine's, made by the first frame and
  // reused by the next ones (cv::Mat::create keeps memory of the right size). The engine maps
  // them in place: the tone stages write each byte after reading it, and no stage reads the
  // input planes after them.
  cv::Mat& luma = engine->rgbaFrameLuma;
  cv::Mat& chroma = engine->rgbaFrameChroma;
  convertRgbaToNv21(inputRegion, luma, chroma);
  engine->runFrame(luma, chroma, luma, chroma);
  convertNv21ToRgba(luma, chroma, outputRegion);  // right size: written in place
  return 1;
}

}  // namespace orvan
