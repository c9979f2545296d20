#include "rows/output_rows.h"

#include <gtest/gtest.h>

#include <cmath>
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

constexpr uint32_t kLongestRow = 3 * 64 + 1;  // three AVX-512 steps and every tail
// The extremes and a spread between them; kBlendOne - 1 is the largest weight a blend gets.
constexpr int32_t kWeights[] = {0, 1, 127, 8192, 16384, 16385, 24576, 32000, kBlendOne - 1};

}  // namespace

namespace testing_support {
void PrintTo(const BlendTowardRowPath& path, std::ostream* os) { *os << path.name; }
void PrintTo(const ReverseRowPath& path, std::ostream* os) { *os << path.name; }
void PrintTo(const TransposePath& path, std::ostream* os) { *os << path.name; }
}  // namespace testing_support

namespace {

template <class Path>
std::string pathName(const testing::TestParamInfo<Path>& info) {
  return info.param.name;
}

// ---- blendTowardRow ----

TEST(BlendTowardRowScalarTest, StaysWithinHalfOfTheExactBlendAndMovesWithTheWeight) {
  // Every base and target byte: the rounded blend is within 1/2 of base + w/32768 (t - b), lies
  // between the two, and never moves back as the weight grows.
  Bytes base(256 * 256), target(256 * 256);
  for (uint32_t i = 0; i < base.size(); ++i) {
    base[i] = static_cast<uint8_t>(i >> 8);
    target[i] = static_cast<uint8_t>(i);
  }
  Bytes previous = base;
  for (int32_t weight : kWeights) {
    Bytes out(base.size());
    blendTowardRowScalar(base.data(), target.data(), static_cast<uint32_t>(base.size()), weight,
                         out.data());
    for (uint32_t i = 0; i < base.size(); ++i) {
      const double exact = base[i] + weight / 32768.0 * (target[i] - base[i]);
      ASSERT_LE(std::fabs(out[i] - exact), 0.5) << "base " << int(base[i]) << " target "
                                                << int(target[i]) << " weight " << weight;
      ASSERT_GE(out[i], std::min(base[i], target[i]));
      ASSERT_LE(out[i], std::max(base[i], target[i]));
      const bool rising = target[i] >= base[i];
      ASSERT_TRUE(rising ? out[i] >= previous[i] : out[i] <= previous[i]) << "weight " << weight;
    }
    previous = out;
  }
}

TEST(BlendTowardRowScalarTest, KnownAnswers) {
  const Bytes base = {0, 255, 100, 100, 7}, target = {255, 0, 101, 99, 7};
  GuardedRow half(5), zero(5);
  blendTowardRowScalar(base.data(), target.data(), 5, 16384, half.data());
  blendTowardRowScalar(base.data(), target.data(), 5, 0, zero.data());
  // Halves round up: 127.5 -> 128, 100.5 -> 101, 99.5 -> 100.
  EXPECT_EQ((Bytes{128, 128, 101, 100, 7}), half.bytes());
  EXPECT_EQ(base, zero.bytes());
  EXPECT_TRUE(half.guardsIntact() && zero.guardsIntact());
}

class BlendTowardRowPaths : public testing::TestWithParam<testing_support::BlendTowardRowPath> {};

TEST_P(BlendTowardRowPaths, MatchScalarForEveryLengthAndWeight) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= kLongestRow; ++n) {
    for (uint32_t offset : {0u, 1u}) {
      for (const auto& fill : fills()) {
        for (int32_t weight : kWeights) {
          SCOPED_TRACE(testing::Message() << "length " << n << ", offset " << offset << ", "
                                          << fill.name << ", weight " << weight);
          const OffsetRow base(fill.make(n, n), offset), target(randomBytes(n, n + 99), offset);
          GuardedRow expected(n), actual(n, offset);
          blendTowardRowScalar(base.data(), target.data(), n, weight, expected.data());
          GetParam().run(base.data(), target.data(), n, weight, actual.data());
          ASSERT_EQ(expected.bytes(), actual.bytes());
          ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
        }
      }
    }
  }
}

TEST_P(BlendTowardRowPaths, BlendsInPlaceOverEitherInput) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= kLongestRow; ++n) {
    const Bytes base = randomBytes(n, n), target = randomBytes(n, n + 5);
    Bytes expected(n);
    blendTowardRowScalar(base.data(), target.data(), n, 20000, expected.data());
    Bytes overBase = base, overTarget = target;
    GetParam().run(overBase.data(), target.data(), n, 20000, overBase.data());
    GetParam().run(base.data(), overTarget.data(), n, 20000, overTarget.data());
    ASSERT_EQ(expected, overBase) << "length " << n;
    ASSERT_EQ(expected, overTarget) << "length " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, BlendTowardRowPaths,
    testing::ValuesIn(testing_support::checkedPaths(testing_support::kBlendTowardRowPaths)),
    pathName<testing_support::BlendTowardRowPath>);

// ---- reverseBytes, reversePairs, reversePixels ----

struct ReverseCase {
  const char* name;
  uint32_t size;  // bytes per element
  const std::vector<testing_support::ReverseRowPath>* paths;
};

const ReverseCase kReverseCases[] = {
    {"Bytes", 1, &testing_support::kReverseBytesPaths},
    {"Pairs", 2, &testing_support::kReversePairsPaths},
    {"Pixels", 4, &testing_support::kReversePixelsPaths},
};

