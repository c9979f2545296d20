#include "api/front_end.h"

#include "engine/enhance_engine.h"

namespace orvan {

void initFrontEnd(EnhanceEngine*& engine, uint32_t width, uint32_t height, uint32_t& processedWidth,
                  uint32_t& processedHeight) {
  releaseFrontEnd(engine);
  if ((width & 7u) != 0) processedWidth = width & ~7u;
  if ((height & 7u) != 0) processedHeight = height & ~7u;
  if (processedWidth < kMinProcessedSize || processedHeight < kMinProcessedSize) return;
  engine = new EnhanceEngine(processedWidth, processedHeight);
}

void releaseFrontEnd(EnhanceEngine*& engine) {
  delete engine;
  engine = nullptr;
}

void copyRegion(const cv::Mat& source, const cv::Mat& destination) {
  if (source.empty() || source.data == destination.data) return;
  source.copyTo(destination);  // same size and type: written in place
}

}  // namespace orvan
