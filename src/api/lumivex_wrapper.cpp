#include "api/front_end.h"
#include "engine/enhance_engine.h"
#include "lumivex.h"

namespace orvan {

void LumivexWrapper::init() {
  initFrontEnd(engine, width, height, processedWidth, processedHeight);
}

void LumivexWrapper::release() { releaseFrontEnd(engine); }

int LumivexWrapper::process(const uint8_t* inLuma, const uint8_t* inChroma, uint32_t inLumaStride,
                            uint32_t inChromaStride, uint8_t* outLuma, uint8_t* outChroma,
                            uint32_t outLumaStride, uint32_t outChromaStride, uint32_t& regionX,
                            uint32_t& regionY, uint32_t& regionWidth, uint32_t& regionHeight) {
  const cv::Mat inLumaPlane = wrapPlane(inLuma, height, width, CV_8UC1, inLumaStride);
  const cv::Mat inChromaPlane =
      wrapPlane(inChroma, height >> 1, width >> 1, CV_8UC2, inChromaStride);
  const cv::Rect lumaRect =
      reportRegion(processedWidth, processedHeight, regionX, regionY, regionWidth, regionHeight);
  const cv::Rect chromaRect(lumaRect.x, lumaRect.y, lumaRect.width / 2, lumaRect.height / 2);
  const cv::Mat inLumaRegion = inLumaPlane(lumaRect);
  const cv::Mat inChromaRegion = inChromaPlane(chromaRect);
  const cv::Mat outLumaRegion = wrapPlane(outLuma, height, width, CV_8UC1, outLumaStride)(lumaRect);
  const cv::Mat outChromaRegion =
      wrapPlane(outChroma, height >> 1, width >> 1, CV_8UC2, outChromaStride)(chromaRect);
  if (engine == nullptr) {
    copyRegion(inLumaRegion, outLumaRegion);
    copyRegion(inChromaRegion, outChromaRegion);
    return 1;
  }
  engine->runFrame(inLumaRegion, inChromaRegion, outLumaRegion, outChromaRegion);
  return 1;
}

}  // namespace orvan
