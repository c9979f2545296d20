/*
 * Checks four row kernels, which sample every step-th byte, average two rows, and halve or double
 * a row by averaging neighbours. Small hand-worked rows and ramps first pin the scalar references
 * to literal answers. The parameterised suites then run each checked path this CPU supports beside
 * its reference on the same input, over many lengths, fills and alignments, and require equal
 * bytes and untouched guards. That second stage proves only agreement with the reference, so a new
 * rounding or tail rule has to be changed in the first stage too.
 */
#include "rows/pyramid_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kernels/paths.h"
#include "support/test_rows.h"

namespace orvan {
namespace testing_support {

namespace {

// Past three of the widest steps (64 bytes) plus one: every tail and resume point of every body.
constexpr uint32_t kMaxLength = 300;
// The step-16 sampling body takes 256 input bytes per step.
constexpr uint32_t kMaxSampledWidth = 3 * 256 + 1;
constexpr uint32_t kSourceOffsets[] = {0, 1};  // 1 catches a stray aligned load

// GoogleTest appends the result to the test's name, so path names must be unique within a table
// and hold only letters, digits and underscores.
template <class Param>
std::string pathName(const testing::TestParamInfo<Param>& info) {
  return info.param.name;
}

// --- Known answers of the references ---------------------------------------------------------

TEST(PyramidRowsReferenceTest, AverageRowsTruncatesWithoutOverflow) {
  // The sum needs more than 8 bits: 255 + 255 = 510 gives 255, where a wrapped sum of 254 would
  // give 127. 100 + 103 = 203 gives 101; an average that rounds up would give 102.
  const Bytes a = {255, 255, 0, 1, 2, 100, 0};
  const Bytes b = {255, 0, 255, 2, 1, 103, 0};
  const Bytes expected = {255, 127, 127, 1, 1, 101, 0};
  Bytes out(a.size());
  averageRowsScalar(a.data(), b.data(), static_cast<uint32_t>(a.size()), out.data());
  EXPECT_EQ(expected, out);
}

TEST(PyramidRowsReferenceTest, HalveRowKnownAnswers) {
  struct Case {
    Bytes in, expected;
  };
  // Length n gives (n + 1) / 2 outputs, each the truncated mean of in[2j] and in[2j + 1]. In the
  // last row 200 has no right neighbour and takes the 4 before it: 204 / 2 = 102.
  const Case cases[] = {
      {{}, {}},
      {{7}, {7}},  // a single byte pairs with itself
      {{10, 20}, {15}},
      {{10, 20, 30, 40, 50}, {15, 35, 45}},  // the odd last byte pairs with the one before
      {{255, 255, 255, 0}, {255, 127}},
      {{0, 1, 3, 4, 200}, {0, 3, 102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.in.size());
    // The reference sizes its output from the input length alone, so an expected row that is too
    // short would be overrun, not reported.
    Bytes out(c.expected.size());
    halveRowScalar(c.in.data(), static_cast<uint32_t>(c.in.size()), out.data());
    EXPECT_EQ(c.expected, out);
  }
}

TEST(PyramidRowsReferenceTest, DoubleRowKnownAnswers) {
  struct Case {
    Bytes in;
    uint32_t outLength;
    Bytes expected;
  };
  // Even outputs copy in[x / 2]; odd ones average it with the next input. With 3 inputs and
  // outLength 6, out[5] has no in[3] to use, so it averages 20 and 30 again and equals out[3].
  const Case cases[] = {
      {{}, 0, {}},
      {{9}, 1, {9}},
      {{9}, 2, {9, 9}},                             // a single input pairs with itself
      {{10, 20, 30}, 6, {10, 15, 20, 25, 30, 25}},  // even: the last output repeats the pair before
      {{10, 20, 30}, 5, {10, 15, 20, 25, 30}},      // odd: the last output copies
      {{0, 255}, 4, {0, 127, 255, 127}},
      {{255, 255}, 3, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "outLength " << c.outLength);
    Bytes out(c.outLength);
    doubleRowScalar(c.in.data(), c.outLength, out.data());
    EXPECT_EQ(c.expected, out);
  }
}

TEST(PyramidRowsReferenceTest, DecimateRowKnownAnswers) {
  struct Case {
    uint32_t width, step;
    Bytes expected;  // of the row in[i] = i
  };
  // The sample count is width / step rounded up, because a partial last step still yields its
  // first byte: width 17 at step 16 gives in[0] and in[16].
  const Case cases[] = {
      {0, 16, {}},       {1, 16, {0}},      {16, 16, {0}},
      {17, 16, {0, 16}}, {32, 16, {0, 16}}, {33, 16, {0, 16, 32}},
      {7, 3, {0, 3, 6}}, {6, 3, {0, 3}},    {4, 1, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << ", step " << c.step);
    Bytes in(c.width);
    // No width here exceeds 33, so each byte equals its index and a wrong sample shows the
    // position it came from.
    for (uint32_t i = 0; i < c.width; ++i) in[i] = static_cast<uint8_t>(i);
    Bytes out(c.expected.size());
    decimateRowScalar(in.data(), c.width, c.step, out.data());
    EXPECT_EQ(c.expected, out);
  }
}

// Ramps around the vector step sizes, against closed forms of the rules.
TEST(PyramidRowsReferenceTest, RampsAroundStepSizes) {
  // The largest ramp value is 7 * 33 = 231. From length 38 on, 7 * i would pass 255 and wrap, and
  // the closed forms below would no longer hold.
  for (uint32_t n : {15u, 16u, 17u, 31u, 32u, 33u, 34u}) {
    SCOPED_TRACE(testing::Message() << "length " << n);
    Bytes a(n), b(n), ramp(n), expected(n), out(n);
    for (uint32_t i = 0; i < n; ++i) {
      a[i] = static_cast<uint8_t>(6 * i);
      b[i] = static_cast<uint8_t>(6 * i + 3);
      ramp[i] = static_cast<uint8_t>(7 * i);
    }

    // (6i + 6i + 3) >> 1 drops the half; rounding up would give 6i + 2.
    for (uint32_t i = 0; i < n; ++i) expected[i] = static_cast<uint8_t>(6 * i + 1);
    averageRowsScalar(a.data(), b.data(), n, out.data());
    EXPECT_EQ(expected, out) << "averageRows";

    // (7 * 2j + 7 * (2j + 1)) >> 1 = 14j + 3; an odd tail averages 7(n-1) and 7(n-2).
    Bytes halves((n + 1) / 2);
    for (uint32_t j = 0; j < n / 2; ++j) halves[j] = static_cast<uint8_t>(14 * j + 3);
    // For n = 15 the last two bytes are 91 and 98; their mean of 94.5 truncates to 94 = 7 * 15 -
    // 11.
    if (n % 2 != 0) halves[n / 2] = static_cast<uint8_t>(7 * n - 11);
    // Resizes and clears, so no byte left by the previous kernel can pass as this one's output.
    out.assign(halves.size(), 0);
    halveRowScalar(ramp.data(), n, out.data());
    EXPECT_EQ(halves, out) << "halveRow";

    // out[2k] = 7k, out[2k+1] = 7k + 3; the last of an even n averages 7(n/2-1) and 7(n/2-2).
    for (uint32_t x = 0; x < n; ++x) {
      expected[x] = static_cast<uint8_t>(x % 2 == 0 ? 7 * (x / 2) : 7 * (x / 2) + 3);
    }
    // Replaces the loop's value, which assumed a right neighbour. For n = 16 the loop put 52 here,
    // but the mean of 49 and 42 truncates to 45 = 56 - 11.
    if (n % 2 == 0) expected[n - 1] = static_cast<uint8_t>(7 * n / 2 - 11);
    out.assign(n, 0);
    // Here n is the output length, so only the first (n + 1) / 2 bytes of the ramp count as input.
    doubleRowScalar(ramp.data(), n, out.data());
    EXPECT_EQ(expected, out) << "doubleRow";

    Bytes samples;
    // n = 32 stops after in[16], while n = 33 also takes in[32], which is 224.
    for (uint32_t k = 0; 16 * k < n; ++k) samples.push_back(static_cast<uint8_t>(7 * 16 * k));
    out.assign(samples.size(), 0);
    decimateRowScalar(ramp.data(), n, 16, out.data());
    EXPECT_EQ(samples, out) << "decimateRow";
  }
}

// --- Every path against the reference --------------------------------------------------------

class DecimateRowPaths : public testing::TestWithParam<DecimateRowPath> {};

TEST_P(DecimateRowPaths, MatchScalarForEveryWidthAndStep) {
  // Running instructions this CPU lacks would fault; the skip leaves the test body and keeps the
  // untested path visible in the results.
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  // Steps other than 16 check that a path obeys the step it is given, with 15 and 17 as the
  // nearest misses.
  for (uint32_t step : {16u, 1u, 2u, 3u, 8u, 15u, 17u}) {
    const uint32_t maxWidth = step == 16 ? kMaxSampledWidth : kMaxLength;
    for (uint32_t width = 0; width <= maxWidth; ++width) {
      for (const Fill& fill : fills()) {
        for (uint32_t offset : kSourceOffsets) {
          SCOPED_TRACE(testing::Message() << "step " << step << ", width " << width << ", "
                                          << fill.name << ", offset " << offset);
          const OffsetRow in(fill.make(width, width), offset);
          // Rounded up as in the known answers; width 0 at step 16 gives 15 / 16 = 0, an empty
          // row.
          const uint32_t count = (width + step - 1) / step;
          GuardedRow expected(count), actual(count, offset);
          decimateRowScalar(in.data(), width, step, expected.data());
          GetParam().run(in.data(), width, step, actual.data());
          ASSERT_EQ(expected.bytes(), actual.bytes());
          // Equal bytes cannot reveal a vector store that ran past a short tail, so the guards are
          // checked separately.
          ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
        }
      }
    }
  }
}

class AverageRowsPaths : public testing::TestWithParam<AverageRowsPath> {};

TEST_P(AverageRowsPaths, MatchScalarForEveryLength) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= kMaxLength; ++n) {
    for (const Fill& fill : fills()) {
      for (uint32_t offset : kSourceOffsets) {
        SCOPED_TRACE(testing::Message()
                     << "length " << n << ", " << fill.name << ", offset " << offset);
        // Seeds of opposite parity: stripes pair 0 with 255.
        const OffsetRow a(fill.make(n, 2 * n), offset), b(fill.make(n, 2 * n + 1), offset);
        GuardedRow expected(n), actual(n, offset);
        averageRowsScalar(a.data(), b.data(), n, expected.data());
        // On a body path the scalar code finishes from the point the body returns, so a wrong
        // resume point can show up as wrong bytes here.
        GetParam().run(a.data(), b.data(), n, actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
      }
    }
  }
}

class HalveRowPaths : public testing::TestWithParam<HalveRowPath> {};

TEST_P(HalveRowPaths, MatchScalarForEveryLength) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= kMaxLength; ++n) {
    for (const Fill& fill : fills()) {
      for (uint32_t offset : kSourceOffsets) {
        SCOPED_TRACE(testing::Message()
                     << "length " << n << ", " << fill.name << ", offset " << offset);
        const OffsetRow in(fill.make(n, n), offset);
        GuardedRow expected((n + 1) / 2), actual((n + 1) / 2, offset);
        halveRowScalar(in.data(), n, expected.data());
        GetParam().run(in.data(), n, actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
      }
    }
  }
}

// Halving and doubling paths take the same argument types, so their path types are one type; the
// separate fixture classes keep the suites apart.
class DoubleRowPaths : public testing::TestWithParam<DoubleRowPath> {};

TEST_P(DoubleRowPaths, MatchScalarForEveryLength) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  // m counts output bytes. Odd lengths end on a copied input and even ones on an average, so the
  // loop alternates between the two endings.
  for (uint32_t m = 0; m <= kMaxLength; ++m) {
    for (const Fill& fill : fills()) {
      for (uint32_t offset : kSourceOffsets) {
        SCOPED_TRACE(testing::Message()
                     << "outLength " << m << ", " << fill.name << ", offset " << offset);
        const OffsetRow in(fill.make((m + 1) / 2, m), offset);  // exactly the bytes it may read
        GuardedRow expected(m), actual(m, offset);
        doubleRowScalar(in.data(), m, expected.data());
        GetParam().run(in.data(), m, actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
      }
    }
  }
}

// checkedPaths drops the Scalar line, which would only compare the reference with itself, and
// keeps the entry, so the suite is never empty.
INSTANTIATE_TEST_SUITE_P(Kernels, DecimateRowPaths,
                         testing::ValuesIn(checkedPaths(kDecimateRowPaths)),
                         pathName<DecimateRowPath>);
INSTANTIATE_TEST_SUITE_P(Kernels, AverageRowsPaths,
                         testing::ValuesIn(checkedPaths(kAverageRowsPaths)),
                         pathName<AverageRowsPath>);
INSTANTIATE_TEST_SUITE_P(Kernels, HalveRowPaths, testing::ValuesIn(checkedPaths(kHalveRowPaths)),
                         pathName<HalveRowPath>);
// The halving table would also compile here, as its element type is the same; only the byte
// comparison would expose the mix-up.
INSTANTIATE_TEST_SUITE_P(Kernels, DoubleRowPaths, testing::ValuesIn(checkedPaths(kDoubleRowPaths)),
                         pathName<DoubleRowPath>);

}  // namespace
}  // namespace testing_support
}  // namespace orvan
