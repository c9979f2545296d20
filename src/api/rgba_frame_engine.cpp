#include "api/rgba_frame_engine.h"

#include "common/colour_conversion.h"
#include "runtime/worker_pool.h"

namespace orvan {

void RgbaFrameEngine::runRgbaFrame(const cv::Mat& input, cv::Mat& output) {
  convertRgbaToNv21(input, luma, chroma);  // cv::Mat::create keeps memory of the right size
  // Mapped in place: the tone stages write each byte after reading it, and no stage reads the
  // input planes after them.
  bindPorts(luma, chroma, luma, chroma);
  for (size_t g = 0; g < groups.size(); ++g) {
    // The workers have slept through the engine's groups; woken during the last one, they are
    // spinning when the conversion back is shared with them.
    if (g + 1 == groups.size()) workerPool().prewake();
    groups[g]->runSequential();
  }
  convertNv21ToRgba(luma, chroma, output);  // right size: written in place
}

EnhanceEngine* buildRgbaFrameEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new RgbaFrameEngine(processedWidth, processedHeight);
}

}  // namespace orvan
