// How the library ends on an error: one fatal line under the tag "tova", then abort().
//
// The OpenCV error handler is process-wide and the host may use OpenCV itself, so the hook the
// library installs at load acts only on errors raised while this thread is inside one of the
// library's calls (a CallScope, see call_boundary.h); any other error goes on to the handler
// that was installed before, or OpenCV throws as it would without this library. The hook stays
// callable for the life of the process (the library is never unmapped), so a host handler that
// chains to it is safe after dlclose; the previous handler is put back at exit.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>

namespace orvan {

extern const char kVersionText[];

// The fatal line, "<version>: OpenCV Error: <status text> (<message>) in <function>, file
// <file>, line <line>", into text (cut at kFatalLineSize - 1 bytes). An empty or null function
// is written as "unknown function".
constexpr size_t kFatalLineSize = 2048;
void formatFatalLine(char (&text)[kFatalLineSize], int status, const char* funcName,
                     const char* errMsg, const char* fileName, int line) noexcept;

// Writes the fatal line and aborts.
[[noreturn]] void writeFatalLineAndAbort(int status, const char* funcName, const char* errMsg,
                                         const char* fileName, int line) noexcept;

// The host's refusal handler (setRefusalHandler in the public header): null for none.
struct RefusalHandler {
  void (*handler)(const char* line, void* user);
  void* user;
};
void installRefusalHandler(RefusalHandler handler) noexcept;
RefusalHandler currentRefusalHandler() noexcept;

// OpenCV error callback (cv::ErrorCallback). Inside one of the library's calls it never
// returns; otherwise it returns what the previous handler returns (0 without one), after which
// OpenCV throws its cv::Exception as usual.
int opencvErrorHook(int status, const char* funcName, const char* errMsg, const char* fileName,
                    int line, void* userdata);

}  // namespace orvan
