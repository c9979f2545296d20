// A short stress of the worker pool as hosts use it: eight threads run the exported conversions
// and both front ends at mixed sizes while two more dispatch jobs of their own. Every result must
// equal a lone run, no call may wait longer than a generous bound (a caller starved by the
// others would), and a watchdog turns a hang into a failure.
#include <gtest/gtest.h>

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

constexpr uint32_t kCallers = 8, kDispatchers = 2, kTasksPerCaller = 10;
// Far above any call's time here, also under TSan and qemu; a starved caller exceeds it.
constexpr auto kLongestWait = std::chrono::seconds(2);

TEST(PoolStressTest, CallersAtMixedSizesGetTheBytesOfALoneRunAndNoneStarves) {
  // Below the pool's threshold, around it, and camera sizes; all even.
  const std::vector<ConversionCase> conversions = {
      ConversionCase({64, 48}, 1), ConversionCase({320, 240}, 2), ConversionCase({640, 480}, 3),
      ConversionCase({1280, 720}, 4)};
  const std::vector<FrontEndCase> frontEnds = {
      FrontEndCase({96, 72}, 5), FrontEndCase({320, 240}, 6), FrontEndCase({640, 480}, 7)};

  Watchdog watchdog("the pool stress", std::chrono::seconds(120));
  std::atomic<bool> callersDone{false};
  std::atomic<uint32_t> wrongResults{0}, wrongDispatches{0};
  std::mutex waitsMutex;
  std::vector<std::string> longWaits;

  std::vector<std::thread> threads;
  for (uint32_t d = 0; d < kDispatchers; ++d) {
    threads.emplace_back([&] {
      while (!callersDone.load()) {
        std::atomic<int> runs{0};
        workerPool().dispatch([&runs] { runs.fetch_add(1); });
        if (runs.load() != static_cast<int>(WorkerPool::kWorkerCount)) wrongDispatches.fetch_add(1);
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
        if (waited > kLongestWait) {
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
  EXPECT_EQ(wrongDispatches.load(), 0u) << "a dispatch did not run on all four workers";
  for (const std::string& what : longWaits) ADD_FAILURE() << what << " waited more than 2 s";
}

}  // namespace
}  // namespace orvan
