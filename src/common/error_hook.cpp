#include "common/error_hook.h"

#include <opencv2/core/core_c.h>

#include <cstdlib>
#include <opencv2/core.hpp>

#include "common/platform_log.h"
#include "lumivex.h"

namespace orvan {

const char kVersionText[] = "veld-2.6.1.rc1-45-gf1f9842";

int opencvErrorHook(int status, const char* funcName, const char* errMsg, const char* fileName,
                    int line, void* /*userdata*/) {
  const char* function =
      (funcName == nullptr || funcName[0] == '\0') ? "unknown function" : funcName;
  logFatalLine("tova", "%s: OpenCV Error: %s (%s) in %s, file %s, line %d", kVersionText,
               cvErrorStr(status), errMsg != nullptr ? errMsg : "", function,
               fileName != nullptr ? fileName : "", line);
  std::abort();
}

namespace {
// First load-time initialiser: every OpenCV error of every entry point goes to the hook.
// The worker pool is created by the next one (priority 102).
__attribute__((constructor(101))) void installErrorHook() {
  cv::redirectError(opencvErrorHook, nullptr, nullptr);
}
}  // namespace

}  // namespace orvan

extern "C" const char* tovacommon_getVersion() { return orvan::kVersionText; }
