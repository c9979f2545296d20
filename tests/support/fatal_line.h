// Regular expressions for death tests that check the library's one fatal log line.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace orvan {
namespace testing_support {

// The line must be all the process wrote. Under qemu-user the emulator adds its own note
// about the abort signal after it, and under a sanitizer that lets allocations fail the
// sanitizer notes the failed allocation before it; those lines are theirs, not ours.
inline std::string wholeOutput(const std::string& lineRegex) {
  return "^(==[0-9]+==WARNING: [A-Za-z]+Sanitizer failed to allocate [^\n]*\n)?" + lineRegex +
         "\n(qemu: uncaught target signal [^\n]*\n)?$";
}

// Any line of the hook's format.
inline std::string anyFatalLine() {
  return wholeOutput(
      "veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: [^\n]+ \\([^\n]*\\) in [^\n]+, "
      "file [^\n]+, line [0-9]+");
}

// For death tests whose statement starts threads; false when they cannot run here (the test
// then skips). A death test's child is forked from the test process, which already runs the
// library's four workers. The sanitizers' runtimes cannot start threads there
// (ThreadSanitizer) or may find their allocator locked (AddressSanitizer), so under a
// sanitizer the child is a fresh run of the test executable instead; the sanitizer builds are
// native, where that works. Under qemu-user a fresh run cannot be started, and qemu-arm cannot
// start a thread in a forked child either, which a probe child finds out.
inline bool deathTestsCanStartThreads() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return true;
#else
  const pid_t child = fork();
  if (child == 0) {
    std::thread([] {}).join();
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace testing_support
}  // namespace orvan
