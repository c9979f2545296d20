#include "rows/blur_rows.h"

namespace orvan {

uint32_t reflectIndex(int64_t p, uint32_t length) {
  if (length == 1) return 0;
  const int64_t n = length;
  // Reflection is periodic with period 2 * (n - 1); within one period the second half runs back.
  const int64_t period = 2 * (n - 1);
  int64_t q = p % period;
  if (q < 0) q += period;
  return static_cast<uint32_t>(q < n ? q : period - q);
}

void blurRowAcross(const uint8_t* row, uint32_t length, uint16_t* sums) {
  constexpr int64_t r = kBlurRadius;
  for (uint32_t x = 0; x < length; ++x) {
    uint32_t sum = 0;
    if (x >= kBlurRadius && x + kBlurRadius < length) {
      for (uint32_t k = 0; k < kBlurTapCount; ++k) sum += kBlurTaps[k] * row[x + k - kBlurRadius];
    } else {
      for (uint32_t k = 0; k < kBlurTapCount; ++k) {
        sum += kBlurTaps[k] * row[reflectIndex(int64_t{x} + k - r, length)];
      }
    }
    sums[x] = static_cast<uint16_t>(sum);
  }
}

void blurSumsDown(const uint16_t* const sumRows[kBlurTapCount], uint32_t length, uint8_t* out) {
  for (uint32_t x = 0; x < length; ++x) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < kBlurTapCount; ++k) sum += uint32_t{kBlurTaps[k]} * sumRows[k][x];
    out[x] = static_cast<uint8_t>((sum + (1u << 15)) >> 16);
  }
}

}  // namespace orvan
