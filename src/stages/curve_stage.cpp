#include "stages/curve_stage.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

namespace orvan {
namespace {
constexpr int kLevels = 256;
constexpr double kLevelToIntensity = 0.00390625;  // 1/256
constexpr float kCentreFactor = 0.9f;             // the bump sits at 0.9 x the peak level
constexpr double kNearCentre = 0.0001;            // closer bin centres repeat the previous gain
constexpr float kGainExponent = 0.6f;
}  // namespace

void computeCurveWeights(double centre, float* weights) {
  for (int i = 0; i < kLevels; ++i) {
    const double c = i * kLevelToIntensity - centre;
    weights[i] = static_cast<float>(1.0 / (1.0 + 8.0 * (8.0 * c * c)));
  }
  cv::Mat m(1, kLevels, CV_32F, weights);
  m = m * 4.0 + cv::Scalar(1.0);  // one in-place convertTo: float multiply, then add
}

// Each weight is a float in 1..5, a multiple of 2^-23, so the 256 of them add up exactly in
// double in any order: this is the value cv::sum gives on x86-64 and AArch64, while the ARMv7
// cv::sum adds in float first and loses the last bits. (The norm of cv::sum's four channels,
// sqrt(s * s + 0 + 0 + 0), is s itself: a correctly rounded square root of a rounded square
// gives the number back.)
double sumOfCurveWeights(const float* weights) {
  double s = 0.0;
  for (int i = 0; i < kLevels; ++i) s += static_cast<double>(weights[i]);
  return s;
}

float bumpCentre(float peakLevel) {
  return (peakLevel * kCentreFactor) * static_cast<float>(kLevelToIntensity);  // 1/256 exactly
}

void buildToneTables(uint8_t* lumaTable, uint8_t* chromaTable, float b) {
  // Working curves on the stack (3 KiB): no heap allocation in the per-frame call.
  float weight[kLevels], integral[kLevels], gain[kLevels];
  int8_t signedGain[kLevels];
  cv::Mat m(1, kLevels, CV_32F, weight), c(1, kLevels, CV_32F, integral);
  cv::Mat g(1, kLevels, CV_32F, gain), s8(1, kLevels, CV_8S, signedGain);
  const double centre = b;

  computeCurveWeights(centre, weight);
  m.convertTo(m, -1, 1.0 / sumOfCurveWeights(weight), 0.0);

  // integral[k]: the weight from intensity 0 up to the centre of bin k.
  integral[0] = weight[0] * 0.5f;
  for (int j = 1; j < kLevels; ++j) integral[j] = integral[j - 1] + weight[j];

  // The integral at the centre itself, interpolated between the two nearest bin centres. h is
  // kept inside 0..254 so a level outside 0..255 extrapolates instead of reading past the curve;
  // for levels in 0..255 it already lies in 0..229.
  const float position = static_cast<float>(centre * 256.0 - 0.5);
  const int h = std::min(std::max(static_cast<int>(position), 0), kLevels - 2);
  const float f = position - static_cast<float>(h);
  const float atCentre = (1.0f - f) * integral[h] + f * integral[h + 1];

  // gain[k]: the mean slope of the integral between the centre and bin k, to the power 0.6.
  for (int k = 0; k < kLevels; ++k) {
    const double t = (k + 0.5) * kLevelToIntensity - centre;
    if (std::fabs(t) > kNearCentre) {
      const float rise = integral[k] - atCentre;
      gain[k] = static_cast<float>(
          std::pow(static_cast<double>(rise) / t, static_cast<double>(kGainExponent)));
    } else {
      gain[k] = k > 0 ? gain[k - 1] : 1.0f;
    }
  }

  // Converting straight into headers over the tables gives the bytes a conversion followed by
  // a copy would, without an 8-bit temporary. Rounds to nearest, saturates.
  cv::Mat luma(cv::Size(kLevels, 1), CV_8U, lumaTable);
  c.convertTo(luma, CV_8U, 256.0, 0.0);
  g.convertTo(s8, CV_8S, 32.0, 0.0);  // saturates at 127
  cv::Mat chroma(cv::Size(kLevels, 1), CV_8U, chromaTable);
  s8.convertTo(chroma, CV_8U, 1.0, 0.0);  // a negative gain would become 0
}

CurveStage::CurveStage(std::shared_ptr<float> peakLevel, std::shared_ptr<ToneTable> lumaToneTable,
                       std::shared_ptr<ToneTable> chromaToneTable)
    : StageNode(1, 1, 0),
      peakLevel(std::move(peakLevel)),
      lumaToneTable(std::move(lumaToneTable)),
      chromaToneTable(std::move(chromaToneTable)) {}

void CurveStage::prepare() {
  buildToneTables(lumaToneTable->data(), chromaToneTable->data(), bumpCentre(*peakLevel));
}

}  // namespace orvan
