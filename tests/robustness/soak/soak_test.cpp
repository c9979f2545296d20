// Long-running use as a host sees it, through the shared library: many init/process/release
// cycles at changing sizes with no growth in memory, eight threads with their own front ends
// and the exported conversions that finish and give the bytes of a single-threaded run, and
// exits while such threads run that end the process cleanly.
// The normal test run uses a short form; LUMIVEX_SOAK_LONG=1 (scripts/soak) runs the long one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumivex.h"
#include "support/caller_frames.h"
#include "support/child_process.h"

// GCC names the sanitizers by macros, clang by __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVEX_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define LUMIVEX_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMIVEX_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define LUMIVEX_THREAD_SANITIZER 1
#endif
#if LUMIVEX_ADDRESS_SANITIZER || LUMIVEX_THREAD_SANITIZER
#define LUMIVEX_SANITIZED 1
#endif
#if LUMIVEX_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#define LUMIVEX_LEAK_SANITIZER 1
#endif

namespace orvan {
namespace {

using namespace testing_support;

bool longForm() {
  const char* value = std::getenv("LUMIVEX_SOAK_LONG");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

size_t residentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

struct Size {
  uint32_t width, height;
};
// No engine, the smallest engine, odd sides, a wide and a tall frame, and a larger one.
constexpr Size kCycleSizes[] = {{0, 0},    {71, 80},  {72, 72},  {97, 161},
                                {161, 97}, {400, 72}, {72, 300}, {240, 176}};

// Frames for every size, made once so the cycles allocate nothing of their own.
struct CycleFrames {
  CycleFrames() {
    for (Size s : kCycleSizes) {
      nv21In.emplace_back(s.width, s.height);
      nv21Out.emplace_back(s.width, s.height);
      nv21In.back().luma.randomise(s.width);
      nv21In.back().chroma.randomise(s.height);
      rgbaIn.push_back(rgbaFrame(s.width, s.height));
      rgbaOut.push_back(rgbaFrame(s.width, s.height));
      rgbaIn.back().randomise(s.width + s.height);
    }
  }
  std::vector<Nv21Frame> nv21In, nv21Out;
  std::vector<CallerPlane> rgbaIn, rgbaOut;
};

// One pass over every size: each front end is built, runs two frames (the second in place for
// NV21), is initialised a second time on some passes, and is released twice; the exported
// conversion runs beside it.
void cyclePass(CycleFrames& frames, uint32_t pass) {
  for (size_t i = 0; i < std::size(kCycleSizes); ++i) {
    const Size s = kCycleSizes[i];
    LumivexWrapper wrapper(s.width, s.height);
    wrapper.init();
    if (pass % 3 == 0) wrapper.init();
    process(wrapper, frames.nv21In[i], frames.nv21Out[i]);
    processInPlace(wrapper, frames.nv21Out[i]);
    wrapper.release();
    wrapper.release();

    LumivexAppApi api(s.width, s.height);
    api.init();
    if (pass % 3 == 1) api.init();
    process(api, frames.rgbaIn[i], frames.rgbaOut[i]);
    process(api, frames.rgbaOut[i], frames.rgbaOut[i]);
    api.release();
    api.release();

    tovacommon_nv21ToRgba(frames.nv21Out[i].luma.data(), frames.nv21Out[i].chroma.data(), s.width,
                          s.height, 0, 0, frames.rgbaOut[i].data(), 0);
  }
}

TEST(SoakTest, CyclesAtChangingSizesKeepResidentSizeFlat) {
#if LUMIVEX_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory and quarantine make resident size meaningless; "
                  "CyclesAtChangingSizesLeakNothing checks this build with LeakSanitizer";
#endif
  const uint32_t warmUp = 4, passes = longForm() ? 600 : 30;
  CycleFrames frames;
  for (uint32_t pass = 0; pass < warmUp; ++pass) cyclePass(frames, pass);
  const size_t start = residentBytes();
  ASSERT_GT(start, 0u) << "no /proc/self/statm";
  size_t peak = start;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    cyclePass(frames, pass);
    peak = std::max(peak, residentBytes());
  }
  // One engine left behind per cycle (its tone tables alone are 16 KiB, and a pass has 12
  // cycles with an engine) passes this within 16 of the 30 passes; small leaks are
  // LeakSanitizer's to find.
  constexpr size_t kAllowedGrowth = 3u << 20;
  EXPECT_LE(peak - start, kAllowedGrowth)
      << "resident size grew from " << start << " to " << peak << " bytes over " << passes
      << " passes of " << 2 * std::size(kCycleSizes) << " init/process/release cycles";
}

TEST(SoakTest, CyclesAtChangingSizesLeakNothing) {
#if !LUMIVEX_LEAK_SANITIZER
  GTEST_SKIP() << "no LeakSanitizer in this build; CyclesAtChangingSizesKeepResidentSizeFlat "
                  "checks memory here";
#else
  CycleFrames frames;
  const uint32_t passes = longForm() ? 200 : 3;
  for (uint32_t pass = 0; pass < passes; ++pass) cyclePass(frames, pass);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (see above)";
#endif
}

// 64-bit FNV-1a over everything a workload wrote.
struct Digest {
  uint64_t value = 1469598103934665603ull;
  void add(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) value = (value ^ b) * 1099511628211ull;
  }
};

// One thread's work: its own front end (NV21 or RGBA by index) over a run of frames, each
// result also converted with an exported conversion, everything digested.
uint64_t runWorkload(uint32_t index, uint32_t frames) {
  constexpr Size kSizes[] = {{96, 80}, {161, 97},  {72, 72},  {200, 120},
                             {80, 96}, {128, 128}, {97, 161}, {120, 88}};
  const Size s = kSizes[index % std::size(kSizes)];
  Digest digest;
  Nv21Frame nv21In(s.width, s.height, 3), nv21Out(s.width, s.height, 3);
  CallerPlane rgbaIn = rgbaFrame(s.width, s.height, 8), rgbaOut = rgbaFrame(s.width, s.height, 8);
  LumivexWrapper wrapper(s.width, s.height);
  LumivexAppApi api(s.width, s.height);
  const bool nv21 = index % 2 == 0;
  if (nv21) {
    wrapper.init();
  } else {
    api.init();
  }
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const uint32_t seed = index * 7919 + frame;
    if (nv21) {
      nv21In.luma.randomise(seed);
      nv21In.chroma.randomise(seed + 1);
      process(wrapper, nv21In, nv21Out);
      tovacommon_nv21ToRgba(nv21Out.luma.data(), nv21Out.chroma.data(), s.width, s.height,
                            nv21Out.luma.stride(), nv21Out.chroma.stride(), rgbaOut.data(),
                            rgbaOut.stride());
    } else {
      rgbaIn.randomise(seed);
      process(api, rgbaIn, rgbaOut);
      tovacommon_rgbaToNv21(rgbaOut.data(), s.width, s.height, rgbaOut.stride(),
                            nv21Out.luma.data(), nv21Out.chroma.data(), nv21Out.luma.stride(),
                            nv21Out.chroma.stride());
    }
    digest.add(nv21Out.luma.bytes());
    digest.add(nv21Out.chroma.bytes());
    digest.add(rgbaOut.bytes());
  }
  wrapper.release();
  api.release();
  return digest.value;
}

