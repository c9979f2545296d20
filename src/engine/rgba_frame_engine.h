// The RGBA front end's engine: the NV21 engine plus the two planes its frames are converted
// into and enhanced in place. A frame makes two passes over memory instead of four: the frame's
// measurements need only every 16th luma row, converted first; then a work item takes a band
// of block rows from RGBA to NV21, tone-maps it and converts it back while it is in cache, and
// the bands run on the calling thread together with the worker pool.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "engine/enhance_engine.h"
#include "stages/tone_output.h"

namespace orvan {

class RgbaFrameEngine final : public EnhanceEngine {
 public:
  // W and H are the processed size, multiples of 8 and at least 72. The planes are made by the
  // first frame and reused by the next ones.
  RgbaFrameEngine(uint32_t width, uint32_t height);

  // Enhances input (H x W, CV_8UC4) into output (same size), every output pixel with alpha
  // 255. The bytes are those of convertRgbaToNv21, runFrame in place and convertNv21ToRgba one
  // after another. Output may be input itself (a band reads its rows before it writes them);
  // when the two overlap in any other way, all of input is converted before output is written.
  void runRgbaFrame(const cv::Mat& input, cv::Mat& output);
  // The same frame finished as `finish` says: every output row blended toward its input row
  // (each of R, G, B, A) where it is converted back, in cache, and, turned, stored tile by tile
  // at its place in finish.plane instead of in output. The input must not overlap a turned
  // output.
  void runRgbaFrame(const cv::Mat& input, cv::Mat& output, const ToneOutput& finish);

  cv::Mat luma;  // empty until the first frame
  cv::Mat chroma;
};

EnhanceEngine* buildRgbaFrameEngine(uint32_t processedWidth, uint32_t processedHeight);

}  // namespace orvan
