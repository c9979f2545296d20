// A frame gives the same bytes whatever number of threads its object may use: the calling
// thread alone (1), the caller and the pool (0), or a count between. Each count runs a
// sequence through a fresh object, so the smoothed brightness carried from frame to frame is
// compared too. The count 1 is the reference here; its own bytes are pinned by the recorded
// digests of the front-end tests, so this is a check that every count agrees with that path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/caller_frames.h"

namespace orvan {
namespace {

using testing_support::CallerFrame;
using testing_support::FrontEndKind;
using testing_support::kFrontEndKinds;

struct SizeCase {
  uint32_t width, height, frames;
};

// Around the size below which a frame stays on the caller (240 x 180 pixels processed), an odd
// frame whose processed region is just above it, and a 4K frame.
const SizeCase kSizes[] = {{240, 176, 3}, {240, 184, 3}, {253, 187, 3}, {3840, 2160, 2}};
const uint32_t kThreadCounts[] = {1, 2, 3, 4, 5, 0};

// Frame f: a gradient whose brightness moves from frame to frame, with hashed noise, so that
// blocks choose different tables and the carried level moves.
void fillFrame(CallerFrame& frame, uint32_t f) {
  for (auto& plane : frame.planes) {
    for (uint32_t y = 0; y < plane.rows(); ++y) {
      uint8_t* row = plane.row(y);
      for (uint32_t x = 0; x < plane.rowBytes(); ++x) {
        const uint32_t noise = ((x * 2654435761u) ^ (y * 40503u) ^ (f * 97u)) >> 28;
        row[x] = static_cast<uint8_t>(x / 5 + y / 3 + 70 * f + noise);
      }
    }
  }
}

// Every byte of every output of the sequence (in place for odd frames), padding included.
std::vector<uint8_t> runSequence(const FrontEndKind& kind, const SizeCase& size,
                                 const std::vector<CallerFrame>& inputs, uint32_t threads) {
  auto frontEnd = kind.make(size.width, size.height);
  frontEnd->setThreadCount(threads);
  frontEnd->init();
  std::vector<uint8_t> all;
  for (uint32_t f = 0; f < inputs.size(); ++f) {
    CallerFrame out = inputs[f];
    if (f % 2 == 1) {
      frontEnd->processInPlace(out);
    } else {
      frontEnd->process(inputs[f], out);
    }
    for (const auto& plane : out.planes)
      all.insert(all.end(), plane.bytes().begin(), plane.bytes().end());
  }
  frontEnd->release();
  return all;
}

class ThreadCountTest : public testing::TestWithParam<FrontEndKind> {};

TEST_P(ThreadCountTest, EveryCountGivesTheBytesOfTheCallingThreadAlone) {
  for (const SizeCase& size : kSizes) {
    std::vector<CallerFrame> inputs;
    for (uint32_t f = 0; f < size.frames; ++f) {
      inputs.push_back(GetParam().make(size.width, size.height)->frame(8));
      fillFrame(inputs.back(), f);
    }
    const std::vector<uint8_t> alone = runSequence(GetParam(), size, inputs, 1);
    for (const uint32_t threads : kThreadCounts) {
      if (threads == 1) continue;
      SCOPED_TRACE(testing::Message()
                   << size.width << "x" << size.height << ", " << threads << " threads");
      ASSERT_TRUE(alone == runSequence(GetParam(), size, inputs, threads));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, ThreadCountTest, testing::ValuesIn(kFrontEndKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvan
