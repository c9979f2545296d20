#include "rows/output_rows.h"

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

constexpr uint32_t kLongestRow = 3 * 64 + 1;  // three AVX-512 steps and every tail

}  // namespace

namespace testing_support {
void PrintTo(const ReverseRowPath& path, std::ostream* os) { *os << path.name; }
void PrintTo(const TransposePath& path, std::ostream* os) { *os << path.name; }
}  // namespace testing_support

namespace {

template <class Path>
std::string pathName(const testing::TestParamInfo<Path>& info) {
  return info.param.name;
}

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
