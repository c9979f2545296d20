// Front ends and exported conversions used from many threads at once give exactly the bytes of
// a run on one thread: the conversions take turns on the worker pool and the objects share
// nothing. Frames are small so that the test stays cheap under qemu and TSan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "lumivex.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 80, kHeight = 72;  // one engine-sized frame
constexpr uint32_t kFrontEnds = 8, kFrames = 2, kConversionRepeats = 4;

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng() >> 24);
  return bytes;
}

// Frame sequences through one fresh object; every output buffer of the run, concatenated.
Bytes runFrontEnd(const std::vector<Bytes>& frames) {
  orvan::LumivexAppApi api(kWidth, kHeight);
  api.init();
  const size_t frameBytes = 4 * kWidth * kHeight;
  Bytes all(frames.size() * frameBytes, 0);
  for (size_t f = 0; f < frames.size(); ++f) {
    uint32_t x, y, w, h;
    api.process(frames[f].data(), 0, all.data() + f * frameBytes, 0, x, y, w, h);
  }
  api.release();
  return all;
}

// RGBA -> NV21 -> RGBA through the exports.
Bytes runExports(const Bytes& rgba) {
  Bytes luma(kWidth * kHeight), chroma(kWidth * kHeight / 2), back(rgba.size());
  tovacommon_rgbaToNv21(rgba.data(), kWidth, kHeight, 0, luma.data(), chroma.data(), 0, 0);
  tovacommon_nv21ToRgba(luma.data(), chroma.data(), kWidth, kHeight, 0, 0, back.data(), 0);
  Bytes all(luma.size() + chroma.size() + back.size());
  std::copy(
      back.begin(), back.end(),
      std::copy(chroma.begin(), chroma.end(), std::copy(luma.begin(), luma.end(), all.begin())));
  return all;
}

TEST(ConcurrentUseTest, ThreadsGiveTheBytesOfOneThread) {
  std::vector<std::vector<Bytes>> frames(kFrontEnds);
  for (uint32_t i = 0; i < kFrontEnds; ++i)
    for (uint32_t f = 0; f < kFrames; ++f)
      frames[i].push_back(randomBytes(4 * kWidth * kHeight, 100 * i + f));
  const Bytes exportInput = randomBytes(4 * kWidth * kHeight, 7);

  std::vector<Bytes> expected(kFrontEnds);
  for (uint32_t i = 0; i < kFrontEnds; ++i) expected[i] = runFrontEnd(frames[i]);
  const Bytes expectedExports = runExports(exportInput);

  std::vector<Bytes> actual(kFrontEnds);
  std::vector<Bytes> actualExports(2 * kConversionRepeats);
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < kFrontEnds; ++i)
    threads.emplace_back([&, i] { actual[i] = runFrontEnd(frames[i]); });
  for (uint32_t t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t k = 0; k < kConversionRepeats; ++k)
        actualExports[t * kConversionRepeats + k] = runExports(exportInput);
    });
  }
  for (auto& thread : threads) thread.join();

  for (uint32_t i = 0; i < kFrontEnds; ++i) EXPECT_EQ(actual[i], expected[i]) << "front end " << i;
  for (const Bytes& run : actualExports) EXPECT_EQ(run, expectedExports);
}

}  // namespace
