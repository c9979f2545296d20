/*
 * Checks the integer arithmetic that turns 256-entry curves into tables of 32 linear segments,
 * eight levels each. A segment keeps a base and a slope in eighths per level, from which
 * evaluateSegment rebuilds a value, rounded to nearest. buildSegmentTable works on one curve;
 * buildToneBank first blends two with weights that sum to 255 and floors its slopes. Tests build
 * their tables locally and share no state.
 */
#include "stages/tone_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

ToneTable identityCurve() {
  ToneTable curve;
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(i);
  return curve;
}

TEST(ToneTablesTest, FixedToneCurveMatchesItsCheckpoints) {
  ToneTable curve;
  computeFixedToneCurve(curve);
  const std::vector<std::pair<int, int>> checkpoints = {
      {0, 0},    {8, 4},     {32, 22},   {48, 42},   {64, 69},   {90, 126},
      {96, 134}, {128, 176}, {160, 210}, {192, 233}, {224, 247}, {255, 255}};
  for (const auto& [level, value] : checkpoints)
    EXPECT_EQ(curve[level], value) << "entry " << level;
  // Only twelve levels are pinned above; a curve that does not fall also bounds those between, so
  // levels 65 to 89 must stay within 69 to 126.
  for (int i = 1; i < 256; ++i) EXPECT_LE(curve[i - 1], curve[i]) << "entry " << i;
}

TEST(ToneTablesTest, BlendWeightSegmentsHoldTheirBasesAndSlopes) {
  SegmentTable table;
  computeBlendWeightSegments(table);
  const int bases[32] = {0,   4,   9,   14,  21,  28,  37,  47,  57,  70,  83,
                         96,  111, 125, 140, 154, 167, 180, 191, 201, 211, 219,
                         226, 232, 237, 241, 245, 247, 250, 252, 254, 255};
  const int slopes[32] = {3,  5,  5,  7,  7, 9, 9, 10, 13, 13, 14, 15, 14, 15, 14, 13,
                          13, 11, 10, 10, 8, 7, 6, 5,  3,  3,  2,  3,  2,  1,  1,  0};
  // Slopes count eighths, so segment 10 ends at 83 + 14 * 7 / 8, rounded to 95, one below the next
  // base of 96.
  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(table.base[k], bases[k]) << "segment " << k;
    EXPECT_EQ(table.slope[k], slopes[k]) << "segment " << k;
  }
}

TEST(SegmentTableTest, ConstantCurveGivesItsConstantEverywhere) {
  for (int value : {0, 77, 255}) {
    SCOPED_TRACE(testing::Message() << "constant " << value);
    ToneTable curve;
    curve.fill(static_cast<uint8_t>(value));
    SegmentTable table;
    buildSegmentTable(curve.data(), table);
    for (int k = 0; k < 32; ++k) {
      EXPECT_EQ(table.base[k], value);
      EXPECT_EQ(table.slope[k], 0);
    }
    for (int v = 0; v < 256; ++v) EXPECT_EQ(evaluateSegment(table, static_cast<uint8_t>(v)), value);
  }
}

TEST(SegmentTableTest, IdentityCurveMapsEveryInputToItself) {
  const ToneTable curve = identityCurve();
  SegmentTable table;
  buildSegmentTable(curve.data(), table);
  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(table.base[k], 8 * k);
    EXPECT_EQ(table.slope[k], 8);
  }
  for (int v = 0; v < 256; ++v) EXPECT_EQ(evaluateSegment(table, static_cast<uint8_t>(v)), v);
}

// Rises inside one segment: the slope is 8 * rise / 7 rounded to nearest, clamped to a signed
// byte. Each segment starts at its own level, so one curve holds every case.
TEST(SegmentTableTest, SlopeIsEightSeventhsOfTheRiseRoundedAndClamped) {
  struct Case {
    int start, rise, slope;
  };
  // Rise 4 gives 32 / 7 = 4.57, so 5. Rise 112 gives 128, clamped to 127, while -112 gives -128,
  // which still fits.
  const Case cases[] = {{10, 0, 0},      {10, 1, 1},        {10, 3, 3},        {10, 4, 5},
                        {100, -4, -5},   {0, 110, 126},     {0, 111, 127},     {0, 112, 127},
                        {140, 115, 127}, {120, -111, -127}, {120, -112, -128}, {255, -255, -128}};
  // Zeroed because the loop sets only the first and last entries of twelve segments. The zeros
  // left between those ends must not affect base or slope.
  ToneTable curve{};
  for (size_t k = 0; k < std::size(cases); ++k) {
    curve[8 * k] = static_cast<uint8_t>(cases[k].start);
    curve[8 * k + 7] = static_cast<uint8_t>(cases[k].start + cases[k].rise);
  }
  SegmentTable table;
  buildSegmentTable(curve.data(), table);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(testing::Message() << "rise " << cases[k].rise);
    EXPECT_EQ(table.base[k], cases[k].start);
    EXPECT_EQ(table.slope[k], cases[k].slope);
  }
  // Unclamped segments end exactly on the curve; a rise of 112 ends one short of it.
  EXPECT_EQ(evaluateSegment(table, 8 * 5 + 7), 110);
  EXPECT_EQ(evaluateSegment(table, 8 * 6 + 7), 111);
  EXPECT_EQ(evaluateSegment(table, 8 * 7 + 7), 111);
  // Slope -127 adds -127 * 7 / 8 = -111.125, rounded to -111, so 120 ends at 9; flooring would
  // give 8.
  EXPECT_EQ(evaluateSegment(table, 8 * 9 + 7), 9);
}

