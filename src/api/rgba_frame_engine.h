// The RGBA front end's engine: the NV21 engine plus the two planes its frames are converted
// into, enhanced in place and converted back from. The tone mapping and the conversion back
// are fused: a work item tone-maps a band of block rows and converts it to RGBA while it is
// in cache, and the bands run on the calling thread together with the worker pool.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "engine/enhance_engine.h"

namespace orvan {

class RgbaFrameEngine final : public EnhanceEngine {
 public:
  // W and H are the processed size, multiples of 8 and at least 72. The planes are made by the
  // first frame and reused by the next ones.
  RgbaFrameEngine(uint32_t width, uint32_t height);

  // Converts input (H x W, CV_8UC4) to the planes, enhances them and converts them back into
  // output (same size; may share input's memory: all of input is read before output is
  // written). Every output pixel gets alpha 255. The bytes are those of the conversions and
  // runFrame one after another.
  void runRgbaFrame(const cv::Mat& input, cv::Mat& output);

  cv::Mat luma;  // empty until the first frame
  cv::Mat chroma;

 private:
  StageNode* lumaTone;  // the nodes of the engine's last two groups, one each
  StageNode* chromaTone;
};

EnhanceEngine* buildRgbaFrameEngine(uint32_t processedWidth, uint32_t processedHeight);

}  // namespace orvan
