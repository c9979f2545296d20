// The NV21 utility exports through the public header: the resize's choice of interpolation
// (checked against OpenCV directly), the truncated chroma of odd sizes, caller strides, and the
// two conversions against the per-pixel formulas. Destinations are canary-filled with padded
// strides, so writes outside the planes show.
#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "lumivex.h"
#include "support/caller_frames.h"
#include "support/colour_reference.h"

namespace {

using orvan::testing_support::chromaFromRgb;
using orvan::testing_support::lumaFromRgb;
using orvan::testing_support::rgbaFromNv21;

using orvan::testing_support::CallerPlane;

// A header over the plane's pixels, channels bytes per pixel.
cv::Mat header(const CallerPlane& plane, int channels) {
  // The Mat borrows the plane's memory, so the plane must outlive it; cv::Mat takes only a
  // non-const pointer, hence the cast. Columns count pixels, not bytes: a chroma row of 640 bytes
  // with 2 channels gives 320 columns.
  return cv::Mat(static_cast<int>(plane.rows()), static_cast<int>(plane.rowBytes()) / channels,
                 CV_8UC(channels), const_cast<uint8_t*>(plane.data()), plane.step());
}

// Each case resizes through the export, then repeats the work with cv::resize on headers over the
// same source planes and requires identical bytes. The expected filter is written in the case
// rather than worked out from the sizes, so the test does not repeat the rule it checks.
TEST(ImageExportsTest, ResizeInterpolatesBilinearlyOnlyWhenTheWidthGrows) {
  struct Case {
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
    int interpolation;
    uint32_t srcStride, dstStride;  // luma; chroma rows get the same padding
  };
  const Case cases[] = {
      {640, 480, 640, 240, cv::INTER_AREA, 0, 0},      // equal widths: area
      {640, 480, 640, 300, cv::INTER_AREA, 0, 0},      // only the widths decide
      {640, 480, 800, 200, cv::INTER_LINEAR, 0, 0},    // wider, lower: bilinear
      {640, 480, 641, 481, cv::INTER_LINEAR, 0, 0},    // chroma 320 x 240 pairs
      {640, 480, 321, 241, cv::INTER_AREA, 650, 333},  // padded strides
      {97, 63, 130, 40, cv::INTER_LINEAR, 101, 131},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.srcWidth << "x" << c.srcHeight << " -> " << c.dstWidth << "x" << c.dstHeight);
    // A stride of 0 must not reach the subtraction, which is unsigned and would wrap. For 640 ->
    // 321 with strides 650 and 333 the pads are 10 and 12.
    const uint32_t padS = c.srcStride == 0 ? 0 : c.srcStride - c.srcWidth;
    const uint32_t padD = c.dstStride == 0 ? 0 : c.dstStride - c.dstWidth;
    // Chroma rows hold whole pairs, so an odd width drops a byte before the pad is added: width
    // 321 with pad 12 gives 320 + 12 = 332. No pad stays a stride of 0, as for luma.
    auto chromaStride = [](uint32_t width, uint32_t pad) {
      return pad == 0 ? 0 : (width >> 1) * 2 + pad;
    };
    CallerPlane srcLuma(c.srcHeight, c.srcWidth, c.srcStride);
    // Both chroma sides round down: a 97 x 63 source has 48 x 31 pairs.
    CallerPlane srcChroma(c.srcHeight >> 1, (c.srcWidth >> 1) * 2, chromaStride(c.srcWidth, padS));
    CallerPlane dstLuma(c.dstHeight, c.dstWidth, c.dstStride);
    CallerPlane dstChroma(c.dstHeight >> 1, (c.dstWidth >> 1) * 2, chromaStride(c.dstWidth, padD));
    srcLuma.randomise(1);
    srcChroma.randomise(2);
    EXPECT_EQ(tovacommon_resizeNv21(srcLuma.data(), srcChroma.data(), c.srcWidth, c.srcHeight,
                                    srcLuma.stride(), srcChroma.stride(), dstLuma.data(),
                                    dstChroma.data(), c.dstWidth, c.dstHeight, dstLuma.stride(),
                                    dstChroma.stride()),
              1);
    cv::Mat expectedLuma, expectedChroma;
    cv::resize(header(srcLuma, 1), expectedLuma, cv::Size(c.dstWidth, c.dstHeight), 0, 0,
               c.interpolation);
    // Two channels keep V and U apart while each is interpolated; as one channel, neighbouring V
    // and U bytes would mix.
    cv::resize(header(srcChroma, 2), expectedChroma, cv::Size(c.dstWidth / 2, c.dstHeight / 2), 0,
               0, c.interpolation);
    // Checked fatally first, because cv::norm throws on matrices of different sizes.
    ASSERT_EQ(header(dstChroma, 2).size(), expectedChroma.size());
    // NORM_INF is the largest absolute difference, so 0 means that every byte agrees.
    EXPECT_EQ(cv::norm(header(dstLuma, 1), expectedLuma, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(header(dstChroma, 2), expectedChroma, cv::NORM_INF), 0);
    EXPECT_TRUE(dstLuma.paddingIntact());
    EXPECT_TRUE(dstChroma.paddingIntact());
  }
}

struct ConversionCase {
  uint32_t width, height;
  uint32_t rgbaPad, lumaPad, chromaPad;  // bytes after each row; 0 means a stride of 0
};

// Packed and padded, even and odd; odd sides follow the conversion's edge rule.
const ConversionCase kConversionCases[] = {
    {64, 48, 0, 0, 0}, {64, 48, 12, 3, 5}, {7, 5, 4, 1, 2}, {1, 1, 0, 0, 0}, {50, 3, 8, 8, 8}};

// For the 7 x 5 case the strides become 28 + 4 = 32 for RGBA, 7 + 1 = 8 for luma and 6 + 2 = 8 for
// chroma.
uint32_t strideFor(uint32_t rowBytes, uint32_t pad) { return pad == 0 ? 0 : rowBytes + pad; }

// Every output pixel is recomputed from its luma byte and the pair it shares. A mismatch is fatal,
// so the first wrong pixel ends the whole test, later cases included.
TEST(ImageExportsTest, Nv21ToRgbaFollowsTheFormulasWithCallerStrides) {
  for (const ConversionCase& c : kConversionCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const uint32_t pairs = c.width >> 1, chromaRows = c.height >> 1;
    CallerPlane luma(c.height, c.width, strideFor(c.width, c.lumaPad));
    CallerPlane chroma(chromaRows, 2 * pairs, strideFor(2 * pairs, c.chromaPad));
    CallerPlane rgba(c.height, 4 * c.width, strideFor(4 * c.width, c.rgbaPad));
    luma.randomise(3);
    chroma.randomise(4);
    EXPECT_EQ(tovacommon_nv21ToRgba(luma.data(), chroma.data(), c.width, c.height, luma.stride(),
                                    chroma.stride(), rgba.data(), rgba.stride()),
              1);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        // An odd last row or column shares the nearest pair; no pairs at all: neutral.
        uint8_t v = 128, u = 128;
        // With no pairs or no chroma rows, the unsigned "- 1" below would wrap and the read would
        // leave the plane; the 1 x 1 case takes this path.
        if (pairs > 0 && chromaRows > 0) {
          // In the 7 x 5 case, pixel (6, 4) asks for row 2 and pair 3, and is held to row 1 and
          // pair 2, the last ones present.
          const uint8_t* pair =
              chroma.row(std::min(y / 2, chromaRows - 1)) + 2 * std::min(x / 2, pairs - 1);
          v = pair[0];
          u = pair[1];
        }
        const auto expected = rgbaFromNv21(luma.row(y)[x], v, u);
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(rgba.row(y)[4 * x + k], expected[k]) << "pixel " << x << "," << y;
      }
    }
    EXPECT_TRUE(rgba.paddingIntact());
  }
}

