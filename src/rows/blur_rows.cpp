#include "rows/blur_rows.h"

namespace orvan {

uint32_t reflectIndex(int64_t p, uint32_t length) {
  if (length == 1) return 0;
  const int64_t n = length;
  // Within the line, or one reflection away (every tap of a line of at least 7 pixels).
  if (p >= 0 && p < n) return static_cast<uint32_t>(p);
  if (p < 0 && -p < n) return static_cast<uint32_t>(-p);
  if (p >= n && 2 * (n - 1) - p >= 0) return static_cast<uint32_t>(2 * (n - 1) - p);
  // Reflection is periodic with period 2 * (n - 1); within one period the second half runs back.
  const int64_t period = 2 * (n - 1);
  int64_t q = p % period;
  if (q < 0) q += period;
  return static_cast<uint32_t>(q < n ? q : period - q);
}

namespace {

// One output of the pass across, its taps read through reflectIndex: the pixels within
// kBlurRadius of an edge.
uint16_t reflectedSum(const uint8_t* row, uint32_t length, uint32_t x) {
  uint32_t sum = 0;
  for (uint32_t k = 0; k < kBlurTapCount; ++k) {
    sum += kBlurTaps[k] * row[reflectIndex(int64_t{x} + k - int64_t{kBlurRadius}, length)];
  }
  return static_cast<uint16_t>(sum);
}

}  // namespace

void blurRowAcross(const uint8_t* row, uint32_t length, uint16_t* sums) {
  const uint32_t edge = length < kBlurRadius ? length : kBlurRadius;
  uint32_t x = 0;
  for (; x < edge; ++x) sums[x] = reflectedSum(row, length, x);
  // Every tap inside the row: x - 6 >= 0 and x + 6 < length.
  for (; x + kBlurRadius < length; ++x) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < kBlurTapCount; ++k) sum += kBlurTaps[k] * row[x + k - kBlurRadius];
    sums[x] = static_cast<uint16_t>(sum);
  }
  for (; x < length; ++x) sums[x] = reflectedSum(row, length, x);
}

void blurSumsDown(const uint16_t* const sumRows[kBlurTapCount], uint32_t length, uint8_t* out) {
  // In blocks of 16 columns, tap by tap, so that the compiler can keep a block's sums in
  // vector registers.
  constexpr uint32_t kBlock = 16;
  for (uint32_t x = 0; x < length; x += kBlock) {
    const uint32_t n = length - x < kBlock ? length - x : kBlock;
    uint32_t sum[kBlock] = {};
    for (uint32_t k = 0; k < kBlurTapCount; ++k) {
      const uint16_t* sums = sumRows[k] + x;
      for (uint32_t j = 0; j < n; ++j) sum[j] += uint32_t{kBlurTaps[k]} * sums[j];
    }
    for (uint32_t j = 0; j < n; ++j) out[x + j] = static_cast<uint8_t>((sum[j] + (1u << 15)) >> 16);
  }
}

}  // namespace orvan
