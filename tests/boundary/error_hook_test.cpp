// The fatal line and when it is written: the line's format, the OpenCV hook acting only inside
// the library's calls, and the call boundary turning whatever a call throws into the line.
#include "boundary/error_hook.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstring>
#include <new>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "boundary/call_boundary.h"
#include "boundary/platform_log.h"
#include "lumivex.h"
#include "runtime/worker_pool.h"
#include "support/fatal_line.h"

namespace orvan {
namespace {

using testing_support::anyFatalLine;
using testing_support::wholeOutput;

const std::string kVersion = "veld-2\\.6\\.1\\.rc1-45-gf1f9842";

TEST(ErrorHookTest, VersionTextIsTheBuildVersion) {
  EXPECT_STREQ(tovacommon_getVersion(), "veld-2.6.1.rc1-45-gf1f9842");
  EXPECT_EQ(tovacommon_getVersion(), tovacommon_getVersion());  // one constant, not a copy
}

// Off Android the line goes to standard error, whole and with its newline.
TEST(ErrorHookTest, LogLineReachesStandardErrorWithItsNewline) {
  testing::internal::CaptureStderr();
  logFatalLine("tova", "%s: %d %s", "first", 42, "words");
  logFatalLine("tova", "second");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "first: 42 words\nsecond\n");
}

TEST(ErrorHookDeathTest, EmptyFunctionNameIsLoggedAsUnknownFunction) {
  EXPECT_DEATH(writeFatalLineAndAbort(cv::Error::StsBadArg, "", "bad size", "frame.cpp", 42),
               wholeOutput(kVersion + ": OpenCV Error: Bad argument \\(bad size\\) in unknown "
                                      "function, file frame\\.cpp, line 42"));
  EXPECT_DEATH(writeFatalLineAndAbort(cv::Error::StsNoMem, nullptr, "no memory", "a.cpp", 7),
               wholeOutput(kVersion + ": OpenCV Error: Insufficient memory \\(no memory\\) in "
                                      "unknown function, file a\\.cpp, line 7"));
}

// Inside one of the library's calls an OpenCV error ends in the hook's line.
TEST(ErrorHookDeathTest, OpenCvErrorInsideALibraryCallEndsInTheFatalLine) {
  EXPECT_DEATH(
      {
        CallScope scope;
        CV_Assert(std::strlen("x") == 2);
      },
      wholeOutput(kVersion + ": OpenCV Error: Assertion failed \\(std::strlen\\(\"x\"\\) == 2\\) "
                             "in [^\n]+, file [^\n]+, line [0-9]+"));
}

// Outside them the hook stays out of the way: the error is OpenCV's usual exception, which the
// code that raised it may catch and recover from.
TEST(ErrorHookTest, OpenCvErrorOutsideTheLibraryIsThrownAsUsual) {
  ASSERT_FALSE(insideLibraryCall());
  bool caught = false;
  try {
    CV_Assert(std::strlen("x") == 2);
  } catch (const cv::Exception& e) {
    caught = e.code == cv::Error::StsAssert;
  }
  EXPECT_TRUE(caught);
  {
    CallScope outer;
    {
      CallScope inner;
      EXPECT_TRUE(insideLibraryCall());
    }
    EXPECT_TRUE(insideLibraryCall());  // scopes nest
  }
  EXPECT_FALSE(insideLibraryCall());
}

// Whatever a call throws ends in one fatal line naming the call: an OpenCV error thrown because
// the host took the handler away, a failed allocation, any other exception.
TEST(ErrorHookDeathTest, AnExceptionAtTheCallBoundaryEndsInTheFatalLine) {
  struct Case {
    const char* name;
    void (*raise)();
    std::string line;
  };
  const std::string where = " in tovacommon_example, file error_hook_test\\.cpp, line [0-9]+";
  const Case cases[] = {
      {"OpenCV error without the hook",
       [] {
         cv::redirectError(nullptr);  // the host's choice; the boundary still ends in the line
         CV_Error(cv::Error::StsBadSize, "a size OpenCV refused");
       },
       kVersion + ": OpenCV Error: Incorrect size of input array \\(a size OpenCV refused\\) in "
                  "[^\n]+, file [^\n]+, line [0-9]+"},
      {"bad_alloc", [] { throw std::bad_alloc(); },
       kVersion +
           ": OpenCV Error: Insufficient memory \\(tovacommon_example: out of memory "
           "\\(std::bad_alloc\\)\\)" +
           where},
      {"bad_array_new_length", [] { throw std::bad_array_new_length(); },
       kVersion +
           ": OpenCV Error: Insufficient memory \\(tovacommon_example: out of memory "
           "\\(std::bad_array_new_length\\)\\)" +
           where},
      {"standard exception", [] { throw std::length_error("vector too long"); },
       kVersion + ": OpenCV Error: Unspecified error \\(tovacommon_example: vector too long\\)" +
           where},
      {"anything else", [] { throw 7; },
       kVersion +
           ": OpenCV Error: Unspecified error \\(tovacommon_example: an exception of "
           "unknown type\\)" +
           where},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(guardedCall("tovacommon_example", [&c] { c.raise(); }), wholeOutput(c.line));
  }
}

// The four workers are the library's threads too. A pool of its own, since a death test's
// child process has none of the library pool's threads.
// Raises on a worker of a pool of its own: the caller's call of the shared job waits (up to
// 20 s) for a worker to take it up, so only a worker raises.
template <class Raise>
void raiseOnAWorker(Raise raise) {
  WorkerPool pool(runGuardedJob);
  const std::thread::id caller = std::this_thread::get_id();
  pool.share([caller, raise] {
    if (std::this_thread::get_id() != caller) raise();
    std::this_thread::sleep_for(std::chrono::seconds(20));
  });
}

TEST(ErrorHookDeathTest, ErrorsOnAPoolWorkerEndInTheFatalLine) {
  if (!testing_support::deathTestsCanStartThreads()) {
    GTEST_SKIP() << "threads cannot start in a death test's child here (qemu-arm)";
  }
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2) {
    GTEST_SKIP() << "one CPU here: a shared job runs on the caller alone";
  }
  EXPECT_DEATH(
      raiseOnAWorker([] { CV_Error(cv::Error::StsBadArg, "raised on a worker"); }),
      wholeOutput(kVersion + ": OpenCV Error: Bad argument \\(raised on a worker\\) in [^\n]+, "
                             "file [^\n]+, line [0-9]+"));
  EXPECT_DEATH(
      raiseOnAWorker([] { throw std::bad_alloc(); }),
      wholeOutput(kVersion + ": OpenCV Error: Insufficient memory \\(tova_thread job: out of "
                             "memory \\(std::bad_alloc\\)\\) in tova_thread job, file "
                             "call_boundary\\.cpp, line [0-9]+"));
}

TEST(ErrorHookDeathTest, RefusedCallsUseTheSameLine) {
  EXPECT_DEATH(refuseCall(cv::Error::StsBadArg, "LumivexWrapper::process", "src/api/x.cpp", 12,
                          "outLumaStride %u is less than the width %u", 600u, 640u),
               wholeOutput(kVersion + ": OpenCV Error: Bad argument \\(LumivexWrapper::process: "
                                      "outLumaStride 600 is less than the width 640\\) in "
                                      "LumivexWrapper::process, file x\\.cpp, line 12"));
  EXPECT_DEATH(refuseCall(cv::Error::StsBadArg, "f", "f.cpp", 1, "x"), anyFatalLine());
}

}  // namespace
}  // namespace orvan