// Luma is checked at every pixel, chroma once per 2 x 2 block against the formula applied to a
// single pixel, so an export that averaged the block would fail.
TEST(ImageExportsTest, RgbaToNv21FollowsTheFormulasWithCallerStrides) {
  for (const ConversionCase& c : kConversionCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const uint32_t pairs = c.width >> 1, chromaRows = c.height >> 1;
    CallerPlane rgba(c.height, 4 * c.width, strideFor(4 * c.width, c.rgbaPad));
    CallerPlane luma(c.height, c.width, strideFor(c.width, c.lumaPad));
    CallerPlane chroma(chromaRows, 2 * pairs, strideFor(2 * pairs, c.chromaPad));
    rgba.randomise(5);
    EXPECT_EQ(tovacommon_rgbaToNv21(rgba.data(), c.width, c.height, rgba.stride(), luma.data(),
                                    chroma.data(), luma.stride(), chroma.stride()),
              1);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        const uint8_t* p = rgba.row(y) + 4 * x;
        ASSERT_EQ(luma.row(y)[x], lumaFromRgb(p[0], p[1], p[2])) << "pixel " << x << "," << y;
      }
    }
    // An odd last row or column adds no chroma: 7 x 5 checks 2 rows of 3 pairs, and 1 x 1 checks
    // none.
    for (uint32_t r = 0; r < chromaRows; ++r) {
      for (uint32_t q = 0; q < pairs; ++q) {
        // A pair spans two RGBA pixels, 8 bytes: pair 2 of row 1 reads pixel (4, 2).
        const uint8_t* p = rgba.row(2 * r) + 8 * q;  // top-left pixel of the block
        const auto expected = chromaFromRgb(p[0], p[1], p[2]);
        ASSERT_EQ(chroma.row(r)[2 * q], expected[0]) << "pair " << q << " row " << r;
        ASSERT_EQ(chroma.row(r)[2 * q + 1], expected[1]) << "pair " << q << " row " << r;
      }
    }
    EXPECT_TRUE(luma.paddingIntact());
    EXPECT_TRUE(chroma.paddingIntact());
  }
}

}  // namespace
