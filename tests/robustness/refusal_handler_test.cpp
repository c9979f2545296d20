// Refusals with a refusal handler set: the call hands the fatal line's text to the handler,
// writes nothing (no plane byte, no region out-parameter, no change to the object) and returns
// 0; the object works afterwards. Failures inside an accepted call still end in the fatal line,
// and with no handler a refusal aborts as before (front_end_refusal_test.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "api/front_end.h"
#include "lumivex.h"
#include "support/caller_frames.h"
#include "support/fatal_line.h"

namespace orvan {
namespace {

using namespace testing_support;

constexpr uint32_t kWidth = 96, kHeight = 80;
constexpr uint32_t kUnwritten = 0xDEADBEEF;

struct Captured {
  std::vector<std::string> lines;
};
void capture(const char* line, void* user) { static_cast<Captured*>(user)->lines.push_back(line); }

std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string(".[](){}*+?|^$\\").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// The line the handler gets for a refusal of call whose message starts with `message`: the
// fatal line, whole.
std::string lineFor(const std::string& status, const std::string& call,
                    const std::string& message) {
  return "veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: " + literal(status) + " \\(" +
         literal(call + ": " + message) + "[^\n]*\\) in " + literal(call) +
         ", file [^ ]+, line [0-9]+";
}

class RefusalHandlerTest : public testing::Test {
 protected:
  void SetUp() override { setRefusalHandler(capture, &captured); }
  void TearDown() override { setRefusalHandler(nullptr, nullptr); }

  // Runs call, which must be refused with a line matching `line`: one handler call, the result 0
  // (void calls give -1 here), and every caller byte as it was.
  void expectRefused(const char* what, const std::function<int()>& call, const std::string& line) {
    SCOPED_TRACE(what);
    captured.lines.clear();
    const std::vector<uint8_t> lumaBefore = frame.luma.bytes(), chromaBefore = frame.chroma.bytes();
    const std::vector<uint8_t> rgbaBefore = rgba.bytes(), otherBefore = other.bytes();
    for (uint32_t& value : region) value = kUnwritten;
    const int result = call();
    EXPECT_TRUE(result == 0 || result == -1) << "returned " << result;
    ASSERT_EQ(1u, captured.lines.size());
    EXPECT_TRUE(std::regex_match(captured.lines[0], std::regex(line))) << captured.lines[0];
    EXPECT_EQ(lumaBefore, frame.luma.bytes());
    EXPECT_EQ(chromaBefore, frame.chroma.bytes());
    EXPECT_EQ(rgbaBefore, rgba.bytes());
    EXPECT_EQ(otherBefore, other.bytes());
    for (uint32_t value : region) EXPECT_EQ(kUnwritten, value) << "a region out-parameter";
  }

