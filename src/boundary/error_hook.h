// How the library ends on an error: one fatal line under the tag "tova", then abort().
//
// The OpenCV error handler is process-wide and the host may use OpenCV itself, so the hook the
// library installs at load acts only on errors raised while this thread is inside one of the
// library's calls (a CallScope, see call_boundary.h); any other error goes on to the handler
// that was installed before, or OpenCV throws as it would without this library. Unloading the
// library puts that previous handler back.
#pragma once

#include <opencv2/core.hpp>

namespace orvan {

extern const char kVersionText[];

// Writes "<version>: OpenCV Error: <status text> (<message>) in <function>, file <file>, line
// <line>" and aborts. An empty or null function is written as "unknown function".
[[noreturn]] void writeFatalLineAndAbort(int status, const char* funcName, const char* errMsg,
                                         const char* fileName, int line) noexcept;

// OpenCV error callback (cv::ErrorCallback). Inside one of the library's calls it never
// returns; otherwise it returns what the previous handler returns (0 without one), after which
// OpenCV throws its cv::Exception as usual.
int opencvErrorHook(int status, const char* funcName, const char* errMsg, const char* fileName,
                    int line, void* userdata);

}  // namespace orvan
