#include "rows/colour_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels/paths.h"
#include "support/test_rows.h"

namespace orvan {
namespace {

using testing_support::Bytes;
using testing_support::checkedPaths;
using testing_support::Fill;
using testing_support::GuardedRow;
using testing_support::kNv21RowsToRgbaPaths;
using testing_support::kNv21RowToRgbaPaths;
using testing_support::kNv21RowToRgbaTowardPaths;
using testing_support::kRgbaRowToChromaPaths;
using testing_support::kRgbaRowToLumaPaths;
using testing_support::Nv21RowsToRgbaPath;
using testing_support::Nv21ToRgbaPath;
using testing_support::Nv21ToRgbaTowardPath;
using testing_support::OffsetRow;
using testing_support::RgbaToPlanePath;

// Widest step is 32 pixels (AVX2); this covers every resume point of every body many times.
constexpr uint32_t kMaxWidth = 300;

// Pixels cycling through the colours at the ends of the ranges (pure red and blue saturate
// V and U); the cycle of 5 puts each one on even and odd pixels.
Bytes primaries(uint32_t length, uint32_t seed) {
  static const uint8_t kColours[5][4] = {
      {255, 0, 0, 0}, {0, 0, 255, 255}, {0, 255, 0, 7}, {255, 255, 255, 0}, {0, 0, 0, 255}};
  Bytes bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = kColours[(i / 4 + seed) % 5][i % 4];
  return bytes;
}

std::vector<Fill> allFills() {
  std::vector<Fill> fills = testing_support::fills();
  fills.push_back({"primaries", primaries});
  return fills;
}

uint32_t pairBytes(uint32_t width) { return 2 * ((width + 1) / 2); }

template <class Path>
std::string pathName(const testing::TestParamInfo<Path>& info) {
  return info.param.name;
}

class Nv21RowToRgbaPaths : public testing::TestWithParam<Nv21ToRgbaPath> {};

TEST_P(Nv21RowToRgbaPaths, MatchScalarForEveryWidth) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= kMaxWidth; ++n) {
    for (const Fill& fill : allFills()) {
      for (uint32_t offset : {0u, 1u}) {
        SCOPED_TRACE(testing::Message()
                     << "width " << n << ", " << fill.name << ", offset " << offset);
        const OffsetRow luma(fill.make(n, 3 * n), offset);
        const OffsetRow chroma(fill.make(pairBytes(n), 3 * n + 1), offset);
        GuardedRow expected(4 * n), actual(4 * n, offset);
        nv21RowToRgbaScalar(luma.data(), chroma.data(), n, expected.data());
        GetParam().run(luma.data(), chroma.data(), n, actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Nv21RowToRgbaPaths,
                         testing::ValuesIn(checkedPaths(kNv21RowToRgbaPaths)),
                         pathName<Nv21ToRgbaPath>);

// Q7 weights: none, the least, the half, the most below all, all, and two between.
constexpr int32_t kWeights[] = {0, 1, 38, 64, 96, 127, 128};

// The blend of one byte as the rule says it, in exact arithmetic: (w t + (128 - w) v) / 128
// rounded half up.
uint8_t blended(uint8_t v, uint8_t t, int32_t weight) {
  const int32_t sum = weight * t + (128 - weight) * v;
  return static_cast<uint8_t>((sum + 64) / 128);  // sum + 64 >= 0: the division floors
}

// The reference is the plain conversion followed by the blend of every byte, alpha's 255 too.
TEST(ColourRowsScalarTest, TowardIsThePlainConversionBlendedTowardTheInput) {
  constexpr uint32_t n = 37;  // odd: a last pixel alone in its pair
  const Bytes luma = testing_support::randomBytes(n, 1), chroma = primaries(pairBytes(n), 2);
  const Bytes input = testing_support::randomBytes(4 * n, 3);
  Bytes converted(4 * n);
  nv21RowToRgbaScalar(luma.data(), chroma.data(), n, converted.data());
  for (int32_t weight : kWeights) {
    SCOPED_TRACE(testing::Message() << "weight " << weight);
    Bytes expected(4 * n), actual(4 * n);
    for (uint32_t i = 0; i < 4 * n; ++i) expected[i] = blended(input[i], converted[i], weight);
    nv21RowToRgbaTowardScalar(luma.data(), chroma.data(), n, input.data(), weight, actual.data());
    ASSERT_EQ(expected, actual);
  }
  // By hand: grey 100 over (0, 50, 201, 0) at half weight; halves round up.
  const uint8_t grey[2] = {100, 100}, neutral[2] = {128, 128};
  const uint8_t under[8] = {0, 50, 201, 0, 100, 100, 100, 255};
  uint8_t out[8];
  nv21RowToRgbaTowardScalar(grey, neutral, 2, under, 64, out);
  EXPECT_EQ(Bytes({50, 75, 151, 128, 100, 100, 100, 255}), Bytes(out, out + 8));
}

class Nv21RowToRgbaTowardPaths : public testing::TestWithParam<Nv21ToRgbaTowardPath> {};

// Every width, fill, offset and weight, a canary around the row; then the same in place.
TEST_P(Nv21RowToRgbaTowardPaths, MatchScalarForEveryWidthAndWeight) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= kMaxWidth; ++n) {
    for (const Fill& fill : allFills()) {
      for (uint32_t offset : {0u, 1u}) {
        const OffsetRow luma(fill.make(n, 3 * n), offset);
        const OffsetRow chroma(fill.make(pairBytes(n), 3 * n + 1), offset);
        const Bytes inputBytes = testing_support::randomBytes(4 * n, 7 * n + offset);
        const OffsetRow input(inputBytes, offset);
        for (int32_t weight : kWeights) {
          SCOPED_TRACE(testing::Message() << "width " << n << ", " << fill.name << ", offset "
                                          << offset << ", weight " << weight);
          GuardedRow expected(4 * n), actual(4 * n, offset);
          nv21RowToRgbaTowardScalar(luma.data(), chroma.data(), n, input.data(), weight,
                                    expected.data());
          GetParam().run(luma.data(), chroma.data(), n, input.data(), weight, actual.data());
          ASSERT_EQ(expected.bytes(), actual.bytes());
          ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
          Bytes row = inputBytes;
          GetParam().run(luma.data(), chroma.data(), n, row.data(), weight, row.data());
          ASSERT_EQ(expected.bytes(), row) << "in place";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Nv21RowToRgbaTowardPaths,
                         testing::ValuesIn(checkedPaths(kNv21RowToRgbaTowardPaths)),
                         pathName<Nv21ToRgbaTowardPath>);

// Every path of the strip kernel against the scalar row kernel a row at a time: chroma row
// r / 2 for luma row r, each plane at its own padded stride (a row that ran long lands in the
// next row's gap and shows), every width through the widest body's resume points, odd row
// counts included.
class Nv21RowsToRgbaPaths : public testing::TestWithParam<Nv21RowsToRgbaPath> {};

TEST_P(Nv21RowsToRgbaPaths, MatchScalarRowByRow) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  for (uint32_t n = 0; n <= 200; n += (n < 70 ? 1 : 7)) {
    for (uint32_t rows : {0u, 1u, 2u, 5u, 8u}) {
      SCOPED_TRACE(testing::Message() << "width " << n << ", rows " << rows);
      const size_t lumaStride = n + 3, chromaStride = pairBytes(n) + 5, rgbaStride = 4 * n + 12;
      const uint32_t chromaRows = (rows + 1) / 2;
      const Bytes luma =
          testing_support::randomBytes(static_cast<uint32_t>(lumaStride * rows), n + rows);
      const Bytes chroma = testing_support::randomBytes(
          static_cast<uint32_t>(chromaStride * chromaRows), n + rows + 1);
      Bytes expected(rgbaStride * rows + 1, 0x5A), actual(rgbaStride * rows + 1, 0x5A);
      for (uint32_t r = 0; r < rows; ++r) {
        nv21RowToRgbaScalar(luma.data() + r * lumaStride, chroma.data() + (r / 2) * chromaStride,
                            n, expected.data() + r * rgbaStride);
      }
      GetParam().run(luma.data(), lumaStride, chroma.data(), chromaStride, n, rows, actual.data(),
                     rgbaStride);
      ASSERT_EQ(expected, actual);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Nv21RowsToRgbaPaths,
                         testing::ValuesIn(checkedPaths(kNv21RowsToRgbaPaths)),
                         pathName<Nv21RowsToRgbaPath>);

// One test body for both RGBA-reading kernels: the scalar reference and the output size differ.
struct RgbaKernel {
  void (*scalar)(const uint8_t*, uint32_t, uint8_t*, uint32_t);
  uint32_t (*outputBytes)(uint32_t width);
};

void matchScalarForEveryWidth(const RgbaToPlanePath& path, const RgbaKernel& kernel) {
  for (uint32_t n = 0; n <= kMaxWidth; ++n) {
    for (const Fill& fill : allFills()) {
      for (uint32_t offset : {0u, 1u}) {
        SCOPED_TRACE(testing::Message()
                     << "width " << n << ", " << fill.name << ", offset " << offset);
        const OffsetRow rgba(fill.make(4 * n, 5 * n), offset);
        const uint32_t outBytes = kernel.outputBytes(n);
        GuardedRow expected(outBytes), actual(outBytes, offset);
        kernel.scalar(rgba.data(), n, expected.data(), 0);
        path.run(rgba.data(), n, actual.data());
        ASSERT_EQ(expected.bytes(), actual.bytes());
        ASSERT_TRUE(actual.guardsIntact()) << "wrote outside the row";
      }
    }
  }
}

class RgbaRowToLumaPaths : public testing::TestWithParam<RgbaToPlanePath> {};

TEST_P(RgbaRowToLumaPaths, MatchScalarForEveryWidth) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  matchScalarForEveryWidth(GetParam(), {rgbaRowToLumaScalar, [](uint32_t n) { return n; }});
}

INSTANTIATE_TEST_SUITE_P(Kernels, RgbaRowToLumaPaths,
                         testing::ValuesIn(checkedPaths(kRgbaRowToLumaPaths)),
                         pathName<RgbaToPlanePath>);

class RgbaRowToChromaPaths : public testing::TestWithParam<RgbaToPlanePath> {};

TEST_P(RgbaRowToChromaPaths, MatchScalarForEveryWidth) {
  if (!GetParam().runsHere()) GTEST_SKIP() << "no " << GetParam().name << " here";
  matchScalarForEveryWidth(GetParam(), {rgbaRowToChromaScalar, pairBytes});
}

INSTANTIATE_TEST_SUITE_P(Kernels, RgbaRowToChromaPaths,
                         testing::ValuesIn(checkedPaths(kRgbaRowToChromaPaths)),
                         pathName<RgbaToPlanePath>);

TEST(ColourRowsScalarTest, RgbaToNv21KnownAnswers) {
  struct Case {
    uint8_t r, g, b, luma, v, u;
  };
  const Case kCases[] = {
      {255, 255, 255, 255, 128, 128}, {255, 0, 0, 77, 255, 85},  // V is 256 before saturation
      {0, 0, 255, 29, 107, 255},                                 // U is 256 before saturation
      {0, 0, 0, 0, 128, 128},         {0, 255, 0, 149, 21, 43},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "RGB " << int{c.r} << "," << int{c.g} << "," << int{c.b});
    // Two pixels: the chroma pair comes from the first alone, the second must not matter.
    const uint8_t rgba[8] = {c.r, c.g, c.b, 17, 90, 200, 3, 0};
    uint8_t luma[2], chroma[2];
    rgbaRowToLumaScalar(rgba, 1, luma);
    rgbaRowToChromaScalar(rgba, 2, chroma);
    EXPECT_EQ(luma[0], c.luma);
    EXPECT_EQ(chroma[0], c.v);
    EXPECT_EQ(chroma[1], c.u);
  }
}

TEST(ColourRowsScalarTest, Nv21ToRgbaKnownAnswers) {
  struct Case {
    uint8_t y, v, u, r, g, b;
  };
  const Case kCases[] = {
      {128, 128, 128, 128, 128, 128}, {0, 255, 128, 179, 0, 0}, {255, 0, 0, 75, 255, 29},
      {255, 255, 255, 255, 120, 255}, {0, 0, 0, 0, 136, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "YVU " << int{c.y} << "," << int{c.v} << "," << int{c.u});
    // Both pixels of the pair take the same V,U.
    const uint8_t luma[2] = {c.y, c.y};
    const uint8_t chroma[2] = {c.v, c.u};
    uint8_t rgba[8];
    nv21RowToRgbaScalar(luma, chroma, 2, rgba);
    for (int px = 0; px < 2; ++px) {
      EXPECT_EQ(rgba[4 * px + 0], c.r);
      EXPECT_EQ(rgba[4 * px + 1], c.g);
      EXPECT_EQ(rgba[4 * px + 2], c.b);
      EXPECT_EQ(rgba[4 * px + 3], 255);
    }
  }
}

// Grey g -> luma g, V = U = 128 -> (g, g, g, 255), for every level, through the entries.
TEST(ColourRowsEntryTest, GreyIsPreservedBothWays) {
  Bytes rgba(4 * 256);
  for (uint32_t g = 0; g < 256; ++g) {
    rgba[4 * g] = rgba[4 * g + 1] = rgba[4 * g + 2] = static_cast<uint8_t>(g);
    rgba[4 * g + 3] = static_cast<uint8_t>(255 - g);
  }
  Bytes luma(256), chroma(256), back(4 * 256);
  rgbaRowToLuma(rgba.data(), 256, luma.data());
  rgbaRowToChroma(rgba.data(), 256, chroma.data());
  nv21RowToRgba(luma.data(), chroma.data(), 256, back.data());
  for (uint32_t g = 0; g < 256; ++g) {
    SCOPED_TRACE(testing::Message() << "grey " << g);
    ASSERT_EQ(luma[g], g);
    if (g % 2 == 0) {
      ASSERT_EQ(chroma[g], 128);
      ASSERT_EQ(chroma[g + 1], 128);
    }
    ASSERT_EQ(back[4 * g], g);
    ASSERT_EQ(back[4 * g + 1], g);
    ASSERT_EQ(back[4 * g + 2], g);
    ASSERT_EQ(back[4 * g + 3], 255);
  }
}

}  // namespace
}  // namespace orvan
