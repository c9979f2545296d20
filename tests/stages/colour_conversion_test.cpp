// Whole-image conversions on the worker pool: every pixel against the per-pixel formulas
// (including the odd-size rules), nothing written outside the planes, and OpenCV's create rule
// for the outputs. Planes are regions of larger canary-filled frames, so stray writes show and
// stray reads pick up canary values.
#include "stages/colour_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "rows/colour_rows.h"
#include "support/colour_reference.h"

namespace orvan {
namespace {

using testing_support::chromaFromRgb;
using testing_support::lumaFromRgb;
using testing_support::rgbaFromNv21;

constexpr uint8_t kCanary = 0xA5;
constexpr int kBorder = 3;

struct Size {
  int width, height;
};

// Even and odd sides, one-pixel rows and columns, and widths through every vector step.
const Size kSizes[] = {{1, 1}, {2, 1}, {1, 2},  {1, 5},   {5, 1},   {2, 2},  {3, 3},
                       {6, 4}, {7, 5}, {10, 6}, {33, 17}, {64, 48}, {97, 31}};

// A plane cut from a larger frame filled with the canary.
struct FramedPlane {
  FramedPlane(int rows, int cols, int type)
      : frame(rows + 2 * kBorder, cols + 2 * kBorder, type, cv::Scalar::all(kCanary)),
        plane(frame(cv::Rect(kBorder, kBorder, cols, rows))) {}

  void randomise(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < plane.rows; ++y) {
      uint8_t* row = plane.ptr<uint8_t>(y);
      for (size_t i = 0; i < plane.cols * plane.elemSize(); ++i) row[i] = uint8_t(rng() >> 24);
    }
  }

  // Every byte of the frame outside the plane still holds the canary.
  bool outsideIntact() const {
    for (int y = 0; y < frame.rows; ++y) {
      const uint8_t* row = frame.ptr<uint8_t>(y);
      const bool planeRow = y >= kBorder && y < kBorder + plane.rows;
      for (size_t i = 0; i < frame.cols * frame.elemSize(); ++i) {
        const bool inPlane = planeRow && plane.cols > 0 && i >= kBorder * frame.elemSize() &&
                             i < (kBorder + plane.cols) * frame.elemSize();
        if (!inPlane && row[i] != kCanary) return false;
      }
    }
    return true;
  }

  cv::Mat frame, plane;
};

// The pair of pixel (x, y): its own, or for the last row or column of an odd size the nearest
// one inside the plane; neutral where the plane has no pairs.
std::array<uint8_t, 2> pairFor(const cv::Mat& chroma, int x, int y) {
  if (chroma.rows == 0 || chroma.cols == 0) return {128, 128};
  const cv::Vec2b pair =
      chroma.at<cv::Vec2b>(std::min(y / 2, chroma.rows - 1), std::min(x / 2, chroma.cols - 1));
  return {pair[0], pair[1]};
}

TEST(ColourConversionTest, Nv21ToRgbaWritesEveryPixelOfTheImageOnly) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    FramedPlane luma(s.height, s.width, CV_8UC1), chroma(s.height / 2, s.width / 2, CV_8UC2);
    FramedPlane rgba(s.height, s.width, CV_8UC4);
    luma.randomise(1 + s.width);
    chroma.randomise(2 + s.height);
    const uint8_t* before = rgba.plane.data;
    convertNv21ToRgba(luma.plane, chroma.plane, rgba.plane);
    ASSERT_EQ(rgba.plane.data, before) << "the right size is written in place";
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const auto pair = pairFor(chroma.plane, x, y);
        const auto expected = rgbaFromNv21(luma.plane.at<uint8_t>(y, x), pair[0], pair[1]);
        const cv::Vec4b actual = rgba.plane.at<cv::Vec4b>(y, x);
        ASSERT_EQ(std::vector<uint8_t>(actual.val, actual.val + 4),
                  std::vector<uint8_t>(expected.begin(), expected.end()))
            << "pixel " << x << "," << y;
      }
    }
    EXPECT_TRUE(rgba.outsideIntact()) << "wrote outside the RGBA image";
  }
}

TEST(ColourConversionTest, RgbaToNv21WritesEveryLumaAndChromaByteOfThePlanesOnly) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    FramedPlane rgba(s.height, s.width, CV_8UC4);
    FramedPlane luma(s.height, s.width, CV_8UC1), chroma(s.height / 2, s.width / 2, CV_8UC2);
    rgba.randomise(3 + s.width * s.height);
    convertRgbaToNv21(rgba.plane, luma.plane, chroma.plane);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const cv::Vec4b p = rgba.plane.at<cv::Vec4b>(y, x);
        ASSERT_EQ(luma.plane.at<uint8_t>(y, x), lumaFromRgb(p[0], p[1], p[2]))
            << "pixel " << x << "," << y;
      }
    }
    for (int r = 0; r < chroma.plane.rows; ++r) {
      for (int c = 0; c < chroma.plane.cols; ++c) {
        const cv::Vec4b p = rgba.plane.at<cv::Vec4b>(2 * r, 2 * c);  // the block's top left
        const auto expected = chromaFromRgb(p[0], p[1], p[2]);
        const cv::Vec2b actual = chroma.plane.at<cv::Vec2b>(r, c);
        ASSERT_EQ(actual[0], expected[0]) << "V of pair " << c << " row " << r;
        ASSERT_EQ(actual[1], expected[1]) << "U of pair " << c << " row " << r;
      }
    }
    EXPECT_TRUE(luma.outsideIntact()) << "wrote outside the luma plane";
    EXPECT_TRUE(chroma.outsideIntact()) << "wrote outside the chroma plane";
  }
}

