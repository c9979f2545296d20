// Four NV21 objects on four threads, each letting the library choose its threads (0), beside a
// thread converting with an exported conversion, for a while: every frame gives the bytes of
// the calling thread alone, no call takes longer than a bound, and the run ends. The normal
// test run uses a short form; LUMIVEX_SOAK_LONG=1 (scripts/soak) runs for a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "lumivex.h"
#include "support/caller_frames.h"
#include "support/watchdog.h"

namespace orvan {
namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

bool longForm() {
  const char* value = std::getenv("LUMIVEX_SOAK_LONG");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

constexpr uint32_t kWidth = 640, kHeight = 480;  // above the size the pool is used from
constexpr uint32_t kSequence = 3;  // frames from init to release: the carried level restarts
constexpr uint32_t kCallers = 4;
// The bound on one call: a multiple of the longest call of the same frames through an object
// alone, measured first on the same machine (a loaded machine, emulation or a sanitizer slow
// both alike), and never below 2 s. A 640x480 frame takes well under a millisecond here, some
// tens under emulation or a sanitizer; a call that waited for other callers' turns would take
// many times a lone call.
constexpr int kLoneCallsPerBound = 50;
constexpr auto kShortestBound = std::chrono::seconds(2);

struct Outputs {
  std::vector<uint8_t> luma, chroma;
  bool operator==(const Outputs& o) const { return luma == o.luma && chroma == o.chroma; }
};

std::vector<Nv21Frame> inputs(uint32_t caller) {
  std::vector<Nv21Frame> frames;
  for (uint32_t f = 0; f < kSequence; ++f) {
    frames.emplace_back(kWidth, kHeight, 4);
    frames.back().randomise(1000 * caller + f);
  }
  return frames;
}

// One sequence through the object from init to release, with the thread count given after
// init (release forgets it).
std::vector<Outputs> runSequence(LumivexWrapper& wrapper, uint32_t threads,
                                 const std::vector<Nv21Frame>& in, Clock::duration* longest) {
  std::vector<Outputs> outputs;
  wrapper.init();
  wrapper.setThreadCount(threads);
  Nv21Frame out(kWidth, kHeight, 4);
  for (const Nv21Frame& frame : in) {
    const auto start = Clock::now();
    process(wrapper, frame, out);
    *longest = std::max(*longest, Clock::now() - start);
    outputs.push_back({out.luma.bytes(), out.chroma.bytes()});
  }
  wrapper.release();
  return outputs;
}

TEST(Nv21PoolSoakTest, FourSharedCallersBesideAConversionStayCorrectAndPrompt) {
  const auto duration = longForm() ? std::chrono::seconds(60) : std::chrono::seconds(2);
  Watchdog watchdog("four NV21 callers beside a conversion", std::chrono::seconds(600));

  std::vector<std::vector<Nv21Frame>> frames;
  std::vector<std::vector<Outputs>> expected;
  Clock::duration longestAlone{};
  for (uint32_t c = 0; c < kCallers; ++c) {
    frames.push_back(inputs(c));
    LumivexWrapper alone(kWidth, kHeight);
    expected.push_back(runSequence(alone, 1, frames.back(), &longestAlone));
  }
  const Clock::duration longestCall =
      std::max<Clock::duration>(kShortestBound, longestAlone * kLoneCallsPerBound);
  Nv21Frame source(kWidth, kHeight);
  source.randomise(7);
  CallerPlane rgbaExpected = rgbaFrame(kWidth, kHeight);
  tovacommon_nv21ToRgba(source.luma.data(), source.chroma.data(), kWidth, kHeight, 0, 0,
                        rgbaExpected.data(), 0);

  std::atomic<bool> stop{false};
  std::vector<uint32_t> sequences(kCallers, 0), wrong(kCallers + 1, 0);
  std::vector<Clock::duration> longest(kCallers + 1, Clock::duration{});
  std::vector<std::thread> threads;
  for (uint32_t c = 0; c < kCallers; ++c) {
    threads.emplace_back([&, c] {
      LumivexWrapper wrapper(kWidth, kHeight);
      while (!stop.load()) {
        if (!(runSequence(wrapper, 0, frames[c], &longest[c]) == expected[c])) ++wrong[c];
        ++sequences[c];
      }
    });
  }
  threads.emplace_back([&] {
    CallerPlane rgba = rgbaFrame(kWidth, kHeight);
    while (!stop.load()) {
      const auto start = Clock::now();
      tovacommon_nv21ToRgba(source.luma.data(), source.chroma.data(), kWidth, kHeight, 0, 0,
                            rgba.data(), 0);
      longest[kCallers] = std::max(longest[kCallers], Clock::now() - start);
      if (rgba.bytes() != rgbaExpected.bytes()) ++wrong[kCallers];
    }
  });
  std::this_thread::sleep_for(duration);
  stop = true;
  for (std::thread& thread : threads) thread.join();

  for (uint32_t t = 0; t <= kCallers; ++t) {
    SCOPED_TRACE(testing::Message() << (t < kCallers ? "NV21 caller " : "conversion thread ") << t);
    EXPECT_EQ(0u, wrong[t]) << "outputs differ from the calling thread's alone";
    EXPECT_LE(longest[t], longestCall)
        << "bound: " << std::chrono::duration<double>(longestCall).count() << " s";
    if (t < kCallers) {
      EXPECT_GT(sequences[t], 0u);
    }
  }
}

}  // namespace
}  // namespace orvan