  Captured captured;
  Nv21Frame frame{kWidth, kHeight};
  CallerPlane rgba = rgbaFrame(kWidth, kHeight), other = rgbaFrame(kWidth, kHeight);
  uint32_t region[4] = {};
};

const char kNullPointer[] = "Null pointer";
const char kBadArgument[] = "Bad argument";
const char kOutOfRange[] = "One of the arguments' values is out of range";
const char kUnspecified[] = "Unspecified error";

TEST_F(RefusalHandlerTest, RefusedArgumentsReachTheHandlerAndWriteNothing) {
  frame.randomise(1);
  rgba.randomise(3);
  LumivexWrapper wrapper(kWidth, kHeight);
  LumivexAppApi api(kWidth, kHeight);
  wrapper.init();
  api.init();
  uint8_t* luma = frame.luma.data();
  uint8_t* chroma = frame.chroma.data();
  uint32_t &rx = region[0], &ry = region[1], &rw = region[2], &rh = region[3];
  const std::string nv21 = "LumivexWrapper::process", app = "LumivexAppApi::process";
  expectRefused(
      "null inLuma",
      [&] { return wrapper.process(nullptr, chroma, 0, 0, luma, chroma, 0, 0, rx, ry, rw, rh); },
      lineFor(kNullPointer, nv21, "inLuma is null for a plane of 80 rows of 96 bytes of width"));
  expectRefused(
      "short stride",
      [&] { return wrapper.process(luma, chroma, 0, 0, luma, chroma, 90, 0, rx, ry, rw, rh); },
      lineFor(kBadArgument, nv21, "outLumaStride 90 is less than the width 96"));
  // The planes of one block, chroma after luma: a luma-sized plane at the chroma then overlaps
  // the chroma alone, wherever the allocator puts the block (two separate buffers may lie
  // chroma first, and the luma-sized plane then reaches the luma too).
  std::vector<uint8_t> block(2 * kWidth * kHeight, 0);
  uint8_t* blockLuma = block.data();
  uint8_t* blockChroma = block.data() + kWidth * kHeight;
  expectRefused(
      "output luma over input chroma",
      [&] {
        return wrapper.process(blockLuma, blockChroma, 0, 0, blockChroma, blockLuma, 0, 0, rx, ry,
                               rw, rh);
      },
      lineFor(kBadArgument, nv21, "outLuma overlaps inChroma"));
  expectRefused(
      "RGBA null output", [&] { return api.process(rgba.data(), 0, nullptr, 0, rx, ry, rw, rh); },
      lineFor(kNullPointer, app, "output is null"));
  api.processedWidth = 88;
  expectRefused(
      "processed size changed without init",
      [&] { return api.process(rgba.data(), 0, other.data(), 0, rx, ry, rw, rh); },
      lineFor(kBadArgument, app, "the processed size 88 x 80 is not the engine's 96 x 80"));
  api.processedWidth = kWidth;
  expectRefused(
      "nv21ToRgba over its input",
      [&] { return tovacommon_nv21ToRgba(luma, chroma, kWidth, 2, 0, 0, luma, 0); },
      lineFor(kBadArgument, "tovacommon_nv21ToRgba", "rgba overlaps luma"));
  expectRefused(
      "rgbaToNv21 null chroma",
      [&] { return tovacommon_rgbaToNv21(rgba.data(), kWidth, kHeight, 0, luma, nullptr, 0, 0); },
      lineFor(kNullPointer, "tovacommon_rgbaToNv21", "chroma is null"));
  expectRefused(
      "resize from nothing",
      [&] {
        return tovacommon_resizeNv21(luma, chroma, 0, 0, 0, 0, other.data(), other.data() + 256, 16,
                                     16, 0, 0);
      },
      lineFor(kBadArgument, "tovacommon_resizeNv21",
              "the source 0 x 0 has no pixels to resize to 16 x 16"));

  // Each object is as it was: the same engine, its calls unmarked, and a frame goes through.
  EXPECT_EQ(1, wrapper.process(luma, chroma, 0, 0, luma, chroma, 0, 0, rx, ry, rw, rh));
  EXPECT_EQ(1, api.process(rgba.data(), 0, other.data(), 0, rx, ry, rw, rh));
  EXPECT_EQ(kWidth, rw);
}

TEST_F(RefusalHandlerTest, RefusedInitAndSettersChangeNothing) {
  LumivexWrapper wrapper(kWidth, kHeight);
  wrapper.init();
  EnhanceEngine* const engine = wrapper.engine;
  const auto voidCall = [](const std::function<void()>& call) {
    return [call] {
      call();
      return -1;
    };
  };
  wrapper.width = 1u << 31;  // a side that cannot be represented
  expectRefused("init", voidCall([&] { wrapper.init(); }),
                lineFor(kOutOfRange, "LumivexWrapper::init", "width 2147483648"));
  wrapper.width = kWidth;
  EXPECT_EQ(engine, wrapper.engine) << "the refused init kept the engine";
  EXPECT_EQ(kWidth, wrapper.processedWidth);
  expectRefused("setThreadCount", voidCall([&] { wrapper.setThreadCount(257); }),
                lineFor(kOutOfRange, "LumivexWrapper::setThreadCount", "threads 257 is more"));
  EXPECT_EQ(1u, wrapper.engine->controls.threads) << "the refused count changed the setting";
  wrapper.setStrength(0.5f);
  expectRefused("setStrength", voidCall([&] { wrapper.setStrength(1.5f); }),
                lineFor(kOutOfRange, "LumivexWrapper::setStrength", "strength 1.5 is not"));
  EXPECT_EQ(0.5f, wrapper.engine->controls.strength);
  expectRefused("setOutputRotation", voidCall([&] { wrapper.setOutputRotation(45, true); }),
                lineFor(kOutOfRange, "LumivexWrapper::setOutputRotation", "degreesClockwise 45"));
  EXPECT_EQ(0u, wrapper.engine->controls.rotation);
  EXPECT_FALSE(wrapper.engine->controls.mirror);
  LumivexAppApi small(40, 40);  // no engine: its settings live in the front ends' table
  small.init();
  small.setThreadCount(3);
  expectRefused("setThreadCount without an engine", voidCall([&] { small.setThreadCount(1000); }),
                lineFor(kOutOfRange, "LumivexAppApi::setThreadCount", "threads 1000 is more"));
  small.width = small.height = kWidth;
  small.init();  // carries the kept count into the new engine
  ASSERT_NE(small.engine, nullptr);
  EXPECT_EQ(3u, small.engine->controls.threads);
}

// A call overlapping another on the same object is refused without touching the object: the
// held call finishes undisturbed, and the object works afterwards.
TEST_F(RefusalHandlerTest, OverlappingCallIsRefusedAndTheFirstCallFinishes) {
  frame.randomise(5);
  LumivexWrapper wrapper(kWidth, kHeight);
  wrapper.init();
  static std::atomic<bool> held{false}, letGo{false};
  held = false;
  letGo = false;
  heldCallHook = [](const char*) {
    held = true;
    while (!letGo) std::this_thread::yield();
  };
  std::vector<uint8_t> out(frame.luma.bytes().size() * 3 / 2);
  int firstResult = 0;
  uint32_t fx, fy, fw, fh;
  std::thread first([&] {
    firstResult = wrapper.process(frame.luma.data(), frame.chroma.data(), 0, 0, out.data(),
                                  out.data() + kWidth * kHeight, 0, 0, fx, fy, fw, fh);
  });
  while (!held) std::this_thread::yield();
  heldCallHook = nullptr;
  uint32_t &rx = region[0], &ry = region[1], &rw = region[2], &rh = region[3];
  expectRefused(
      "process during process",
      [&] {
        return wrapper.process(frame.luma.data(), frame.chroma.data(), 0, 0, frame.luma.data(),
                               frame.chroma.data(), 0, 0, rx, ry, rw, rh);
      },
      lineFor(kUnspecified, "LumivexWrapper::process",
              "called while LumivexWrapper::process runs on the same object"));
  letGo = true;
  first.join();
  EXPECT_EQ(1, firstResult);
  EXPECT_EQ(kWidth, fw);
  wrapper.release();
  EXPECT_EQ(nullptr, wrapper.engine);
}

TEST_F(RefusalHandlerTest, ANullHandlerRefusesByAbortingAgain) {
  setRefusalHandler(nullptr, &captured);
  EXPECT_DEATH(tovacommon_nv21ToRgba(nullptr, nullptr, 2, 2, 0, 0, nullptr, 0), anyFatalLine());
  EXPECT_TRUE(captured.lines.empty());
}

// With a handler set, a failure inside a call that passed its checks (an allocation OpenCV
// cannot make) still writes the fatal line and aborts; the handler is not called (it would
// print "handler called").
TEST_F(RefusalHandlerTest, FailuresInsideACallStillEndInTheFatalLine) {
  if (sizeof(void*) == 4) GTEST_SKIP() << "a 32-bit target refuses this size before allocating";
  if (!deathTestsCanStartThreads()) GTEST_SKIP() << "threads cannot start in a death test here";
  const auto initTooLarge = [] {
    setRefusalHandler([](const char*, void*) { std::fprintf(stderr, "handler called\n"); },
                      nullptr);
    LumivexWrapper huge(1u << 30, 1u << 30);
    huge.init();
  };
  EXPECT_DEATH(initTooLarge(), wholeOutput("veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: "
                                           "Insufficient memory \\(Failed to allocate [0-9]+ "
                                           "bytes\\) in [^\n]+, file [^\n]+, line [0-9]+"));
}

}  // namespace
}  // namespace orvan
