/*
 * Checks the tone row kernels in two layers. Known-answer tests pin the scalar code to hand-worked
 * numbers, and parameterized tests then hold every listed path to the scalar output byte for byte,
 * over all short lengths, misaligned rows and in-place calls. The scalar code is therefore the
 * reference: a change to its arithmetic has to be matched in every body, and the known answers
 * decide whether it was right. Inputs come from seeded generators that mix in extreme values, and
 * guard bytes or padding around the output show stray writes.
 */
#include "rows/tone_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kernels/paths.h"
#include "support/test_rows.h"

namespace orvan {
namespace {

using testing_support::Bytes;
using testing_support::fills;
using testing_support::GuardedRow;
using testing_support::OffsetRow;
using testing_support::randomBytes;

constexpr uint32_t kLongestRow = 300;  // past three 64-byte steps plus every tail

// Random bases and slopes over their whole ranges; every third entry is an extreme, so wrap
// (luma) and saturation (segments) happen in every table.
SegmentTable randomTable(uint32_t seed) {
  // The two lists feed different segments: bases go to k = 0, 3, 6 and so on, slopes to k = 1, 4,
  // 7. Each group has 11 segments, more than either list is long, so every extreme occurs in every
  // table. The seed only rotates the order: with seed 1, segment 0 gets base 255 and segment 1
  // gets slope 127.
  static const uint8_t kExtremeBases[] = {0, 255, 1, 254, 128};
  static const int8_t kExtremeSlopes[] = {-128, 127, -1, 0, 1, -127};
  // The second seed is shifted so that the slopes do not repeat the bytes of the bases.
  const Bytes bases = randomBytes(32, seed), slopes = randomBytes(32, seed + 7777);
  SegmentTable table;
  for (uint32_t k = 0; k < 32; ++k) {
    table.base[k] = (k % 3 == 0) ? kExtremeBases[(k / 3 + seed) % 5] : bases[k];
    table.slope[k] =
        (k % 3 == 1) ? kExtremeSlopes[(k / 3 + seed) % 6] : static_cast<int8_t>(slopes[k]);
  }
  return table;
}

// Gains over the whole int8 range with the extremes in every row.
Bytes randomGains(uint32_t count, uint32_t seed) {
  static const uint8_t kExtremeGains[] = {0x80, 0x7F, 0x00, 0x20, 0x40, 0xFF, 0x81};
  Bytes gains = randomBytes(count, seed);
  // The seed rotates the list because a short row has room for few extremes. A row with a single
  // gain gets just one: seed 1 gives 0x7F, seed 7 gives 0x80. The row tests pass the row length or
  // one more as the seed, so lengths 1 to 8 together reach all seven.
  for (uint32_t b = 0; b < count; b += 3) gains[b] = kExtremeGains[(b / 3 + seed) % 7];
  return gains;
}

// With slope 0 every input maps to base, which makes it visible which table a pixel used.
SegmentTable uniformTable(uint8_t base, int8_t slope) {
  SegmentTable table;
  for (uint32_t k = 0; k < 32; ++k) {
    table.base[k] = base;
    table.slope[k] = slope;
  }
  return table;
}

// An input v uses segment v / 8 and moves slope / 8 per step inside it. Slope 8 is thus one output
// level per input level: 13 is segment 1, step 5, and gives 8 + 5 = 13.
SegmentTable identityTable() {
  SegmentTable table;
  for (uint32_t k = 0; k < 32; ++k) {
    table.base[k] = static_cast<uint8_t>(8 * k);
    table.slope[k] = 8;
  }
  return table;
}

}  // namespace

// Parameters print as their path's name.
namespace testing_support {
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads must
// stay in testing_support and outside the unnamed namespace. Without them a failing parameter
// would print as raw bytes.
void PrintTo(const MapSegmentRowPath& path, std::ostream* os) { *os << path.name; }
void PrintTo(const ToneMapLumaRowPath& path, std::ostream* os) { *os << path.name; }
void PrintTo(const ToneMapLumaRowsPath& path, std::ostream* os) { *os << path.name; }
void PrintTo(const ScaleChromaRowPath& path, std::ostream* os) { *os << path.name; }
}  // namespace testing_support

namespace {

// The name becomes the last part of the test name, as in MatchScalarForEveryLength/Avx2.
// GoogleTest accepts only letters, digits and underscores there, and names must be unique within a
// suite, so new path names have to follow both rules.
template <class Path>
std::string pathName(const testing::TestParamInfo<Path>& info) {
  return info.param.name;
}

// ---- mapSegmentRow ----

class MapSegmentRowPaths : public testing::TestWithParam<testing_support::MapSegmentRowPath> {};

TEST_P(MapSegmentRowPaths, MatchScalarForEveryLength) {
  // The skip has to come before the first call of run, since a body with instructions this CPU
  // lacks would end the whole test program.
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  const SegmentTable tables[] = {randomTable(1), randomTable(2), identityTable()};
  for (uint32_t n = 0; n <= kLongestRow; ++n) {
    for (uint32_t offset : {0u, 1u}) {
      for (const auto& fill : fills()) {
        SCOPED_TRACE(testing::Message()
                     << "length " << n << ", offset " << offset << ", " << fill.name);
        // The table changes with both length and offset, so each length meets two of the three
        // tables without another loop level.
        const SegmentTable& table = tables[(n + offset) % 3];
        const OffsetRow src(fill.make(n, n), offset);
        // Only the tested row is shifted by offset. Offset 1 gives the path source and destination
        // addresses that vector loads and stores cannot assume to be aligned.
        GuardedRow expected(n), actual(n, offset);
        mapSegmentRowScalar(src.data(), n, table, expected.data());
        GetParam().run(src.data(), n, table, actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
        if (GetParam().body != nullptr) {  // a body leaves only a partial block to the scalar code
          // Clearing the low three bits rounds down to whole blocks: length 29 must give 24, and
          // lengths below 8 must give 0. This keeps a wide body from leaving whole blocks to the
          // slower scalar code, which the output comparison could not reveal.
          ASSERT_EQ(n & ~7u, GetParam().body(src.data(), n, table, actual.data()));
        }
      }
    }
  }
}

// The suite names no instruction set. Paths the build does not have are absent from the array, and
// paths this CPU cannot run are skipped inside each test.
INSTANTIATE_TEST_SUITE_P(
    Kernels, MapSegmentRowPaths,
    testing::ValuesIn(testing_support::checkedPaths(testing_support::kMapSegmentRowPaths)),
    pathName<testing_support::MapSegmentRowPath>);

// inputs and expected must have the same length, because the output row is sized from inputs and
// compared whole.
struct SegmentCase {
  const char* name;
  SegmentTable table;
  Bytes inputs, expected;
};

// The result is base + slope * step / 8, with halves rounded up, then clamped to 0..255. For base
// 20 and slope -128, input 1 gives 20 - 16 = 4 and input 2 gives 20 - 32, which stops at 0. For
// base 250 and slope 127, input 1 gives 266 and stops at 255, while input 248 is step 0 of the
// last segment and stays 250.
TEST(MapSegmentRowScalarTest, KnownAnswers) {
  SegmentTable halves = uniformTable(100, 0);
  halves.slope[0] = 4;    // input 1: +0.5 rounds up to 101; input 3: +1.5 -> 102
  halves.slope[1] = -4;   // input 9: -0.5 rounds up to 100
  halves.slope[2] = 12;   // input 17: +1.5 -> 102
  halves.slope[3] = -12;  // input 25: -1.5 -> 99
  const SegmentCase cases[] = {
      {"constant", uniformTable(77, 0), {0, 7, 8, 100, 255}, {77, 77, 77, 77, 77}},
      {"decreasing stops at 0", uniformTable(20, -128), {0, 1, 2, 7, 255}, {20, 4, 0, 0, 0}},
      {"rising stops at 255", uniformTable(250, 127), {0, 1, 7, 248}, {250, 255, 255, 250}},
      {"halves round up", halves, {1, 3, 9, 17, 25, 0}, {101, 102, 100, 102, 99, 100}},
  };
  for (const SegmentCase& c : cases) {
    GuardedRow out(static_cast<uint32_t>(c.inputs.size()));
    mapSegmentRowScalar(c.inputs.data(), out.size(), c.table, out.data());
    EXPECT_EQ(c.expected, out.bytes()) << c.name;
    EXPECT_TRUE(out.guardsIntact()) << c.name;
  }
}

TEST(MapSegmentRowScalarTest, IdentityTableMapsEveryInputToItselfAtEveryShortLength) {
  Bytes all(256);
  // The values descend, so a kernel that used the position in place of the pixel value would fail,
  // and even the one-pixel row reads the last segment. Length 256 covers every byte value.
  for (uint32_t v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(255 - v);
  for (uint32_t n : {0u, 1u, 2u, 3u, 5u, 7u, 8u, 9u, 15u, 256u}) {
    GuardedRow out(n);
    mapSegmentRowScalar(all.data(), n, identityTable(), out.data());
    EXPECT_EQ(Bytes(all.begin(), all.begin() + n), out.bytes()) << "length " << n;
    EXPECT_TRUE(out.guardsIntact()) << "length " << n;
  }
}

// ---- toneMapLumaRow ----

// 256 random tables (16 KB) and a random table index per block, as exact-size rows.
struct LumaFixture {
  // With 256 tables any byte is a valid index, so random blockRow bytes need no masking. The
  // tables lie side by side in the vector, as the kernels expect of a bank.
  std::vector<SegmentTable> bank;
  LumaFixture() {
    for (uint32_t t = 0; t < 256; ++t) bank.push_back(randomTable(100 + t));
  }
};

class ToneMapLumaRowPaths : public testing::TestWithParam<testing_support::ToneMapLumaRowPath> {};

TEST_P(ToneMapLumaRowPaths, MatchScalarForEveryWidth) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  const LumaFixture fixture;
  for (uint32_t n = 0; n <= kLongestRow; ++n) {
    // One index per block, rounded up: width 9 needs two and width 0 needs none.
    const Bytes blockRow = randomBytes((n + 7) / 8, 5000 + n);
    for (uint32_t offset : {0u, 1u}) {
      for (const auto& fill : fills()) {
        SCOPED_TRACE(testing::Message()
                     << "width " << n << ", offset " << offset << ", " << fill.name);
        const OffsetRow src(fill.make(n, n), offset);
        GuardedRow expected(n), actual(n, offset);
        toneMapLumaRowScalar(src.data(), n, blockRow.data(), fixture.bank.data(), expected.data());
        GetParam().run(src.data(), n, blockRow.data(), fixture.bank.data(), actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
        if (GetParam().body != nullptr) {  // a body leaves only a partial block to the scalar code
          ASSERT_EQ(n & ~7u, GetParam().body(src.data(), n, blockRow.data(), fixture.bank.data(),
                                             actual.data()));
        }
      }
    }
  }
}

TEST_P(ToneMapLumaRowPaths, MapsInPlace) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  const LumaFixture fixture;
  for (uint32_t n = 0; n <= 100; ++n) {
    const Bytes src = randomBytes(n, n), blockRow = randomBytes((n + 7) / 8, n + 1);
    // The expected row is computed from the untouched copy in src, because row is overwritten by
    // the call under test.
    Bytes expected(n), row = src;
    toneMapLumaRowScalar(src.data(), n, blockRow.data(), fixture.bank.data(), expected.data());
    // Source and destination are the same memory. A path must load pixels before it stores over
    // them and must not map any pixel twice, as a last step that overlaps the previous one would
    // do if it read the row again.
    GetParam().run(row.data(), n, blockRow.data(), fixture.bank.data(), row.data());
    ASSERT_EQ(expected, row) << "width " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, ToneMapLumaRowPaths,
    testing::ValuesIn(testing_support::checkedPaths(testing_support::kToneMapLumaRowPaths)),
    pathName<testing_support::ToneMapLumaRowPath>);

// Rows of a block row in one plane with padded rows: every width up to past three steps of 64
// pixels, row counts with and without an odd last row, and the padding as a canary.
class ToneMapLumaRowsPaths : public testing::TestWithParam<testing_support::ToneMapLumaRowsPath> {};

TEST_P(ToneMapLumaRowsPaths, MatchScalarRowByRowForEveryWidthAndRowCount) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  const LumaFixture fixture;
  constexpr uint8_t kCanary = 0xA5;
  for (uint32_t rows : {1u, 2u, 3u, 8u}) {
    for (uint32_t n = 0; n <= kLongestRow; ++n) {
      SCOPED_TRACE(testing::Message() << "width " << n << ", rows " << rows);
      // The two strides differ, so a path that mixed them up would fail. They also keep the planes
      // non-empty at width 0, where the row addresses below are still formed.
      const size_t srcStride = n + 3, dstStride = n + 5;  // odd strides: unaligned rows
      const Bytes src = randomBytes(static_cast<uint32_t>(srcStride * rows), 9000 + n);
      const Bytes blockRow = randomBytes((n + 7) / 8, 7000 + n);
      // Both planes start as canary bytes and the scalar calls write only n bytes per row.
      // Comparing the whole planes therefore checks the padding after each row, the last one
      // included.
      Bytes expected(dstStride * rows, kCanary), actual(dstStride * rows, kCanary);
      for (uint32_t r = 0; r < rows; ++r) {
        toneMapLumaRowScalar(&src[r * srcStride], n, blockRow.data(), fixture.bank.data(),
                             &expected[r * dstStride]);
      }
      GetParam().run(src.data(), srcStride, n, rows, blockRow.data(), fixture.bank.data(),
                     actual.data(), dstStride);
      ASSERT_EQ(expected, actual);
    }
  }
}

// Bodies that take several rows per step (eight on AArch64) leave the rest to a row-by-row
// loop: row counts past one and two whole steps, at widths around the strip sizes.
TEST_P(ToneMapLumaRowsPaths, MatchScalarRowByRowPastWholeStepsOfRows) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  const LumaFixture fixture;
  constexpr uint8_t kCanary = 0xA5;
  // With eight rows per step these counts leave 1, 7, 0 and 1 rows over. The widths include 7,
  // which has no whole block, and 33 and 121, which end one pixel into a block.
  for (uint32_t rows : {9u, 15u, 16u, 17u}) {
    for (uint32_t n : {7u, 8u, 16u, 24u, 33u, 64u, 121u}) {
      SCOPED_TRACE(testing::Message() << "width " << n << ", rows " << rows);
      const size_t srcStride = n + 1, dstStride = n + 2;
      const Bytes src = randomBytes(static_cast<uint32_t>(srcStride * rows), 4000 + n + rows);
      const Bytes blockRow = randomBytes((n + 7) / 8, 3000 + n);
      Bytes expected(dstStride * rows, kCanary), actual(dstStride * rows, kCanary);
      for (uint32_t r = 0; r < rows; ++r) {
        toneMapLumaRowScalar(&src[r * srcStride], n, blockRow.data(), fixture.bank.data(),
                             &expected[r * dstStride]);
      }
      GetParam().run(src.data(), srcStride, n, rows, blockRow.data(), fixture.bank.data(),
                     actual.data(), dstStride);
      ASSERT_EQ(expected, actual);
    }
  }
}

TEST_P(ToneMapLumaRowsPaths, MapsInPlace) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  const LumaFixture fixture;
  for (uint32_t n : {0u, 31u, 64u, 100u, 257u}) {
    // One stride serves both sides, since source and destination rows coincide. The spare byte in
    // each row holds random source data that must come through unchanged.
    const uint32_t rows = 7, stride = n + 1;
    const Bytes src = randomBytes(stride * rows, n), blockRow = randomBytes((n + 7) / 8, n + 1);
    // Starting expected as a copy of src fills in the padding, so the scalar calls only have to
    // replace the pixels.
    Bytes expected = src, plane = src;
    for (uint32_t r = 0; r < rows; ++r) {
      toneMapLumaRowScalar(&src[r * stride], n, blockRow.data(), fixture.bank.data(),
                           &expected[r * stride]);
    }
    GetParam().run(plane.data(), stride, n, rows, blockRow.data(), fixture.bank.data(),
                   plane.data(), stride);
    ASSERT_EQ(expected, plane) << "width " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, ToneMapLumaRowsPaths,
    testing::ValuesIn(testing_support::checkedPaths(testing_support::kToneMapLumaRowsPaths)),
    pathName<testing_support::ToneMapLumaRowsPath>);

// Here the luma kernel differs from mapSegmentRow, which clamps. Base 250 with slope 127 maps
// input 1 to 255 there, but to 266 - 256 = 10 here. A body that used saturating adds would pass
// with tame tables and fail with these.
TEST(ToneMapLumaRowScalarTest, StoresTheLowEightBitsWithoutSaturating) {
  const SegmentTable bank[] = {uniformTable(250, 127), uniformTable(5, -128)};
  const uint8_t blockRow[] = {0, 1};
  const Bytes src = {7, 0, 0, 0, 0, 0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 1};
  // 250 + 111 = 361 -> 105; 250 + 16 = 266 -> 10; 5 - 112 = -107 -> 149; 5 - 16 = -11 -> 245.
  const Bytes expected = {105, 250, 250, 250, 250, 250, 250, 10, 149, 5, 5, 5, 5, 5, 5, 245};
  GuardedRow out(16);
  toneMapLumaRowScalar(src.data(), 16, blockRow, bank, out.data());
  EXPECT_EQ(expected, out.bytes());
  EXPECT_TRUE(out.guardsIntact());
}

TEST(ToneMapLumaRowScalarTest, IdentityBlendTableOfTheBank) {
  // The bank's table for an identity curve blended with itself: segment 0 runs 0..6, segment
  // 1 7..14, segment 31 247..254, each with slope floor(73 * 7 / 64) (6 for the first).
  SegmentTable table = uniformTable(0, 0);
  // Only segments 0, 1 and 31 are filled because the inputs touch no others. Input 2 gives 6 * 2 /
  // 8 = 1.5, rounded up to 2; input 7 gives 5.25, so 5; input 8 starts segment 1 at 7; input 255
  // gives 247 + 49 / 8, so 253.
  table.base[0] = 0, table.slope[0] = 6;
  table.base[1] = 7, table.slope[1] = 7;
  table.base[31] = 247, table.slope[31] = 7;
  // Eleven pixels span two blocks, so blockRow needs two entries even though both name the only
  // table.
  const Bytes src = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255};
  const uint8_t blockRow[] = {0, 0};
  GuardedRow out(11);
  toneMapLumaRowScalar(src.data(), 11, blockRow, &table, out.data());
  EXPECT_EQ(Bytes({0, 1, 2, 2, 3, 4, 5, 5, 7, 8, 253}), out.bytes());
}

TEST(ToneMapLumaRowScalarTest, EachBlockUsesItsOwnTableUpToAPartialLastBlock) {
  const SegmentTable bank[] = {uniformTable(10, 0), uniformTable(20, 0), uniformTable(30, 0)};
  // The indexes run against the block order, so taking the block number as the table would give 10
  // and 20. The last four pixels form a partial block and still use the second index.
  const uint8_t blockRow[] = {2, 1};
  const Bytes src(12, 64);
  GuardedRow out(12);
  toneMapLumaRowScalar(src.data(), 12, blockRow, bank, out.data());
  EXPECT_EQ(Bytes({30, 30, 30, 30, 30, 30, 30, 30, 20, 20, 20, 20}), out.bytes());
  EXPECT_TRUE(out.guardsIntact());
}

// ---- scaleChromaRow ----

class ScaleChromaRowPaths : public testing::TestWithParam<testing_support::ScaleChromaRowPath> {};

TEST_P(ScaleChromaRowPaths, MatchScalarForEveryCount) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= kLongestRow; ++n) {
    // Gains are counted like the luma block indexes, one per eight samples rounded up. The row
    // length is also the seed, so the extremes move from one length to the next.
    const Bytes gains = randomGains((n + 7) / 8, n);
    for (uint32_t offset : {0u, 1u}) {
      for (const auto& fill : fills()) {
        SCOPED_TRACE(testing::Message()
                     << "count " << n << ", offset " << offset << ", " << fill.name);
        const OffsetRow src(fill.make(n, n), offset);
        GuardedRow expected(n), actual(n, offset);
        scaleChromaRowScalar(src.data(), n, gains.data(), expected.data());
        GetParam().run(src.data(), n, gains.data(), actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
        if (GetParam().body != nullptr) {  // a body leaves only a partial block to the scalar code
          ASSERT_EQ(n & ~7u, GetParam().body(src.data(), n, gains.data(), actual.data()));
        }
      }
    }
  }
}

