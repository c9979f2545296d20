// The library's log code as Android builds it (compiled here with __ANDROID__ against a
// stand-in <android/log.h>): the fatal line goes to the Android log at priority
// ANDROID_LOG_FATAL under the caller's tag, formatted once, and nothing reaches stderr.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "android/log.h"
#include "boundary/platform_log.h"

namespace {

struct LogCall {
  int priority;
  std::string tag, text;
};
std::vector<LogCall> calls;

}  // namespace

extern "C" int __android_log_vprint(int priority, const char* tag, const char* format,
                                    va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  calls.push_back({priority, tag, text});
  return 1;
}

namespace {

TEST(AndroidLogTest, FatalLineGoesToTheAndroidLogUnderTheTag) {
  calls.clear();
  testing::internal::CaptureStderr();
  orvan::logFatalLine("tova", "%s: OpenCV Error: %s (%d)", "veld", "Bad argument", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].priority, ANDROID_LOG_FATAL);
  EXPECT_EQ(calls[0].tag, "tova");
  EXPECT_EQ(calls[0].text,
            "veld: OpenCV Error: Bad argument (7)");  // no newline: the log adds none
}

}  // namespace
