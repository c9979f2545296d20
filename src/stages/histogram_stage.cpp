#include "stages/histogram_stage.h"

#include <cstring>

namespace orvan {
namespace {
constexpr uint32_t kLevels = 256;
constexpr double kShareFloor = 1e-6;  // keeps the logarithm of an empty level finite
constexpr float kPreferredLevel = 210.0f;
constexpr double kPriorWeight = 0.001;  // a Gaussian prior of variance 500 levels^2
constexpr double kSmoothingFrames = 30.0;
}  // namespace

float estimatePeakLevel(const uint32_t* counts, float previous) {
  // 1 KiB on the stack instead of a matrix of its own: the stage calls this every frame, and
  // nothing below allocates.
  float shares[kLevels];
  cv::Mat m(kLevels, 1, CV_32F, shares);
  for (uint32_t i = 0; i < kLevels; ++i) shares[i] = static_cast<float>(counts[i]);

  // The counts are integers far below 2^53, so this double sum is exact in any order: it is
  // the sum cv::sum gives on x86-64 and AArch64. The ARMv7 cv::sum adds runs of four in float
  // first, exact only while the samples stay below 2^24; this sum does not depend on that.
  double s = 0.0;
  for (uint32_t i = 0; i < kLevels; ++i) s += static_cast<double>(shares[i]);
  m.convertTo(m, -1, 1.0 / s, 0.0);

  // cv::log(m + Scalar(1e-6), m), with the addition done here: the expression adds into a
  // temporary matrix and cv::add allocates a buffer. Both convert the scalar to float and add
  // in float, as this loop does.
  const float shareFloor = static_cast<float>(kShareFloor);
  for (uint32_t i = 0; i < kLevels; ++i) shares[i] += shareFloor;
  cv::log(m, m);

  for (uint32_t i = 0; i < kLevels; ++i) {
    const float d = static_cast<float>(i) - kPreferredLevel;
    const float q = d * d;
    shares[i] =
        static_cast<float>(static_cast<double>(shares[i]) - static_cast<double>(q) * kPriorWeight);
  }

  cv::Point maxLocation;
  cv::minMaxLoc(m, nullptr, nullptr, nullptr, &maxLocation);  // first maximum: lowest level
  const int32_t peak = maxLocation.y;

  if (previous < 0.0f) return static_cast<float>(peak);
  const float rise = static_cast<float>(peak) - previous;
  return static_cast<float>(static_cast<double>(previous) +
                            static_cast<double>(rise) / kSmoothingFrames);
}

HistogramStage::HistogramStage(const cv::Mat& level1, std::shared_ptr<float> peakLevel)
    : StageNode(static_cast<uint32_t>(level1.rows), 1, 1),  // one item per sampled luma row
      level1(level1),
      peakLevel(std::move(peakLevel)) {
  std::memset(histogram, 0, sizeof(histogram));
}

void HistogramStage::prepare() { std::memset(histogram, 0, sizeof(histogram)); }

void HistogramStage::processChunk(uint32_t i) {
  const uint8_t* row = level1.ptr<uint8_t>(static_cast<int>(i));
  const uint32_t samples = static_cast<uint32_t>(level1.cols);
  for (uint32_t k = 0; k < samples; ++k) ++histogram[row[k]];
}

void HistogramStage::finish() { *peakLevel = estimatePeakLevel(histogram, *peakLevel); }

}  // namespace orvan
