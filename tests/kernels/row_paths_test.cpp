#include "rows/row_paths.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "rows/pyramid_rows.h"
#include "rows/tone_rows.h"

namespace orvan {
namespace {

// Stand-in bodies that say which one ran.
uint32_t bodyA(uint32_t) { return 1; }
uint32_t bodyB(uint32_t) { return 2; }
uint32_t bodyC(uint32_t) { return 3; }
using Body = uint32_t (*)(uint32_t);

constexpr RowBody<Body> kTableKernel[] = {  // the shape of a table kernel: no SSE2 body
    {RowPath::Avx2, bodyA},
    {RowPath::Ssse3, bodyB},
    {RowPath::Scalar, nullptr}};
constexpr RowBody<Body> kArithmeticKernel[] = {  // no SSSE3 body
    {RowPath::Avx2, bodyA},
    {RowPath::Sse2, bodyC},
    {RowPath::Scalar, nullptr}};
constexpr RowBody<Body> kNeonKernel[] = {{RowPath::Neon, bodyA}, {RowPath::Scalar, nullptr}};

TEST(RowPathTest, ChooseBodyTakesTheWidestBodyNoWiderThanTheCeiling) {
  struct Case {
    const RowBody<Body> (&bodies)[3];
    RowPath ceiling;
    Body expected;
  };
  const Case cases[] = {
      {kTableKernel, RowPath::Avx2, bodyA},      {kTableKernel, RowPath::Ssse3, bodyB},
      {kTableKernel, RowPath::Sse2, nullptr},    {kTableKernel, RowPath::Scalar, nullptr},
      {kArithmeticKernel, RowPath::Avx2, bodyA}, {kArithmeticKernel, RowPath::Ssse3, bodyC},
      {kArithmeticKernel, RowPath::Sse2, bodyC}, {kArithmeticKernel, RowPath::Scalar, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ceiling " << rowPathName(c.ceiling));
    EXPECT_EQ(c.expected, chooseBody(c.bodies, c.ceiling));
  }
  EXPECT_EQ(bodyA, chooseBody(kNeonKernel, RowPath::Neon));
  EXPECT_EQ(nullptr, chooseBody(kNeonKernel, RowPath::Scalar));
}

// The chooser takes any listed body no wider than the ceiling, so a CPU that runs a path must
// run every narrower path of its build.
TEST(RowPathTest, ACpuThatRunsAPathRunsTheNarrowerOnes) {
  EXPECT_TRUE(rowPathRunsHere(RowPath::Scalar));
  EXPECT_TRUE(rowPathRunsHere(rowPathCeiling()));
  const RowPath x86[] = {RowPath::Scalar, RowPath::Sse2, RowPath::Ssse3, RowPath::Avx2,
                         RowPath::Avx512};
  for (int wider = 1; wider < 5; ++wider) {
    if (!rowPathRunsHere(x86[wider])) continue;
    for (int narrower = 0; narrower < wider; ++narrower) {
      EXPECT_TRUE(rowPathRunsHere(x86[narrower]))
          << rowPathName(x86[wider]) << " runs but " << rowPathName(x86[narrower]) << " not";
    }
  }
  EXPECT_FALSE(rowPathRunsHere(RowPath::Neon) && rowPathRunsHere(RowPath::Sse2))
      << "a build has the x86 paths or NEON, not both";
}

// Under whatever ceiling this process runs (kernel_tests --row_path=NAME sets it), the entries
// take that path's body: averageRows has one for every path, mapSegmentRow none for SSE2.
TEST(RowPathTest, EntriesTakeTheBodyOfTheCeiling) {
  const RowPath ceiling = rowPathCeiling();
  AverageRowsBody average = nullptr;
  MapSegmentRowBody map = nullptr;
  switch (ceiling) {
    case RowPath::Scalar:
      break;
#if ORVAN_HAVE_SSE2
    case RowPath::Sse2:
      average = averageRowsSse2;
      break;
#endif
#if ORVAN_HAVE_SSSE3
    case RowPath::Ssse3:
      average = averageRowsSse2;
      map = mapSegmentRowSsse3;
      break;
#endif
#if ORVAN_HAVE_AVX2
    case RowPath::Avx2:
      average = averageRowsAvx2;
      map = mapSegmentRowAvx2;
      break;
#endif
#if ORVAN_HAVE_AVX512
    case RowPath::Avx512:  // neither has an AVX-512 body: the next narrower one
      average = averageRowsAvx2;
      map = mapSegmentRowAvx2;
      break;
#endif
#if ORVAN_HAVE_NEON
    case RowPath::Neon:
      average = averageRowsNeon;
      map = mapSegmentRowNeon;
      break;
#endif
    default:
      FAIL() << "ceiling " << rowPathName(ceiling) << " is not a path of this build";
  }
  EXPECT_EQ(average, chosenBody<kAverageRowsBodies>()) << rowPathName(ceiling);
  EXPECT_EQ(map, chosenBody<kMapSegmentRowBodies>()) << rowPathName(ceiling);
}

TEST(RowPathTest, LimitAfterTheFirstEntryCallChangesNothing) {
  const uint8_t a[1] = {10}, b[1] = {20};
  uint8_t out[1] = {0};
  averageRows(a, b, 1, out);  // the family has chosen by now
  const RowPath before = rowPathCeiling();
  EXPECT_FALSE(limitRowPathsForTesting(RowPath::Scalar));
  EXPECT_EQ(before, rowPathCeiling());
  EXPECT_EQ(15, out[0]);
}

}  // namespace
}  // namespace orvan
