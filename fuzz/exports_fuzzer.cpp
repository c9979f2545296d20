// The exported NV21 utilities through the public header, as a host calls them: random even and
// odd sizes, padded or packed (stride 0) planes that end exactly where their memory ends, and
// random pixels. Checks: inputs unchanged, padding between rows unchanged, every pixel by its
// formula (odd sizes: the last column and row reuse the last chroma pair and row, V = U = 128
// where the frame has no chroma), alpha 255, and a resize that stays inside the source's range.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>

#include "fuzz_support.h"
#include "lumivex.h"
#include "support/colour_reference.h"

namespace {

using namespace orvan::fuzzing;
using orvan::testing_support::chromaFromRgb;
using orvan::testing_support::lumaFromRgb;
using orvan::testing_support::rgbaFromNv21;

// Bounds the per-pixel checks to 600 * 600 pixels; the resize uses half of this for each side.
constexpr uint32_t kMaxSide = 600;

// One frame's size and the row layout of its planes. Index 0 is luma, 1 is chroma and 2 is RGBA in
// both arrays, and the plane helpers and copyOf rely on that order.
struct Shape {
  uint32_t width, height;
  uint32_t paddings[3];
  bool packed[3];
};

// Width and height are drawn separately and either may be 0. Padding is drawn even for a packed
// plane, so each shape takes the same sequence of draws.
Shape consumeShape(FuzzedDataProvider& input, uint32_t maxSide) {
  Shape shape;
  shape.width = input.ConsumeIntegralInRange<uint32_t>(0, maxSide);
  shape.height = input.ConsumeIntegralInRange<uint32_t>(0, maxSide);
  for (int i = 0; i < 3; ++i) {
    shape.paddings[i] = input.ConsumeIntegralInRange<uint32_t>(0, 67);
    shape.packed[i] = input.ConsumeBool();
  }
  return shape;
}

Plane lumaPlane(const Shape& s) { return Plane(s.height, s.width, s.paddings[0], s.packed[0]); }
// Both sides round down, unlike the row kernels' pair count: a 5x5 frame has 2 chroma rows of 4
// bytes, and a frame one pixel wide or high has no chroma bytes.
Plane chromaPlane(const Shape& s) {
  return Plane(s.height / 2, 2 * (s.width / 2), s.paddings[1], s.packed[1]);
}
Plane rgbaPlane(const Shape& s) { return Plane(s.height, 4 * s.width, s.paddings[2], s.packed[2]); }

// Compares pixel bytes only; padding is checked apart through paddingIntact. Both planes must have
// the same row count and row length, as those of a are used for both. Empty rows skip memcmp,
// which needs valid pointers even for a length of 0.
bool sameRows(const Plane& a, const Plane& b) {
  for (uint32_t y = 0; y < a.rows(); ++y)
    if (a.rowBytes() > 0 && std::memcmp(a.row(y), b.row(y), a.rowBytes()) != 0) return false;
  return true;
}

// Makes a snapshot with the same layout as the plane it copies; which must be that plane's index
// in Shape. Take it after the last write to the plane and before the call under test.
Plane copyOf(const Plane& plane, const Shape& s, int which) {
  Plane copy(plane.rows(), plane.rowBytes(), s.paddings[which], s.packed[which]);
  copy.copyRowsFrom(plane);
  return copy;
}

void fuzzNv21ToRgba(FuzzedDataProvider& input, Rng& rng, bool grey) {
  const Shape s = consumeShape(input, kMaxSide);
  Plane luma = lumaPlane(s), chroma = chromaPlane(s), rgba = rgbaPlane(s);
  luma.fillRows(rng);
  chroma.fillRows(rng);
  if (grey) {
    for (uint32_t y = 0; y < chroma.rows(); ++y) std::memset(chroma.row(y), 128, chroma.rowBytes());
  }
  const Plane lumaBefore = copyOf(luma, s, 0), chromaBefore = copyOf(chroma, s, 1);
  check(tovacommon_nv21ToRgba(luma.data(), chroma.data(), s.width, s.height, luma.strideParameter(),
                              chroma.strideParameter(), rgba.data(), rgba.strideParameter()) == 1,
        "nv21ToRgba returned other than 1");
  check(sameRows(luma, lumaBefore) && sameRows(chroma, chromaBefore) && luma.paddingIntact() &&
            chroma.paddingIntact(),
        "nv21ToRgba changed its input");
  check(rgba.paddingIntact(), "nv21ToRgba wrote into the padding of its output (%ux%u)", s.width,
        s.height);
  const uint32_t pairs = s.width / 2, chromaRows = s.height / 2;
  for (uint32_t y = 0; y < s.height; ++y) {
    for (uint32_t x = 0; x < s.width; ++x) {
      uint8_t v = 128, u = 128;
      // Besides choosing neutral chroma, this test keeps the unsigned pairs - 1 and chromaRows - 1
      // below from wrapping around at 0. For a 5x5 frame both counts are 2, so pixel (4, 4) has x
      // / 2 = 2 clamped to pair 1 and y / 2 = 2 clamped to row 1.
      if (pairs > 0 && chromaRows > 0) {
        const uint8_t* pair =
            chroma.row(std::min(y / 2, chromaRows - 1)) + 2 * std::min(x / 2, pairs - 1);
        v = pair[0];
        u = pair[1];
      }
      const auto expected = rgbaFromNv21(luma.row(y)[x], v, u);
      const uint8_t* got = rgba.row(y) + 4 * size_t{x};
      check(std::equal(expected.begin(), expected.end(), got),
            "nv21ToRgba %ux%u: pixel (%u, %u) is (%u, %u, %u, %u), not (%u, %u, %u, 255)", s.width,
            s.height, x, y, got[0], got[1], got[2], got[3], expected[0], expected[1], expected[2]);
    }
  }
}

void fuzzRgbaToNv21(FuzzedDataProvider& input, Rng& rng, bool grey) {
  const Shape s = consumeShape(input, kMaxSide);
  Plane luma = lumaPlane(s), chroma = chromaPlane(s), rgba = rgbaPlane(s);
  rgba.fillRows(rng);
  // Done before the snapshot, so that the input comparison sees the grey pixels. Alpha keeps its
  // random value.
  for (uint32_t y = 0; grey && y < s.height; ++y)
    for (uint32_t x = 0; x < s.width; ++x)
      rgba.row(y)[4 * x + 1] = rgba.row(y)[4 * x + 2] = rgba.row(y)[4 * x];
  const Plane rgbaBefore = copyOf(rgba, s, 2);
  check(tovacommon_rgbaToNv21(rgba.data(), s.width, s.height, rgba.strideParameter(), luma.data(),
                              chroma.data(), luma.strideParameter(), chroma.strideParameter()) == 1,
        "rgbaToNv21 returned other than 1");
  check(sameRows(rgba, rgbaBefore) && rgba.paddingIntact(), "rgbaToNv21 changed its input");
  check(luma.paddingIntact() && chroma.paddingIntact(),
        "rgbaToNv21 wrote into the padding of its output (%ux%u)", s.width, s.height);
  // Luma has one byte per pixel, so an odd last column and row are checked here although they add
  // no chroma below.
  for (uint32_t y = 0; y < s.height; ++y) {
    for (uint32_t x = 0; x < s.width; ++x) {
      const uint8_t* p = rgba.row(y) + 4 * size_t{x};
      check(luma.row(y)[x] == lumaFromRgb(p[0], p[1], p[2]),
            "rgbaToNv21 %ux%u: luma (%u, %u) is %u, not %u", s.width, s.height, x, y,
            luma.row(y)[x], lumaFromRgb(p[0], p[1], p[2]));
    }
  }
  // One pair per whole 2x2 block: in a 5x5 frame the pairs come from pixels (0, 0), (2, 0), (0, 2)
  // and (2, 2). Row 2 * r exists because the chroma rows are height / 2 rounded down.
  for (uint32_t r = 0; r < chroma.rows(); ++r) {
    for (uint32_t c = 0; c < s.width / 2; ++c) {
      // Eight bytes are two RGBA pixels, the step from one block to the next.
      const uint8_t* p = rgba.row(2 * r) + 8 * size_t{c};  // the block's top-left pixel
      const auto expected = chromaFromRgb(p[0], p[1], p[2]);
      const uint8_t* got = chroma.row(r) + 2 * size_t{c};
      check(got[0] == expected[0] && got[1] == expected[1],
            "rgbaToNv21 %ux%u: chroma pair (%u, %u) is (%u, %u), not (%u, %u)", s.width, s.height,
            c, r, got[0], got[1], expected[0], expected[1]);
      // A fixed expected value, independent of the reference formula used just above.
      check(!grey || (got[0] == 128 && got[1] == 128), "rgbaToNv21: grey gave chroma (%u, %u)",
            got[0], got[1]);
    }
  }
}

// Every destination byte of a resize lies between the smallest and largest source byte of its
// channel: area and bilinear interpolation both average.
void checkWithinRange(const Plane& src, const Plane& dst, uint32_t channels, const char* what) {
  // Channels are measured apart, so V bytes are held to the range of V and U bytes to that of U.
  // The source must have pixels: with none, low stays 255 and high 0, and every destination byte
  // would fail. An empty destination passes with nothing to compare.
  for (uint32_t c = 0; c < channels; ++c) {
    uint8_t low = 255, high = 0;
    for (uint32_t y = 0; y < src.rows(); ++y)
      for (uint32_t x = c; x < src.rowBytes(); x += channels) {
        low = std::min(low, src.row(y)[x]);
        high = std::max(high, src.row(y)[x]);
      }
    for (uint32_t y = 0; y < dst.rows(); ++y)
      for (uint32_t x = c; x < dst.rowBytes(); x += channels)
        check(dst.row(y)[x] >= low && dst.row(y)[x] <= high,
              "resizeNv21: %s byte %u at (%u, %u) outside the source's %u..%u", what, dst.row(y)[x],
              x, y, low, high);
  }
}

void fuzzResize(FuzzedDataProvider& input, Rng& rng) {
  // A source of no pixels has nothing to resize from: the image library rejects it.
  Shape src = consumeShape(input, kMaxSide / 2);
  src.width = std::max(src.width, 1u);
  src.height = std::max(src.height, 1u);
  // The destination is not raised to 1, so a resize to zero width or height is exercised and must
  // still return 1.
  const Shape dst = consumeShape(input, kMaxSide / 2);
  Plane srcLuma = lumaPlane(src), srcChroma = chromaPlane(src);
  Plane dstLuma = lumaPlane(dst), dstChroma = chromaPlane(dst);
  srcLuma.fillRows(rng);
  srcChroma.fillRows(rng);
  const Plane lumaBefore = copyOf(srcLuma, src, 0), chromaBefore = copyOf(srcChroma, src, 1);
  check(tovacommon_resizeNv21(srcLuma.data(), srcChroma.data(), src.width, src.height,
                              srcLuma.strideParameter(), srcChroma.strideParameter(),
                              dstLuma.data(), dstChroma.data(), dst.width, dst.height,
                              dstLuma.strideParameter(), dstChroma.strideParameter()) == 1,
        "resizeNv21 returned other than 1");
  check(sameRows(srcLuma, lumaBefore) && sameRows(srcChroma, chromaBefore),
        "resizeNv21 changed its source");
  check(dstLuma.paddingIntact() && dstChroma.paddingIntact(),
        "resizeNv21 %ux%u -> %ux%u wrote into the padding of its destination", src.width,
        src.height, dst.width, dst.height);
  checkWithinRange(srcLuma, dstLuma, 1, "luma");
  // A source one pixel wide or high has no chroma, hence no range to hold the destination's chroma
  // to.
  if (srcChroma.rows() > 0 && srcChroma.rowBytes() > 0)
    checkWithinRange(srcChroma, dstChroma, 2, "chroma");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // The operation, the grey flag and the seed come first for all three cases, though the resize
  // makes no use of grey; each case then draws its own shapes.
  const uint32_t operation = input.ConsumeIntegralInRange<uint32_t>(0, 2);
  const bool grey = input.ConsumeBool();
  // Pixels come from this seed rather than from the input's own bytes, so a short input can
  // describe a large frame and replays the same pixels.
  Rng rng(input.ConsumeIntegral<uint32_t>());
  switch (operation) {
    case 0:
      fuzzNv21ToRgba(input, rng, grey);
      break;
    case 1:
      fuzzRgbaToNv21(input, rng, grey);
      break;
    default:
      fuzzResize(input, rng);
      break;
  }
  return 0;
}
