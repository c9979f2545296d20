// Consistency checks between code paths and architectures, not proof of correctness: the bytes
// of the RGBA front end, both colour conversions and the resize on fixed synthetic frames are
// reduced to digests recorded once on the x86-64 scalar build (-DORVAN_SIMD=OFF). Every build
// (vector bodies on x86-64, ARMv7 NEON, AArch64) must reproduce them. The resize is OpenCV's
// own: its area interpolation at fractional ratios gives other bytes on AArch64 (OpenCV's
// AArch64 build fuses its float steps), so only integer ratios and bilinear resizes are
// checked here. When an output changes on purpose, record the new value from the scalar build.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "lumivex.h"
#include "nv21_frames.h"

namespace {

using nv21_test::Bytes;
using nv21_test::Digest;
using nv21_test::Nv21Frame;

std::string hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
  return text;
}

// RGBA made from a synthetic NV21 frame by the library's own conversion.
Bytes rgbaOf(const Nv21Frame& frame) {
  Bytes rgba(size_t{frame.width} * frame.height * 4);
  tovacommon_nv21ToRgba(frame.luma.data(), frame.chroma.data(), frame.width, frame.height,
                        frame.lumaStride, frame.chromaStride, rgba.data(), 0);
  return rgba;
}

TEST(ExportsConsistencyTest, ConversionsMatchTheRecordedDigest) {
  Digest digest;
  for (const auto& size : {std::pair<uint32_t, uint32_t>{72, 72}, {330, 250}, {642, 482}}) {
    Nv21Frame frame(size.first, size.second, 6, 0x5A);
    nv21_test::fillSynthetic(frame, size.first);
    const Bytes rgba = rgbaOf(frame);
    digest.add(rgba.data(), rgba.size());
    Nv21Frame back(size.first, size.second, 6, 0xC3);
    tovacommon_rgbaToNv21(rgba.data(), size.first, size.second, 0, back.luma.data(),
                          back.chroma.data(), back.lumaStride, back.chromaStride);
    digest.add(back.luma.data(), back.luma.size());
    digest.add(back.chroma.data(), back.chroma.size());
  }
  EXPECT_EQ(hex(digest.value()), "0x6519fcd232898a05");  // recorded on host-scalar
}

TEST(ExportsConsistencyTest, RgbaFrontEndMatchesTheRecordedDigest) {
  Digest digest;
  for (const auto& size : {std::pair<uint32_t, uint32_t>{72, 72}, {330, 250}, {640, 480}}) {
    orvan::LumivexAppApi api(size.first, size.second);
    api.init();
    for (uint32_t frame = 0; frame < 3; ++frame) {
      Nv21Frame source(size.first, size.second, 0, 0);
      nv21_test::fillSynthetic(source, frame);
      const Bytes input = rgbaOf(source);
      Bytes output(input.size(), 0xC3);
      uint32_t x, y, w, h;
      api.process(input.data(), 0, output.data(), 0, x, y, w, h);
      digest.add(output.data(), output.size());
    }
    api.release();
  }
  EXPECT_EQ(hex(digest.value()), "0xa9843dffea284341");  // recorded on host-scalar
}

TEST(ExportsConsistencyTest, IntegerRatioAndBilinearResizesMatchTheRecordedDigest) {
  struct Resize {
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
  };
  const Resize resizes[] = {
      {640, 480, 320, 240},  // area, 2:1
      {640, 480, 160, 120},  // area, 4:1
      {640, 480, 640, 240},  // area, 1:1 across, 2:1 down
      {320, 240, 640, 480},  // bilinear, 1:2
      {200, 136, 333, 250},  // bilinear at a fractional ratio
      {330, 250, 800, 120},  // bilinear: the widths alone choose
  };
  Digest digest;
  for (const Resize& r : resizes) {
    Nv21Frame source(r.srcWidth, r.srcHeight, 4, 0x5A);
    nv21_test::fillSynthetic(source, r.dstWidth);
    Nv21Frame destination(r.dstWidth, r.dstHeight, 8, 0xC3);
    tovacommon_resizeNv21(source.luma.data(), source.chroma.data(), r.srcWidth, r.srcHeight,
                          source.lumaStride, source.chromaStride, destination.luma.data(),
                          destination.chroma.data(), r.dstWidth, r.dstHeight,
                          destination.lumaStride, destination.chromaStride);
    digest.add(destination.luma.data(), destination.luma.size());
    digest.add(destination.chroma.data(), destination.chroma.size());
  }
  EXPECT_EQ(hex(digest.value()), "0x59f66bde609456c7");  // recorded on host-scalar
}

}  // namespace
