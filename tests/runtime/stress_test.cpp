// A short stress of the worker pool as hosts use it: eight threads run the exported conversions
// and both front ends at mixed sizes while two more share jobs of their own with the pool.
// Every result must equal a lone run, no call may wait longer than a bound scaled to this
// machine's speed at the time (a caller starved by the others would), and a watchdog turns a
// hang into a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/worker_pool.h"
#include "support/pool_cases.h"
#include "support/watchdog.h"

namespace orvan {
namespace {

using testing_support::ConversionCase;
using testing_support::FrontEndCase;
using testing_support::Watchdog;

constexpr uint32_t kCallers = 8, kSharers = 2, kTasksPerCaller = 10;
// The bound on one call: a multiple of the time one thread takes for every case in turn,
// measured before the stress on the same machine (a loaded machine or a sanitizer slows both
// alike), and never below 2 s. Eight callers at once slow each call a few times over; a caller
// that queued behind the others' calls would wait for dozens of them.
constexpr double kWaitPerLoneRound = 4.0;
constexpr auto kShortestBound = std::chrono::seconds(2);

TEST(PoolStressTest, CallersAtMixedSizesGetTheBytesOfALoneRunAndNoneStarves) {
  // Below the pool's threshold, around it, and camera sizes; all even.
  const std::vector<ConversionCase> conversions = {
      ConversionCase({64, 48}, 1), ConversionCase({320, 240}, 2), ConversionCase({640, 480}, 3),
      ConversionCase({1280, 720}, 4)};
  const std::vector<FrontEndCase> frontEnds = {
      FrontEndCase({96, 72}, 5), FrontEndCase({320, 240}, 6), FrontEndCase({640, 480}, 7)};

  Watchdog watchdog("the pool stress", std::chrono::seconds(120));
  const auto loneStart = std::chrono::steady_clock::now();
  for (const ConversionCase& conversion : conversions) ASSERT_TRUE(conversion.run());
  for (const FrontEndCase& frontEnd : frontEnds) ASSERT_EQ(frontEnd.run(), frontEnd.expected);
  const auto loneRound = std::chrono::steady_clock::now() - loneStart;
  const auto longestWait = std::max<std::chrono::steady_clock::duration>(
      kShortestBound, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          loneRound * kWaitPerLoneRound));

  std::atomic<bool> callersDone{false};
  std::atomic<uint32_t> wrongResults{0}, wrongShares{0};
  std::mutex waitsMutex;
  std::vector<std::string> longWaits;

  std::vector<std::thread> threads;
  for (uint32_t d = 0; d < kSharers; ++d) {
    threads.emplace_back([&] {
      // A job of 64 items that any thread's call finishes: each item must run exactly once,
      // shared or not.
      constexpr uint32_t kItems = 64;
      while (!callersDone.load()) {
        std::atomic<uint32_t> next{0};
        std::vector<std::atomic<uint32_t>> runs(kItems);
        const auto job = [&] {
          for (uint32_t k; (k = next.fetch_add(1)) < kItems;) runs[k].fetch_add(1);
        };
        if (!workerPool().share(job)) job();
        for (const std::atomic<uint32_t>& count : runs) {
          if (count.load() != 1) wrongShares.fetch_add(1);
        }
      }
    });
  }
  std::vector<std::thread> callers;
  for (uint32_t c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (uint32_t t = 0; t < kTasksPerCaller; ++t) {
        const uint32_t pick = (c * 7 + t * 3) % (conversions.size() + frontEnds.size());
        const auto start = std::chrono::steady_clock::now();
        bool right;
        std::string what;
        if (pick < conversions.size()) {
          right = conversions[pick].run();
          what = "conversions at " + std::to_string(conversions[pick].size.width);
        } else {
          const FrontEndCase& frontEnd = frontEnds[pick - conversions.size()];
          right = frontEnd.run() == frontEnd.expected;
          what = "front ends at " + std::to_string(frontEnd.size.width);
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!right) wrongResults.fetch_add(1);
        if (waited > longestWait) {
          std::lock_guard<std::mutex> lock(waitsMutex);
          longWaits.push_back(what);
        }
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  callersDone = true;
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(wrongResults.load(), 0u) << "a result differed from a lone run";
  EXPECT_EQ(wrongShares.load(), 0u) << "a shared job's item ran other than once";
  const double boundSeconds = std::chrono::duration<double>(longestWait).count();
  for (const std::string& what : longWaits) {
    ADD_FAILURE() << what << " waited more than " << boundSeconds << " s";
  }
}

}  // namespace
}  // namespace orvan