TEST_P(ScaleChromaRowPaths, MapsInPlace) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= 100; ++n) {
    const Bytes src = randomBytes(n, n), gains = randomGains((n + 7) / 8, n + 1);
    Bytes expected(n), row = src;
    scaleChromaRowScalar(src.data(), n, gains.data(), expected.data());
    // As with luma, the row is its own destination, so samples must be read before they are
    // replaced and scaled just once.
    GetParam().run(row.data(), n, gains.data(), row.data());
    ASSERT_EQ(expected, row) << "count " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, ScaleChromaRowPaths,
    testing::ValuesIn(testing_support::checkedPaths(testing_support::kScaleChromaRowPaths)),
    pathName<testing_support::ScaleChromaRowPath>);

struct ChromaCase {
  // Signed here so that the cases read naturally. The kernel takes gains as uint8_t, so the test
  // casts: -32 is passed as 0xE0.
  int8_t gain;
  Bytes inputs, expected;
};

// The result is 128 + (v - 128) * gain / 32, halves rounded up, with the scaled difference clamped
// to -128..127, so gain 32 changes nothing. With gain 64, input 100 gives 128 - 56 = 72, and input
// 200 gives +144, clamped to 127, so 255. With gain 127, input 130 gives 254 / 32 = 7.94, rounded
// to 8, so 136.
TEST(ScaleChromaRowScalarTest, KnownAnswers) {
  const ChromaCase cases[] = {
      {64, {0, 100, 129, 200, 255}, {0, 72, 130, 255, 255}},
      {16, {129, 127, 128}, {129, 128, 128}},  // +0.5 rounds up to +1, -0.5 up to 0
      {32, {0, 1, 127, 128, 129, 254, 255}, {0, 1, 127, 128, 129, 254, 255}},
      {0, {0, 77, 128, 255}, {128, 128, 128, 128}},
      {-32, {0, 200, 128, 255}, {255, 56, 128, 1}},  // -(-128) saturates to 127
      {-128, {0, 129, 127}, {255, 124, 132}},
      {127, {255, 0, 130}, {255, 0, 136}},
  };
  for (const ChromaCase& c : cases) {
    const uint32_t n = static_cast<uint32_t>(c.inputs.size());
    // A single gain covers eight samples, so no case may list more than eight inputs; a ninth
    // would need a second gain after this variable.
    const uint8_t gain = static_cast<uint8_t>(c.gain);
    GuardedRow out(n);
    scaleChromaRowScalar(c.inputs.data(), n, &gain, out.data());
    EXPECT_EQ(c.expected, out.bytes()) << "gain " << int{c.gain};
    EXPECT_TRUE(out.guardsIntact());
  }
}

