/*
 * Pins the fatal line an OpenCV error ends in, its version prefix and the sink it goes to. The
 * hook is first called directly to fix the exact text, then reached through a failing check in
 * OpenCV's own macro. Each abort happens in a death test's child process, so the test program
 * survives it.
 */
#include "common/error_hook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/core.hpp>

#include "common/platform_log.h"
#include "lumivex.h"
#include "support/fatal_line.h"

namespace orvan {
namespace {

using testing_support::anyFatalLine;
using testing_support::wholeOutput;

TEST(ErrorHookTest, VersionTextIsTheBuildVersion) {
  EXPECT_STREQ(tovacommon_getVersion(), "veld-2.6.1.rc1-45-gf1f9842");
  EXPECT_EQ(tovacommon_getVersion(), tovacommon_getVersion());  // one constant, not a copy
}

TEST(ErrorHookTest, LogGoesToStandardErrorOffAndroid) {
  EXPECT_EQ(logSink(), LogSink::kStandardError);
}

TEST(ErrorHookDeathTest, EmptyFunctionNameIsLoggedAsUnknownFunction) {
  // The expected text is a regular expression, hence the escaped dots and brackets.
  EXPECT_DEATH(opencvErrorHook(cv::Error::StsBadArg, "", "bad size", "frame.cpp", 42, nullptr),
               wholeOutput("veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: Bad argument "
                           "\\(bad size\\) in unknown function, file frame\\.cpp, line 42"));
  // A null name must read the same as an empty one.
  EXPECT_DEATH(opencvErrorHook(cv::Error::StsNoMem, nullptr, "no memory", "a.cpp", 7, nullptr),
               wholeOutput("veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: Insufficient memory "
                           "\\(no memory\\) in unknown function, file a\\.cpp, line 7"));
}

// The length of "x" is 1, so the comparison with 2 fails.
TEST(ErrorHookDeathTest, OpenCvErrorsAnywhereEndInTheHook) {
  // The load-time initialiser installed the hook: a failing OpenCV check aborts with the line.
  EXPECT_DEATH(CV_Assert(std::strlen("x") == 2), anyFatalLine());
}

}  // namespace
}  // namespace orvan
