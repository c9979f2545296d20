/*
 * Decimates the frame's luma into the pyramid base, reading the port anew in each item while
 * level1 alone fixes the item count.
 */
#include "stages/sample_stage.h"

#include "rows/pyramid_rows.h"

namespace orvan {

namespace {
constexpr uint32_t kWidestWindow = 32;  // the runtime's limit of items in flight
}  // namespace

SampleStage::SampleStage(std::shared_ptr<cv::Mat> inputLuma, int32_t sampleStep,
                         const cv::Mat& level1)
    : StageNode(static_cast<uint32_t>(level1.rows), kWidestWindow, 0),
      inputLuma(std::move(inputLuma)),
      sampleStep(sampleStep),
      level1(level1) {}

void SampleStage::processChunk(uint32_t i) {
  const cv::Mat& luma = *inputLuma;
  // The luma needs a row for the last item: with step 4 and 270 level1 rows, that is row 1076.
  decimateRow(luma.ptr<uint8_t>(static_cast<int>(i) * sampleStep), static_cast<uint32_t>(luma.cols),
              static_cast<uint32_t>(sampleStep), level1.ptr<uint8_t>(static_cast<int>(i)));
}

}  // namespace orvan
