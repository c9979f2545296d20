// The row passes of lumivex.enhance: each vector body, finished by the scalar code from where
// it stops, gives the scalar bytes for every width from 0 to three steps and one, every
// channel count and order, and writes nothing outside its row. The scalar references have
// their own known answers.
#include "photo_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace lumivex_python {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kStep = 16;  // pixels of one vector step
constexpr uint8_t kGuard = 0xC3;
constexpr uint32_t kGuardBytes = 32;

Bytes randomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// A row with guard bytes on both sides.
struct GuardedRow {
  explicit GuardedRow(size_t count) : bytes(count + 2 * kGuardBytes, kGuard), count(count) {}
  uint8_t* data() { return bytes.data() + kGuardBytes; }
  Bytes row() const { return Bytes(bytes.begin() + kGuardBytes, bytes.end() - kGuardBytes); }
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (bytes[i] != kGuard || bytes[bytes.size() - 1 - i] != kGuard) return false;
    }
    return true;
  }
  Bytes bytes;
  size_t count;
};

TEST(PhotoPixelsTest, ScalarRowsKnownAnswers) {
  const Bytes bgr = {10, 20, 30, 40, 50, 60};
  Bytes rgba(8);
  packRowScalar(bgr.data(), 2, 3, true, rgba.data());
  EXPECT_EQ(rgba, (Bytes{30, 20, 10, 255, 60, 50, 40, 255}));
  const Bytes frame = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes in = {0, 0, 0, 99, 0, 0, 0, 77};
  Bytes out(8);
  unpackRowScalar(in.data(), frame.data(), 2, 4, true, out.data());
  EXPECT_EQ(out, (Bytes{3, 2, 1, 99, 7, 6, 5, 77}));
}

#if defined(__x86_64__)
TEST(PhotoPixelsTest, VectorRowsMatchScalarForEveryWidth) {
  if (!haveSsse3()) GTEST_SKIP() << "no SSSE3 here";
  for (uint32_t channels : {3u, 4u}) {
    for (bool bgr : {false, true}) {
      for (uint32_t width = 0; width <= 3 * kStep + 1; ++width) {
        SCOPED_TRACE(testing::Message()
                     << channels << " channels, bgr " << bgr << ", width " << width);
        const Bytes in = randomBytes(size_t{width} * channels, width * 7 + channels);
        const Bytes frame = randomBytes(size_t{width} * 4, width * 11 + channels);
        GuardedRow packedExpected(4 * width), packed(4 * width);
        packRowScalar(in.data(), width, channels, bgr, packedExpected.data());
        packRowScalar(in.data(), width, channels, bgr, packed.data(),
                      packRowSsse3(in.data(), width, channels, bgr, packed.data()));
        ASSERT_EQ(packed.row(), packedExpected.row());
        ASSERT_TRUE(packed.guardsIntact()) << "pack wrote outside the row";

        GuardedRow unpackedExpected(in.size()), unpacked(in.size());
        unpackRowScalar(in.data(), frame.data(), width, channels, bgr, unpackedExpected.data());
        unpackRowScalar(
            in.data(), frame.data(), width, channels, bgr, unpacked.data(),
            unpackRowSsse3(in.data(), frame.data(), width, channels, bgr, unpacked.data()));
        ASSERT_EQ(unpacked.row(), unpackedExpected.row());
        ASSERT_TRUE(unpacked.guardsIntact()) << "unpack wrote outside the row";
      }
    }
  }
}

#endif

}  // namespace
}  // namespace lumivex_python
