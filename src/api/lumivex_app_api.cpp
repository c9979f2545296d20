#include "api/front_end.h"
#include "api/rgba_frame_engine.h"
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

void LumivexAppApi::init() {
  initFrontEnd(engine, width, height, processedWidth, processedHeight, buildRgbaFrameEngine);
}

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
  // The engine's own planes hold the whole input region before any output pixel is written,
  // so input and output may share their memory.
  static_cast<RgbaFrameEngine*>(engine)->runRgbaFrame(inputRegion, outputRegion);
  return 1;
}

}  // namespace orvan
