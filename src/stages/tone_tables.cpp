#include "stages/tone_tables.h"

#include <cmath>
#include <opencv2/core.hpp>

namespace orvan {
namespace {
constexpr int kLevels = 256;
constexpr uint32_t kSegments = 32;

int8_t clampToSlope(int32_t value) {
  return static_cast<int8_t>(value > 127 ? 127 : (value < -128 ? -128 : value));
}

// Shifts m so that m[0] is 0, stretches it so that m[255] is top, and rounds it to bytes.
void stretchToBytes(cv::Mat& m, double top, double byteScale, uint8_t* out) {
  cv::subtract(m, cv::Scalar(m.at<float>(0)), m);
  m.convertTo(m, -1, top / m.at<float>(kLevels - 1), 0.0);
  cv::Mat bytes;
  m.convertTo(bytes, CV_8U, byteScale, 0.0);  // rounds to nearest, saturates to 0..255
  cv::Mat header(1, kLevels, CV_8U, out);
  bytes.copyTo(header);
}
}  // namespace

void buildSegmentTable(const uint8_t* curve, SegmentTable& table) {
  for (uint32_t k = 0; k < kSegments; ++k) {
    const uint8_t a = curve[8 * k], b = curve[8 * k + 7];
    const float x = (static_cast<float>(b) - static_cast<float>(a)) * 8.0f / 7.0f;
    const double nudged = x > 0.0f ? static_cast<double>(x) + 0.5 : static_cast<double>(x) - 0.5;
    const float r = static_cast<float>(nudged);
    table.base[k] = a;
    table.slope[k] = r > 127.0f ? 127 : (r < -128.0f ? -128 : static_cast<int8_t>(r));
  }
}

void computeFixedToneCurve(ToneTable& curve) {
  cv::Mat m = cv::Mat::zeros(1, kLevels, CV_32F);
  float* y = m.ptr<float>();
  for (int i = 0; i < kLevels; ++i) {
    // A logistic through 127.5 at level 90: steeper below (scale 30) than above (scale 50).
    const float e = -(static_cast<float>(i) - 90.0f);
    const double scaled = static_cast<double>(e) / (i <= 89 ? 30.0 : 50.0);
    y[i] = static_cast<float>(255.0 / (std::exp(scaled) + 1.0));
  }
  stretchToBytes(m, 255.0, 1.0, curve.data());
}

void computeBlendWeightSegments(SegmentTable& table) {
  cv::Mat m = cv::Mat::zeros(1, kLevels, CV_32F);
  float* y = m.ptr<float>();
  for (int j = 0; j < kLevels; ++j) {
    // The logistic of ((j + 0.5) / 256 - 0.4) / 0.15, falling from dark to bright.
    const float x = static_cast<float>(j + 0.5);
    const float u = (0.4f - x * (1.0f / 256.0f)) / 0.15f;
    y[j] = static_cast<float>(1.0 / (1.0 + static_cast<double>(std::exp(u))));  // expf
  }
  // 0..1 scaled by 256: the last entry saturates to 255.
  ToneTable blendWeightCurve;
  stretchToBytes(m, 1.0, 256.0, blendWeightCurve.data());
  buildSegmentTable(blendWeightCurve.data(), table);
}

void buildToneBank(const ToneTable& lumaToneTable, const ToneTable& fixedToneCurve,
                   SegmentTable* toneBank) {
  for (uint32_t t = 0; t < kToneBankSize; ++t) {
    const int32_t lumaWeight = static_cast<int32_t>(t), fixedWeight = 255 - lumaWeight;
    SegmentTable& table = toneBank[t];
    for (uint32_t k = 0; k < kSegments; ++k) {
      // Weights add up to 255 against a divisor of 256: every blend is at most 254.
      const int32_t lo =
          (lumaWeight * lumaToneTable[8 * k] + fixedWeight * fixedToneCurve[8 * k]) >> 8;
      const int32_t hi =
          (lumaWeight * lumaToneTable[8 * k + 7] + fixedWeight * fixedToneCurve[8 * k + 7]) >> 8;
      table.base[k] = static_cast<uint8_t>(lo);
      // 73/64 in place of 8/7, rounded down (arithmetic shift of the signed product).
      table.slope[k] = clampToSlope((kSlopeScale * (hi - lo)) >> 6);
    }
  }
}

}  // namespace orvan
