#include "rows/blur_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvan {
namespace {

TEST(BlurRowsReferenceTest, TapsAreASymmetricKernelSummingToOne) {
  uint32_t sum = 0;
  for (uint32_t k = 0; k < kBlurTapCount; ++k) {
    sum += kBlurTaps[k];
    EXPECT_EQ(kBlurTaps[k], kBlurTaps[kBlurTapCount - 1 - k]) << "tap " << k;
    if (k > 0 && k <= kBlurRadius) {
      EXPECT_GT(kBlurTaps[k], kBlurTaps[k - 1]) << "tap " << k;
    }
  }
  EXPECT_EQ(256u, sum);
}

TEST(BlurRowsReferenceTest, ReflectIndexMirrorsWithoutRepeatingTheEdge) {
  struct Case {
    int64_t p;
    uint32_t length, expected;
  };
  const Case cases[] = {
      {0, 1, 0},  {-6, 1, 0}, {6, 1, 0},  // one pixel: read everywhere
      {-1, 2, 1}, {-6, 2, 0}, {-5, 2, 1}, {2, 2, 0},  {7, 2, 1},  {-1, 5, 1},  {-4, 5, 4},
      {-6, 5, 2}, {5, 5, 3},  {9, 5, 1},  {10, 5, 2}, {3, 30, 3}, {-6, 30, 6}, {35, 30, 23},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, reflectIndex(c.p, c.length)) << c.p << " in " << c.length;
  }
}

TEST(BlurRowsReferenceTest, RowAcrossKnownAnswers) {
  // An impulse far from the edges spreads into the taps, scaled by its value.
  std::vector<uint8_t> impulse(25, 0);
  impulse[12] = 255;
  std::vector<uint16_t> sums(25);
  blurRowAcross(impulse.data(), 25, sums.data());
  for (uint32_t x = 0; x < 25; ++x) {
    const uint32_t expected = (x >= 6 && x <= 18) ? 255u * kBlurTaps[x - 6] : 0u;
    EXPECT_EQ(expected, sums[x]) << "x " << x;
  }
  // Two pixels: the reflected taps alternate between them, the even offsets (1 + 7 + 31 + 52 +
  // 31 + 7 + 1 = 130) on the pixel itself and the odd ones (126) on the other.
  const uint8_t pair[] = {0, 255};
  blurRowAcross(pair, 2, sums.data());
  EXPECT_EQ(126u * 255u, sums[0]);
  EXPECT_EQ(130u * 255u, sums[1]);
  // A uniform row of 255 gives the most a sum can be, 255 * 256, up to the edges.
  const std::vector<uint8_t> bright(9, 255);
  blurRowAcross(bright.data(), 9, sums.data());
  for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(255u * 256u, sums[x]) << "x " << x;
}

TEST(BlurRowsReferenceTest, SumsDownRoundHalfUp) {
  struct Case {
    uint16_t sum;  // every row's Q8 sum
    uint8_t expected;
  };
  // 256 taps of 128 make 2^15, exactly one half: rounds up. 127 stays below it.
  const Case cases[] = {{0, 0}, {127, 0}, {128, 1}, {383, 1}, {384, 2}, {255 * 256, 255}};
  for (const Case& c : cases) {
    const std::vector<uint16_t> row(3, c.sum);
    const uint16_t* rows[kBlurTapCount];
    for (auto& r : rows) r = row.data();
    uint8_t out[3] = {7, 7, 7};
    blurSumsDown(rows, 3, out);
    for (uint8_t v : out) EXPECT_EQ(c.expected, v) << "sum " << c.sum;
  }
  // Only the centre row set: its tap, 52, of 255 * 256.
  const std::vector<uint16_t> zero(1, 0), centre(1, 255 * 256);
  const uint16_t* rows[kBlurTapCount];
  for (auto& r : rows) r = zero.data();
  rows[kBlurRadius] = centre.data();
  uint8_t out = 0;
  blurSumsDown(rows, 1, &out);
  EXPECT_EQ((52u * 255u * 256u + 32768u) >> 16, out);  // 51.8 -> 52
}

}  // namespace
}  // namespace orvan
