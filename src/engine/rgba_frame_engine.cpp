#include "engine/rgba_frame_engine.h"

#include "engine/tone_map_bands.h"
#include "runtime/shared_run.h"
#include "runtime/worker_pool.h"
#include "stages/colour_conversion.h"

namespace orvan {

namespace {

// Whether writing b could change bytes of a that are still to be read, other than b being a
// itself (which a band handles by reading its rows first).
bool overlapsOtherwise(const cv::Mat& a, const cv::Mat& b) {
  if (a.data == b.data && a.step[0] == b.step[0]) return false;
  const uint8_t* aEnd = a.data + (a.rows - 1) * a.step[0] + a.cols * a.elemSize();
  const uint8_t* bEnd = b.data + (b.rows - 1) * b.step[0] + b.cols * b.elemSize();
  return a.data < bEnd && b.data < aEnd;
}

}  // namespace

RgbaFrameEngine::RgbaFrameEngine(uint32_t width, uint32_t height) : EnhanceEngine(width, height) {}

void RgbaFrameEngine::runRgbaFrame(const cv::Mat& input, cv::Mat& output) {
  const int rows = input.rows, cols = input.cols;
  // Three passes over each pixel: worth the pool where one conversion alone would be.
  const uint32_t threads = threadsFor(
      controls.threads, uint64_t{static_cast<uint32_t>(rows)} * static_cast<uint32_t>(cols));
  luma.create(rows, cols, CV_8UC1);  // cv::Mat::create keeps memory of the right size
  chroma.create(rows / 2, cols / 2, CV_8UC2);
  output.create(rows, cols, CV_8UC4);  // right size: written in place
  RgbaToNv21Stage convertIn(input, chroma, luma);
  const bool fuseIn = !overlapsOtherwise(input, output);
  if (fuseIn) {
    // The measurements read these luma rows alone; the bands convert them again, alike.
    for (int y = 0; y < rows; y += kLumaSampleStep)
      convertIn.convertLumaRow(static_cast<uint32_t>(y));
  } else {
    convertRgbaToNv21(input, luma, chroma, threads);
  }
  // The measurements and the tone tables take 30-50 us, and the workers' spin since the last
  // frame may run out meanwhile: restart it, so that they are awake for the bands.
  if (threads != 1) workerPool().prewake();
  // Mapped in place: the tone stages write each byte after reading it.
  bindPorts(luma, chroma, luma, chroma);
  measure();
  Nv21ToRgbaStage convertOut(luma, chroma, output);
  ToneMapBands bands(*this, fuseIn ? &convertIn : nullptr, &convertOut);
  runAlongsideCaller(bands, threads);
}

EnhanceEngine* buildRgbaFrameEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new RgbaFrameEngine(processedWidth, processedHeight);
}

}  // namespace orvan