// A camera-like even size, where the result is exactly the entries applied row by row.
TEST(ColourConversionTest, EvenSizesEqualTheRowKernelsRowByRow) {
  constexpr int kWidth = 320, kHeight = 240;
  FramedPlane rgba(kHeight, kWidth, CV_8UC4);
  rgba.randomise(7);
  cv::Mat luma, chroma;
  convertRgbaToNv21(rgba.plane, luma, chroma);
  ASSERT_EQ(luma.size(), cv::Size(kWidth, kHeight));
  ASSERT_EQ(chroma.size(), cv::Size(kWidth / 2, kHeight / 2));
  cv::Mat expectedLuma(kHeight, kWidth, CV_8UC1), expectedChroma(kHeight / 2, kWidth / 2, CV_8UC2);
  for (int y = 0; y < kHeight; ++y) {
    rgbaRowToLuma(rgba.plane.ptr<uint8_t>(y), kWidth, expectedLuma.ptr<uint8_t>(y));
    if (y % 2 == 0) {
      rgbaRowToChroma(rgba.plane.ptr<uint8_t>(y), kWidth, expectedChroma.ptr<uint8_t>(y / 2));
    }
  }
  EXPECT_EQ(cv::norm(luma, expectedLuma, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(chroma, expectedChroma, cv::NORM_INF), 0);

  cv::Mat back;
  convertNv21ToRgba(luma, chroma, back);
  cv::Mat expectedBack(kHeight, kWidth, CV_8UC4);
  for (int y = 0; y < kHeight; ++y) {
    nv21RowToRgba(luma.ptr<uint8_t>(y), chroma.ptr<uint8_t>(y / 2), kWidth,
                  expectedBack.ptr<uint8_t>(y));
  }
  EXPECT_EQ(cv::norm(back, expectedBack, cv::NORM_INF), 0);
}

// An output header of another size or type gets new memory; the caller's stays as it was.
TEST(ColourConversionTest, OutputOfAnotherSizeIsReallocatedAndTheCallerMemoryUntouched) {
  constexpr int kWidth = 18, kHeight = 10;
  FramedPlane rgba(kHeight, kWidth, CV_8UC4);
  rgba.randomise(11);
  std::vector<uint8_t> lumaMemory(kWidth * (kHeight + 2), kCanary);
  std::vector<uint8_t> chromaMemory(kWidth * kHeight, kCanary);
  cv::Mat luma(kHeight + 2, kWidth, CV_8UC1, lumaMemory.data());          // too many rows
  cv::Mat chroma(kHeight / 2, kWidth / 2, CV_8UC1, chromaMemory.data());  // wrong type
  convertRgbaToNv21(rgba.plane, luma, chroma);
  EXPECT_EQ(luma.size(), cv::Size(kWidth, kHeight));
  EXPECT_EQ(chroma.size(), cv::Size(kWidth / 2, kHeight / 2));
  EXPECT_EQ(chroma.type(), CV_8UC2);
  EXPECT_NE(luma.data, lumaMemory.data());
  EXPECT_NE(chroma.data, chromaMemory.data());
  EXPECT_TRUE(
      std::all_of(lumaMemory.begin(), lumaMemory.end(), [](uint8_t b) { return b == kCanary; }));
  EXPECT_TRUE(std::all_of(chromaMemory.begin(), chromaMemory.end(),
                          [](uint8_t b) { return b == kCanary; }));
  EXPECT_EQ(luma.at<uint8_t>(3, 5),
            lumaFromRgb(rgba.plane.at<cv::Vec4b>(3, 5)[0], rgba.plane.at<cv::Vec4b>(3, 5)[1],
                        rgba.plane.at<cv::Vec4b>(3, 5)[2]));

  std::vector<uint8_t> rgbaMemory(4 * kWidth * kHeight, kCanary);
  cv::Mat back(kHeight, kWidth - 2, CV_8UC4, rgbaMemory.data());  // too few columns
  convertNv21ToRgba(luma, chroma, back);
  EXPECT_EQ(back.size(), cv::Size(kWidth, kHeight));
  EXPECT_NE(back.data, rgbaMemory.data());
  EXPECT_TRUE(
      std::all_of(rgbaMemory.begin(), rgbaMemory.end(), [](uint8_t b) { return b == kCanary; }));
}

}  // namespace
}  // namespace orvan
