#include "api/front_end.h"

#include "engine/enhance_engine.h"

namespace orvan {

EnhanceEngine* buildEnhanceEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new EnhanceEngine(processedWidth, processedHeight);
}

void initFrontEnd(EnhanceEngine*& engine, uint32_t width, uint32_t height, uint32_t& processedWidth,
                  uint32_t& processedHeight, EngineBuilder build) {
  releaseFrontEnd(engine);
  if ((width & 7u) != 0) processedWidth = width & ~7u;
  if ((height & 7u) != 0) processedHeight = height & ~7u;
  if (processedWidth < kMinProcessedSize || processedHeight < kMinProcessedSize) return;
  engine = build(processedWidth, processedHeight);
}

void releaseFrontEnd(EnhanceEngine*& engine) {
  delete engine;
  engine = nullptr;
}

cv::Rect reportRegion(uint32_t processedWidth, uint32_t processedHeight, uint32_t& regionX,
                      uint32_t& regionY, uint32_t& regionWidth, uint32_t& regionHeight) {
  regionX = 0;
  regionY = 0;
  regionWidth = processedWidth;
  regionHeight = processedHeight;
  return cv::Rect(static_cast<int>(regionX), static_cast<int>(regionY),
                  static_cast<int>(regionWidth), static_cast<int>(regionHeight));
}

void copyRegion(const cv::Mat& source, const cv::Mat& destination) {
  if (source.empty() || source.data == destination.data) return;
  source.copyTo(destination);  // same size and type: written in place
}

}  // namespace orvan
