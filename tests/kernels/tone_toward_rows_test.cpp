// The tone kernels blended toward their input: every path against the scalar reference, and
// the reference against the plain tone kernel followed by blendTowardRow, two references
// written apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kernels/paths.h"
#include "rows/output_rows.h"
#include "rows/tone_rows.h"
#include "support/test_rows.h"

namespace orvan {
namespace testing_support {
// GoogleTest finds PrintTo by the namespace of the printed type, so both overloads stay in
// testing_support. They print a path's name where the default could be a dump of its bytes.
void PrintTo(const ToneMapLumaRowsTowardPath& path, std::ostream* os) { *os << path.name; }
void PrintTo(const ScaleChromaRowTowardPath& path, std::ostream* os) { *os << path.name; }
}  // namespace testing_support

namespace {

using testing_support::Bytes;
using testing_support::randomBytes;

constexpr uint32_t kLongestRow = 200;  // past three 64-byte steps and every tail
// Q15 weights: none, the least, the half, the most, and two between.
constexpr int32_t kWeights[] = {0, 1, 9830, 16384, 24576, kBlendOne - 1};

// The result becomes part of the test's name. GoogleTest takes only letters, digits and
// underscores there, and each name once per suite, so path names must keep to that.
template <class Path>
std::string pathName(const testing::TestParamInfo<Path>& info) {
  return info.param.name;
}

// Random tables whose bases and slopes reach their extremes, so the plain map wraps.
std::vector<SegmentTable> randomBank(uint32_t seed) {
  // A block row holds random bytes, each picking a table, so the bank needs an entry for all 256
  // values.
  std::vector<SegmentTable> bank(256);
  for (uint32_t t = 0; t < 256; ++t) {
    // The first 32 bytes supply the bases and the last 32 the slopes; a seed of its own gives each
    // table other bytes.
    const Bytes bytes = randomBytes(64, seed + t);
    for (uint32_t k = 0; k < 32; ++k) {
      // The periods 5 and 7 meet only at k = 0 among the 32 segments, so that one pairs base 255
      // with slope -128; the others mix an extreme with a random value, or two random ones.
      bank[t].base[k] = k % 5 == 0 ? 255 : bytes[k];
      bank[t].slope[k] = k % 7 == 0 ? -128 : static_cast<int8_t>(bytes[32 + k]);
    }
  }
  return bank;
}

// The gains over the whole int8 range, extremes included.
Bytes randomGains(uint32_t count, uint32_t seed) {
  Bytes gains = randomBytes(count, seed);
  // b runs 0, 3, 6, 9 and so alternates between even and odd: gains 0 and 6 become 0x80 (-128), 3
  // and 9 become 0x7F (127).
  for (uint32_t b = 0; b < count; b += 3) gains[b] = b % 2 ? 0x7F : 0x80;
  return gains;
}

TEST(ToneTowardScalarTest, IsThePlainMapBlendedTowardItsInput) {
  const std::vector<SegmentTable> bank = randomBank(11);
  const uint32_t n = 96;
  // One block byte and one gain serve eight bytes of the row, so 96 bytes take 12 of each.
  const Bytes src = randomBytes(n, 3), blockRow = randomBytes(n / 8, 4);
  const Bytes gains = randomGains(n / 8, 5);
  for (int32_t weight : kWeights) {
    SCOPED_TRACE(testing::Message() << "weight " << weight);
    Bytes mapped(n), expected(n), actual(n);
    // The two-step reference needs the unblended map in a buffer of its own, because the blend
    // reads both it and the source. The chroma half below overwrites the same buffer.
    toneMapLumaRowScalar(src.data(), n, blockRow.data(), bank.data(), mapped.data());
    blendTowardRowScalar(src.data(), mapped.data(), n, weight, expected.data());
    toneMapLumaRowsTowardScalar(src.data(), n, n, 1, blockRow.data(), bank.data(), weight,
                                actual.data(), n);
    EXPECT_EQ(expected, actual) << "luma";
    scaleChromaRowScalar(src.data(), n, gains.data(), mapped.data());
    blendTowardRowScalar(src.data(), mapped.data(), n, weight, expected.data());
    scaleChromaRowTowardScalar(src.data(), n, gains.data(), weight, actual.data());
    EXPECT_EQ(expected, actual) << "chroma";
  }
}

TEST(ToneTowardScalarTest, WeightZeroGivesTheInputAndHalfRoundsUp) {
  const SegmentTable white = [] {
    SegmentTable table;
    // With slope 0 and base 200 in all segments, the output is 200 whichever segment an input
    // falls in.
    for (uint32_t k = 0; k < 32; ++k) table.base[k] = 200, table.slope[k] = 0;
    return table;
  }();
  // The bank passed below is this single table, so the block byte has to be 0.
  const uint8_t src[8] = {0, 1, 2, 3, 100, 199, 200, 255}, blockRow[1] = {0};
  uint8_t out[8];
  toneMapLumaRowsTowardScalar(src, 8, 8, 1, blockRow, &white, 0, out, 8);
  EXPECT_EQ(Bytes(src, src + 8), Bytes(out, out + 8));
  // Half way toward 200: (200 - v) / 2 added, halves up.
  toneMapLumaRowsTowardScalar(src, 8, 8, 1, blockRow, &white, 16384, out, 8);
  // For 1 the exact value is 100.5, giving 101. For 255 the step is negative and the exact value
  // 227.5 gives 228, so halves go up in value, not away from zero.
  EXPECT_EQ(Bytes({100, 101, 101, 102, 150, 200, 200, 228}), Bytes(out, out + 8));
}

class ToneMapLumaRowsTowardPaths
    : public testing::TestWithParam<testing_support::ToneMapLumaRowsTowardPath> {};

// Every width, row counts past the bodies' row steps, odd strides, every weight, a canary
// around each row; then the same in place.
TEST_P(ToneMapLumaRowsTowardPaths, MatchScalarForEveryWidthRowCountAndWeight) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  const std::vector<SegmentTable> bank = randomBank(100);
  constexpr uint8_t kCanary = 0xA5;
  for (uint32_t rows : {1u, 3u, 8u, 9u}) {
    for (uint32_t n = 0; n <= kLongestRow; ++n) {
      // The two strides differ, so a path that swaps them fails. They stay above zero at width 0,
      // where the buffers still hold padding to check.
      const size_t srcStride = n + 3, dstStride = n + 5;
      const Bytes src = randomBytes(static_cast<uint32_t>(srcStride * rows), 900 + n + rows);
      // Rounded up, so a partial last block has its byte: width 9 takes 2. Width 0 takes none, and
      // the pointer may then be null.
      const Bytes blockRow = randomBytes((n + 7) / 8, 700 + n);
      for (int32_t weight : kWeights) {
        SCOPED_TRACE(testing::Message()
                     << "width " << n << ", rows " << rows << ", weight " << weight);
        Bytes expected(dstStride * rows, kCanary), actual(dstStride * rows, kCanary);
        toneMapLumaRowsTowardScalar(src.data(), srcStride, n, rows, blockRow.data(), bank.data(),
                                    weight, expected.data(), dstStride);
        GetParam().run(src.data(), srcStride, n, rows, blockRow.data(), bank.data(), weight,
                       actual.data(), dstStride);
        // Whole buffers are compared, so the five bytes after each row count too.
        ASSERT_EQ(expected, actual);
        // A fresh copy for each weight, since the in-place run overwrites its input.
        Bytes plane = src;
        GetParam().run(plane.data(), srcStride, n, rows, blockRow.data(), bank.data(), weight,
                       plane.data(), srcStride);
        for (uint32_t r = 0; r < rows; ++r) {
          // Row by row over n bytes only: the strides differ, and the padding holds source bytes
          // in one buffer and canaries in the other.
          ASSERT_EQ(0, std::memcmp(&expected[r * dstStride], &plane[r * srcStride], n))
              << "in place, row " << r;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, ToneMapLumaRowsTowardPaths,
    testing::ValuesIn(testing_support::checkedPaths(testing_support::kToneMapLumaRowsTowardPaths)),
    pathName<testing_support::ToneMapLumaRowsTowardPath>);

class ScaleChromaRowTowardPaths
    : public testing::TestWithParam<testing_support::ScaleChromaRowTowardPath> {};

TEST_P(ScaleChromaRowTowardPaths, MatchScalarForEveryCountAndWeight) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= kLongestRow; ++n) {
    // The extra source byte lets offset 1 still read n bytes.
    const Bytes src = randomBytes(n + 1, 300 + n), gains = randomGains((n + 7) / 8, n);
    // Offset 1 moves the source pointer by one byte, to catch a path that relies on alignment. The
    // gains still count from the row's first byte.
    for (uint32_t offset : {0u, 1u}) {
      for (int32_t weight : kWeights) {
        SCOPED_TRACE(testing::Message()
                     << "count " << n << ", offset " << offset << ", weight " << weight);
        testing_support::GuardedRow expected(n), actual(n, offset);
        scaleChromaRowTowardScalar(src.data() + offset, n, gains.data(), weight, expected.data());
        GetParam().run(src.data() + offset, n, gains.data(), weight, actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
        // The copy starts at the vector's own beginning, so the in-place run has the shifted
        // content but not the shifted address.
        Bytes row(src.begin() + offset, src.begin() + offset + n);
        GetParam().run(row.data(), n, gains.data(), weight, row.data());
        ASSERT_EQ(expected.bytes(), row) << "in place";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, ScaleChromaRowTowardPaths,
    testing::ValuesIn(testing_support::checkedPaths(testing_support::kScaleChromaRowTowardPaths)),
    pathName<testing_support::ScaleChromaRowTowardPath>);

}  // namespace
}  // namespace orvan