TEST(SoakTest, EightThreadsFinishAndMatchOneThread) {
  constexpr uint32_t kThreads = 8;
  const uint32_t frames = longForm() ? 400 : 5;
  std::vector<uint64_t> alone(kThreads), together(kThreads);
  for (uint32_t i = 0; i < kThreads; ++i) alone[i] = runWorkload(i, frames);

  std::mutex mutex;
  std::condition_variable finished;
  uint32_t done = 0;
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      together[i] = runWorkload(i, frames);
      std::lock_guard<std::mutex> lock(mutex);
      ++done;
      finished.notify_one();
    });
  }
  {
    // A hang would otherwise only show as the test's timeout; this names it.
    const auto limit = std::chrono::seconds(longForm() ? 3600 : 300);
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, limit, [&] { return done == kThreads; })) {
      std::fprintf(stderr, "deadlock: %u of %u threads finished\n", done, kThreads);
      std::abort();
    }
  }
  for (auto& thread : threads) thread.join();
  for (uint32_t i = 0; i < kThreads; ++i)
    EXPECT_EQ(together[i], alone[i]) << "thread " << i << " differs from its single-threaded run";
}

// A host that calls exit() while four threads run front ends and two convert (the lifetime
// test's helper): every run ends with exit's status and prints nothing. The long form makes
// thousands of runs, four at a time.
TEST(SoakTest, ExitWhileOtherThreadsRunEndsCleanlyEveryTime) {
  const bool emulated = !std::string(LUMIVEX_TEST_EMULATOR).empty();
  const int runs = longForm() ? 4000 : (emulated ? 8 : 40);
  const RepeatedRuns tally = runRepeatedly(LUMIVEX_EXIT_HELPER, runs, 4, LUMIVEX_TEST_EMULATOR);
  std::printf("exit while running: %d runs, %zu failed\n", tally.runs, tally.failures.size());
  EXPECT_TRUE(tally.failures.empty()) << tally.failures.size() << " of " << tally.runs
                                      << " runs failed; the first: " << tally.failures.front();
}

}  // namespace
}  // namespace orvan