TEST(ReverseRowScalarTest, ElementsMoveWhole) {
  const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes expected[] = {{8, 7, 6, 5, 4, 3, 2, 1}, {7, 8, 5, 6, 3, 4, 1, 2},
                            {5, 6, 7, 8, 1, 2, 3, 4}};
  for (uint32_t k = 0; k < 3; ++k) {
    const ReverseCase& c = kReverseCases[k];
    GuardedRow out(8);
    c.paths->back().scalar(src.data(), 8 / c.size, out.data(), 0);
    EXPECT_EQ(expected[k], out.bytes()) << c.name;
    EXPECT_TRUE(out.guardsIntact()) << c.name;
  }
}

TEST(ReverseRowPathsTest, MatchScalarForEveryLength) {
  for (const ReverseCase& c : kReverseCases) {
    for (const auto& path : testing_support::checkedPaths(*c.paths)) {
      if (!path.runsHere()) continue;
      for (uint32_t n = 0; n <= 3 * 16 / c.size + 1; ++n) {
        for (uint32_t offset : {0u, 1u}) {
          SCOPED_TRACE(testing::Message() << c.name << " " << path.name << ", length " << n
                                          << ", offset " << offset);
          const OffsetRow src(randomBytes(n * c.size, n), offset);
          GuardedRow expected(n * c.size), actual(n * c.size, offset);
          c.paths->back().scalar(src.data(), n, expected.data(), 0);
          path.run(src.data(), n, actual.data());
          ASSERT_EQ(expected.bytes(), actual.bytes());
          ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
        }
      }
    }
  }
}

// ---- transposeBytes, transposePairs, transposePixels ----

struct TransposeCase {
  const char* name;
  uint32_t size;
  const std::vector<testing_support::TransposePath>* paths;
};

const TransposeCase kTransposeCases[] = {
    {"Bytes", 1, &testing_support::kTransposeBytesPaths},
    {"Pairs", 2, &testing_support::kTransposePairsPaths},
    {"Pixels", 4, &testing_support::kTransposePixelsPaths},
};

TEST(TransposeScalarTest, ColumnsBecomeRowsAndStridesMayRunBackwards) {
  // A strip of 2 rows of 3 bytes: 1 2 3 / 4 5 6.
  const Bytes strip = {1, 2, 3, 9, 4, 5, 6, 9};  // rows 4 bytes apart
  Bytes forward(6, 0), upward(6, 0);
  transposeBytesScalar(strip.data(), 4, 2, 3, forward.data(), 2);
  EXPECT_EQ((Bytes{1, 4, 2, 5, 3, 6}), forward);
  // Read from the last row up and write from the last output row up: a 180-degree turn of the
  // transpose, that is the strip turned a quarter clockwise and back.
  transposeBytesScalar(strip.data() + 4, -4, 2, 3, upward.data() + 4, -2);
  EXPECT_EQ((Bytes{6, 3, 5, 2, 4, 1}), upward);
  // Pixels move as 4-byte wholes.
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};  // one row of two pixels
  Bytes column(8, 0);
  transposePixelsScalar(pixels.data(), 8, 1, 2, column.data(), 4);
  EXPECT_EQ(pixels, column);
}

TEST(TransposePathsTest, MatchScalarForEveryShapeAndStrideSign) {
  constexpr uint8_t kCanary = 0xA5;
  for (const TransposeCase& c : kTransposeCases) {
    for (const auto& path : testing_support::checkedPaths(*c.paths)) {
      if (!path.runsHere()) continue;
      // Whole blocks of 16 bytes' rows and columns, 256-bit blocks of twice the rows, half
      // blocks and single rows left over; lengths over three blocks of columns.
      for (uint32_t rows : {1u, 3u, 4u, 8u, 12u, 16u, 20u, 28u, 32u, 40u, 56u, 64u}) {
        for (uint32_t n = 0; n <= 3 * 16 / c.size + 1; ++n) {
          for (int backwards = 0; backwards < 4; ++backwards) {
            SCOPED_TRACE(testing::Message() << c.name << " " << path.name << ", rows " << rows
                                            << ", length " << n << ", directions " << backwards);
            // Padded, odd strides; the output's padding and the space around it are canaries.
            const ptrdiff_t srcStride = n * c.size + 3, dstStride = rows * c.size + 5;
            const Bytes strip = randomBytes(static_cast<uint32_t>(srcStride * rows), rows + n);
            const size_t outBytes = static_cast<size_t>(dstStride) * n + 64;
            Bytes expected(outBytes, kCanary), actual(outBytes, kCanary);
            const bool upStrip = backwards & 1, upOut = backwards & 2;
            const uint8_t* src = strip.data() + (upStrip ? (rows - 1) * srcStride : 0);
            const ptrdiff_t sStride = upStrip ? -srcStride : srcStride;
            const size_t first = 32 + (upOut && n > 0 ? (n - 1) * dstStride : 0);
            const ptrdiff_t dStride = upOut ? -dstStride : dstStride;
            c.paths->back().scalar(src, sStride, rows, n, expected.data() + first, dStride, 0);
            path.run(src, sStride, rows, n, actual.data() + first, dStride);
            ASSERT_EQ(expected, actual);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvan
