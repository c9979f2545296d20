#include "boundary/error_hook.h"

#include <opencv2/core/core_c.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "boundary/call_boundary.h"
#include "boundary/platform_log.h"
#include "lumivex.h"

namespace orvan {

const char kVersionText[] = "veld-2.6.1.rc1-45-gf1f9842";

void formatFatalLine(char (&text)[kFatalLineSize], int status, const char* funcName,
                     const char* errMsg, const char* fileName, int line) noexcept {
  const char* function =
      (funcName == nullptr || funcName[0] == '\0') ? "unknown function" : funcName;
  std::snprintf(text, sizeof text, "%s: OpenCV Error: %s (%s) in %s, file %s, line %d",
                kVersionText, cvErrorStr(status), errMsg != nullptr ? errMsg : "", function,
                fileName != nullptr ? fileName : "", line);
}

void writeFatalLineAndAbort(int status, const char* funcName, const char* errMsg,
                            const char* fileName, int line) noexcept {
  // One line per process: when several threads fail at once (the four workers of one job), the
  // first one writes and aborts and the others wait for the end.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  char text[kFatalLineSize];
  formatFatalLine(text, status, funcName, errMsg, fileName, line);
  logFatalLine("tova", "%s", text);
  std::abort();
}

namespace {

// Set and read under one lock, so a refusal sees a handler and its user data as one pair.
std::mutex& refusalHandlerMutex() {
  static std::mutex* const guard = new std::mutex;  // never destroyed: refusals until exit
  return *guard;
}
RefusalHandler refusalHandler{nullptr, nullptr};

}  // namespace

void installRefusalHandler(RefusalHandler handler) noexcept {
  std::lock_guard<std::mutex> lock(refusalHandlerMutex());
  refusalHandler = handler;
}

RefusalHandler currentRefusalHandler() noexcept {
  std::lock_guard<std::mutex> lock(refusalHandlerMutex());
  return refusalHandler;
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

// Last to run at exit (the library is never unloaded before: it is linked nodelete, so that a
// host handler that chains to this hook never calls unmapped code). If the host has since
// installed a handler of its own, that one stays; otherwise the handler from before the load
// comes back.
__attribute__((destructor(101))) void restoreErrorHandler() {
  void* currentUserdata = nullptr;
  const cv::ErrorCallback current =
      cv::redirectError(previousHandler, previousUserdata, &currentUserdata);
  if (current != opencvErrorHook) cv::redirectError(current, currentUserdata);
}

}  // namespace

}  // namespace orvan