// A neutral sample differs from 128 by zero, so the product is zero whatever the gain, and
// rounding must not push it to 129. All 256 gain bytes are tried.
TEST(ScaleChromaRowScalarTest, NeutralStaysNeutralForEveryGain) {
  const Bytes neutral(8, 128);
  for (uint32_t g = 0; g < 256; ++g) {
    const uint8_t gain = static_cast<uint8_t>(g);
    Bytes out(8);
    scaleChromaRowScalar(neutral.data(), 8, &gain, out.data());
    EXPECT_EQ(neutral, out) << "gain " << int{static_cast<int8_t>(gain)};
  }
}

TEST(ScaleChromaRowScalarTest, EachBlockOfEightUsesItsOwnGain) {
  const uint8_t gains[] = {64, 0, 32};
  // 19 samples are two whole blocks and three left over, so the third gain applies to a partial
  // block.
  const Bytes src(19, 200);
  GuardedRow out(19);
  scaleChromaRowScalar(src.data(), 19, gains, out.data());
  Bytes expected(19, 200);
  // Sample 200 is 72 above neutral. Gain 64 doubles that to 144, which clamps to 255; gain 0 gives
  // 128; gain 32 keeps 200, the value expected was filled with.
  for (uint32_t j = 0; j < 8; ++j) expected[j] = 255, expected[8 + j] = 128;
  EXPECT_EQ(expected, out.bytes());
  EXPECT_TRUE(out.guardsIntact());
}

}  // namespace
}  // namespace orvan
