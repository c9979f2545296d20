// The library never hangs or breaks a process: a host that exits while other threads run front
// ends and conversions ends with its exit status and prints nothing, front ends on several
// threads start no threads, unloading the library returns and leaves it mapped, and a forked child
// converts although the workers stayed in the parent. Every other process runs under a watchdog
// that kills it and fails the test when it hangs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/worker_pool.h"
#include "support/child_process.h"
#include "support/pool_cases.h"

namespace orvan {
namespace {

using testing_support::ConversionCase;
using testing_support::FrontEndCase;

constexpr auto kProcessLimit = std::chrono::seconds(60);

// Under an emulator a process takes a hundred times as long to start and run, and under
// ThreadSanitizer some twenty times; there the test makes fewer runs (scripts/soak makes
// thousands, under ThreadSanitizer too).
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
int nativeOr(int native, int slowed) {
  return kThreadSanitizer || !std::string(LUMIVEX_TEST_EMULATOR).empty() ? slowed : native;
}

int runProgram(std::vector<std::string> args) {
  return testing_support::runProgram(std::move(args), LUMIVEX_TEST_EMULATOR, kProcessLimit).status;
}

std::string describe(int status) {
  testing_support::ChildResult result;
  result.status = status;
  return result.describe();
}

// Each run exits at a different point of the other threads' calls: front ends of both kinds
// and conversions shared with the pool or made on the caller. A run passes when it ends with
// exit's status and prints nothing. scripts/soak runs the same helper thousands of times.
//
// Under qemu-user (aarch64), on a loaded or two-core machine, one run of the earliest exit
// points has twice been killed by the watchdog while the other 99 ended at once; natively, and
// in 1,500 further emulated runs, none has. Until that is understood, a failed emulated series
// is made once more, and the test fails when that one fails too (both are reported).
TEST(ProcessLifetimeTest, ExitWhileOtherThreadsRunFrontEndsAndConversionsEndsTheProcess) {
  const auto tally = testing_support::runRepeatedly(LUMIVEX_EXIT_HELPER, nativeOr(300, 100), 4,
                                                    LUMIVEX_TEST_EMULATOR);
  if (!tally.failures.empty() && !std::string(LUMIVEX_TEST_EMULATOR).empty()) {
    const auto again = testing_support::runRepeatedly(LUMIVEX_EXIT_HELPER, 100, 4,
                                                      LUMIVEX_TEST_EMULATOR);
    std::cout << "emulated series failed (" << tally.failures.front() << "), made once more\n";
    EXPECT_TRUE(again.failures.empty())
        << again.failures.size() << " of " << again.runs << " runs failed again; the first: "
        << again.failures.front() << " (before: " << tally.failures.front() << ")";
    return;
  }
  EXPECT_TRUE(tally.failures.empty()) << tally.failures.size() << " of " << tally.runs
                                      << " runs failed; the first: " << tally.failures.front();
}

// OpenCV starts a pool of its own the first time a parallel loop runs on more than one thread,
// and keeps it. Front ends on four threads at once must not start it, nor any other thread.
TEST(ProcessLifetimeTest, FrontEndsOnSeveralThreadsStartNoThreads) {
  const testing_support::ChildResult result =
      testing_support::runProgram({LUMIVEX_THREADS_HELPER}, LUMIVEX_TEST_EMULATOR, kProcessLimit);
  EXPECT_TRUE(result.exitedWith(0)) << result.describe() << ": " << result.output;
}

TEST(ProcessLifetimeTest, UnloadingTheLibraryReturnsAndKeepsItMapped) {
  const int status = runProgram({LUMIVEX_UNLOAD_HELPER, LUMIVEX_LIBRARY});
  ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

TEST(ProcessLifetimeTest, ForkedChildConvertsWhileTheParentsPoolIsBusy) {
#if defined(__SANITIZE_ADDRESS__)
  // This compiler's AddressSanitizer does not take its allocator's locks around fork: a child
  // forked while another thread is inside malloc or free waits for that lock for ever at its
  // first allocation, whatever the library does (seen: the child stuck in the runtime's
  // SizeClassAllocator64 lock). The C library's own malloc resets its locks in the child.
  GTEST_SKIP() << "AddressSanitizer's allocator keeps a lock held at fork in the child";
#endif
  const ConversionCase conversion({640, 480}, 11);
  const FrontEndCase frontEnd({320, 240}, 12);
  // Keeps the parent's pool busy, so that a fork can copy its locks in a held state.
  const ConversionCase background({1280, 720}, 13);
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop.load()) background.run();
  });
  for (int child = 0; child < 6; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const bool right = conversion.run() && frontEnd.run() == frontEnd.expected;
      // _exit: in the child the busy thread's buffers have no owner, and a leak checker would
      // report them. Exit handlers in a forked child are the pool test's subject.
      _exit(right ? 0 : 1);
    }
    const int status = testing_support::waitWithWatchdog(pid, kProcessLimit);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child " << child << ": " << describe(status)
        << (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 1 ? " (wrong bytes)" : "");
  }
  stop = true;
  busy.join();
  EXPECT_TRUE(conversion.run()) << "the parent's pool after the forks";
}

}  // namespace
}  // namespace orvan
