// A consistency check between code paths and architectures, not proof of correctness: the
// enhanced bytes of a fixed set of synthetic frames are reduced to one digest, recorded once on
// the x86-64 scalar build (-DORVAN_SIMD=OFF). Every build (vector bodies on x86-64, ARMv7 NEON,
// AArch64) must produce the same bytes and therefore the same digest. When the output changes
// on purpose, record the new value from the scalar build and say why in the commit.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "lumivex.h"
#include "nv21_frames.h"

namespace {

constexpr uint64_t kRecordedDigest = 0x3f00f148e357e014ull;  // recorded on host-scalar
constexpr int kFramesPerSize = 4;

struct Size {
  uint32_t width, height, padding;
};

// The smallest supported size, one whose levels have odd sides, a camera preview size with
// padded rows, and one whose processed region leaves a border.
const Size kSizes[] = {{72, 72, 0}, {200, 136, 0}, {640, 480, 32}, {330, 250, 6}};

TEST(Nv21ConsistencyTest, EnhancedFramesMatchTheRecordedDigest) {
  nv21_test::Digest digest;
  for (const Size& size : kSizes) {
    orvan::LumivexWrapper wrapper(size.width, size.height);
    wrapper.init();
    for (uint32_t frame = 0; frame < kFramesPerSize; ++frame) {
      nv21_test::Nv21Frame in(size.width, size.height, size.padding, 0x5A);
      nv21_test::fillSynthetic(in, frame);
      nv21_test::Nv21Frame out(size.width, size.height, size.padding, 0xC3);
      uint32_t x, y, w, h;
      wrapper.process(in.luma.data(), in.chroma.data(), in.lumaStride, in.chromaStride,
                      out.luma.data(), out.chroma.data(), out.lumaStride, out.chromaStride, x, y, w,
                      h);
      // Whole planes, padding included: bytes outside the region count too.
      digest.add(out.luma.data(), out.luma.size());
      digest.add(out.chroma.data(), out.chroma.size());
    }
    wrapper.release();
  }
  char text[32];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, digest.value());
  EXPECT_EQ(kRecordedDigest, digest.value()) << "digest of this build: " << text;
}

}  // namespace
