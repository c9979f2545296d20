#include "common/platform_log.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

// Android builds write to the Android log (logcat); every other build to standard error.
TEST(PlatformLogTest, SinkIsTheAndroidLogExactlyOnAndroid) {
#if defined(__ANDROID__)
  EXPECT_EQ(logSink(), LogSink::kAndroidLog);
#else
  EXPECT_EQ(logSink(), LogSink::kStandardError);
#endif
}

TEST(PlatformLogTest, StandardErrorGetsTheFormattedLineAndOneNewline) {
  if (logSink() != LogSink::kStandardError) GTEST_SKIP() << "lines go to the Android log here";
  testing::internal::CaptureStderr();
  logFatalLine("tova", "%s: OpenCV Error: %s (%s) in %s, file %s, line %d", "v", "Bad argument",
               "msg", "unknown function", "f.cpp", 12);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "v: OpenCV Error: Bad argument (msg) in unknown function, file f.cpp, line 12\n");
}

}  // namespace
}  // namespace orvan