// With both curves equal, every blend of a level v >= 1 is v - 1, so hi - lo is the rise of
// the curve itself.
TEST(ToneBankTest, SlopeIsSeventyThreeSixtyFourthsOfTheRiseRoundedDown) {
  // Rise -1 gives -1.14, floored to -2, and 7 gives 7.98, floored to 7. Rises of -113 and 113
  // reach -129 and 128 before the clamp.
  const int rises[] = {-113, -112, -2, -1, 0, 1, 7, 8, 56, 111, 112, 113};
  const int slopes[] = {-128, -128, -3, -2, 0, 1, 7, 9, 63, 126, 127, 127};
  ToneTable curve;
  curve.fill(120);
  for (size_t k = 0; k < std::size(rises); ++k)
    curve[8 * k + 7] = static_cast<uint8_t>(120 + rises[k]);
  std::vector<SegmentTable> bank(kToneBankSize);
  buildToneBank(curve, curve, bank.data());
  for (uint32_t t : {0u, 1u, 128u, 255u}) {
    for (size_t k = 0; k < std::size(rises); ++k) {
      SCOPED_TRACE(testing::Message() << "table " << t << ", rise " << rises[k]);
      EXPECT_EQ(bank[t].base[k], 119);
      EXPECT_EQ(bank[t].slope[k], slopes[k]);
    }
  }
}

TEST(ToneBankTest, IdentityCurvesBlendBelowTheIdentity) {
  const ToneTable identity = identityCurve();
  std::vector<SegmentTable> bank(kToneBankSize);
  buildToneBank(identity, identity, bank.data());
  // Level 7 blends to 6, so segment 0 gets slope 6 * 73 / 64, floored to 6. Level 2 is then 1.5,
  // rounded up to 2, and level 7 is 5.25, so 5.
  const int expected[10] = {0, 1, 2, 2, 3, 4, 5, 5, 7, 8};
  for (uint32_t t = 0; t < kToneBankSize; ++t) {
    SCOPED_TRACE(testing::Message() << "table " << t);
    for (int v = 0; v < 10; ++v)
      EXPECT_EQ(evaluateSegment(bank[t], static_cast<uint8_t>(v)), expected[v]);
    EXPECT_EQ(evaluateSegment(bank[t], 255), 253);
  }
}

// The weights sum to one less than the divisor 256, so two full entries give 255 * 255 / 256,
// floored to 254, whatever the table index.
TEST(ToneBankTest, TwoFullEntriesBlendTo254AtEveryWeight) {
  ToneTable full;
  full.fill(255);
  std::vector<SegmentTable> bank(kToneBankSize);
  buildToneBank(full, full, bank.data());
  for (uint32_t t = 0; t < kToneBankSize; ++t) {
    for (int k = 0; k < 32; ++k) {
      ASSERT_EQ(bank[t].base[k], 254) << "table " << t << ", segment " << k;
      ASSERT_EQ(bank[t].slope[k], 0) << "table " << t << ", segment " << k;
    }
  }
}

// Table t weighs the luma curve by t and the fixed curve by 255 - t.
TEST(ToneBankTest, TableIndexIsTheWeightOfTheLumaCurve) {
  ToneTable luma, fixed;
  luma.fill(200);
  fixed.fill(40);
  std::vector<SegmentTable> bank(kToneBankSize);
  buildToneBank(luma, fixed, bank.data());
  EXPECT_EQ(bank[0].base[0], 39);      // 255 * 40 / 256
  // Swapped weights would also give 119 here (30520 / 256), so the checks on tables 0 and 255 are
  // what fix which curve t weighs.
  EXPECT_EQ(bank[128].base[5], 119);   // (128 * 200 + 127 * 40) / 256
  EXPECT_EQ(bank[255].base[31], 199);  // 255 * 200 / 256
}

}  // namespace
}  // namespace orvan
