// Regular expressions for death tests that check the library's one fatal log line.
#pragma once

#include <string>

namespace orvan {
namespace testing_support {

// The line must be all the process wrote. Under qemu-user the emulator adds its own note
// about the abort signal after it; that line is the emulator's, not ours.
inline std::string wholeOutput(const std::string& lineRegex) {
  return "^" + lineRegex + "\n(qemu: uncaught target signal [^\n]*\n)?$";
}

// Any line of the hook's format.
inline std::string anyFatalLine() {
  return wholeOutput(
      "veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: [^\n]+ \\([^\n]*\\) in [^\n]+, "
      "file [^\n]+, line [0-9]+");
}

}  // namespace testing_support
}  // namespace orvan
