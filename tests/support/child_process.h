// Runs a helper program as a process of its own, through the emulator of a cross build, under
// a watchdog that kills it when it hangs, and collects what it printed. For the tests of how
// the library behaves at exit, at unload and in whole processes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvan {
namespace testing_support {

struct ChildResult {
  int status = -2;     // the wait status; -1: hung (killed by the watchdog); -2: not started
  std::string output;  // standard output and standard error together

  bool exitedWith(int code) const {
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
  }
  std::string describe() const {
    if (status == -1) return "hung (killed by the watchdog)";
    if (status == -2) return "could not be started or waited for";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
};

// Waits for pid; a process still running after limit is killed and reported as hung.
inline int waitWithWatchdog(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Starts args[0] with args (prefixed by the emulator, when there is one); its output goes to a
// temporary file that is read back once it has ended.
inline ChildResult runProgram(std::vector<std::string> args, const std::string& emulator,
                              std::chrono::seconds limit = std::chrono::seconds(60)) {
  ChildResult result;
  if (!emulator.empty()) args.insert(args.begin(), emulator);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  char path[] = "/tmp/lumivex-child-XXXXXX";
  const int output = mkostemp(path, O_CLOEXEC);  // children started beside it do not inherit it
  if (output < 0) return result;
  unlink(path);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (started) result.status = waitWithWatchdog(pid, limit);
  char buffer[4096];
  ssize_t n = 0;
  lseek(output, 0, SEEK_SET);
  while ((n = read(output, buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
  close(output);
  return result;
}

// Runs program `runs` times, `parallel` at a time, each with its run number as its argument. A
// run fails unless it exits with status 0 having printed nothing; each failure is described.
struct RepeatedRuns {
  int runs = 0;
  std::vector<std::string> failures;
};
inline RepeatedRuns runRepeatedly(const std::string& program, int runs, int parallel,
                                  const std::string& emulator) {
  RepeatedRuns tally;
  tally.runs = runs;
  std::vector<std::thread> starters;
  std::vector<ChildResult> results(static_cast<size_t>(runs));
  for (int first = 0; first < parallel; ++first) {
    starters.emplace_back([&, first] {
      for (int run = first; run < runs; run += parallel) {
        results[static_cast<size_t>(run)] = runProgram({program, std::to_string(run)}, emulator);
      }
    });
  }
  for (std::thread& starter : starters) starter.join();
  for (int run = 0; run < runs; ++run) {
    const ChildResult& result = results[static_cast<size_t>(run)];
    if (!result.exitedWith(0) || !result.output.empty()) {
      tally.failures.push_back("run " + std::to_string(run) + ": " + result.describe() +
                               (result.output.empty() ? "" : ", printed: " + result.output));
    }
  }
  return tally;
}

}  // namespace testing_support
}  // namespace orvan
