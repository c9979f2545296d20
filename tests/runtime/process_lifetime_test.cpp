// The pool never hangs a process: a host that exits while other threads convert ends with its
// exit status, unloading the library returns, and a forked child converts although the workers
// stayed in the parent. Every other process runs under a watchdog that kills it and fails the
// test when it hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/worker_pool.h"
#include "support/pool_cases.h"

extern char** environ;

namespace orvan {
namespace {

using testing_support::ConversionCase;
using testing_support::FrontEndCase;

constexpr auto kProcessLimit = std::chrono::seconds(60);

// Waits for pid; a process still running after kProcessLimit is killed and reported as hung.
// Returns the wait status, or -1 for a hang.
int waitWithWatchdog(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kProcessLimit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return -2;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    // Polling a child's exit: the only way to bound a wait for another process.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string describe(int status) {
  if (status == -1) return "hung (killed by the watchdog)";
  if (status == -2) return "could not be waited for";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Starts program (through the emulator of a cross build) with args; the wait status.
int runProgram(std::vector<std::string> args) {
  const std::string emulator = LUMIVEX_TEST_EMULATOR;
  if (!emulator.empty()) args.insert(args.begin(), emulator);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -2;
  return waitWithWatchdog(pid);
}

TEST(ProcessLifetimeTest, ExitWhileOtherThreadsConvertEndsTheProcess) {
  // Each run exits at a different point of the other threads' calls.
  for (int run = 0; run < 12; ++run) {
    const int status = runProgram({LUMIVEX_EXIT_HELPER});
    ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "run " << run << ": " << describe(status);
  }
}

TEST(ProcessLifetimeTest, UnloadingTheLibraryStopsThePoolAndReturns) {
  const int status = runProgram({LUMIVEX_UNLOAD_HELPER, LUMIVEX_LIBRARY});
  ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

TEST(ProcessLifetimeTest, ForkedChildConvertsWhileTheParentsPoolIsBusy) {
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
    const int status = waitWithWatchdog(pid);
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
