#include "boundary/error_hook.h"

#include <opencv2/core/core_c.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "boundary/call_boundary.h"
#include "boundary/platform_log.h"
#include "lumivex.h"

namespace orvan {

const char kVersionText[] = "veld-2.6.1.rc1-45-gf1f9842";

void writeFatalLineAndAbort(int status, const char* funcName, const char* errMsg,
                            const char* fileName, int line) noexcept {
  // One line per process: when several threads fail at once (the four workers of one job), the
  // first one writes and aborts and the others wait for the end.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  const char* function =
      (funcName == nullptr || funcName[0] == '\0') ? "unknown function" : funcName;
  logFatalLine("tova", "%s: OpenCV Error: %s (%s) in %s, file %s, line %d", kVersionText,
               cvErrorStr(status), errMsg != nullptr ? errMsg : "", function,
               fileName != nullptr ? fileName : "", line);
  std::abort();
}

namespace {

// The handler and user data that were installed when the library loaded.
cv::ErrorCallback previousHandler = nullptr;
void* previousUserdata = nullptr;

}  // namespace

int opencvErrorHook(int status, const char* funcName, const char* errMsg, const char* fileName,
                    int line, void* /*userdata*/) {
  if (insideLibraryCall()) writeFatalLineAndAbort(status, funcName, errMsg, fileName, line);
  if (previousHandler == nullptr) return 0;  // OpenCV throws next, as without the library
  return previousHandler(status, funcName, errMsg, fileName, line, previousUserdata);
}

namespace {

// First load-time initialiser; the worker pool is created by the next one (priority 102).
__attribute__((constructor(101))) void installErrorHook() {
  previousHandler = cv::redirectError(opencvErrorHook, nullptr, &previousUserdata);
}

// Last to run at unload or exit. If the host has since installed a handler of its own, that
// one stays; otherwise the handler from before the load comes back.
__attribute__((destructor(101))) void restoreErrorHandler() {
  void* currentUserdata = nullptr;
  const cv::ErrorCallback current =
      cv::redirectError(previousHandler, previousUserdata, &currentUserdata);
  if (current != opencvErrorHook) cv::redirectError(current, currentUserdata);
}

}  // namespace

}  // namespace orvan
