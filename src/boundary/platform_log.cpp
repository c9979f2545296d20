#include "boundary/platform_log.h"

#include <cstdio>

#if defined(__ANDROID__)
#include <android/log.h>
#endif

namespace orvan {

void logFatalLine(const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
#if defined(__ANDROID__)
  __android_log_vprint(ANDROID_LOG_FATAL, tag, format, args);
#else
  // One write of the whole line, so lines of concurrent threads do not interleave.
  char line[2048];
  std::vsnprintf(line, sizeof line, format, args);
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  (void)tag;
#endif
  va_end(args);
}

}  // namespace orvan
