// The inputs and uses that end in the fatal line, checked at the entry of each front-end call
// and export before any byte is touched: null planes, strides shorter than the row, sizes whose
// byte counts cannot be represented, output planes overlapping other planes, failed
// allocations, and calls of one object that overlap in time. Each table names the argument and
// the message; the line always names the call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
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

// Literal text as a regular expression.
std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr(".[](){}*+?|^$\\", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// The whole output of a refused call: the line with the status text and "<call>: <message>".
std::string refusal(const std::string& status, const std::string& call,
                    const std::string& message) {
  return wholeOutput("veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: " + literal(status) + " \\(" +
                     literal(call + ": " + message) + "\\) in " + literal(call) +
                     ", file [^\n]+, line [0-9]+");
}

const char kNullPointer[] = "Null pointer";
const char kBadArgument[] = "Bad argument";
const char kOutOfRange[] = "One of the arguments' values is out of range";
const char kUnspecified[] = "Unspecified error";

struct Refused {
  const char* what;
  std::function<void()> call;
  std::string output;  // regular expression for the whole output
};

void expectRefused(const std::vector<Refused>& cases) {
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(c.call(), c.output);
  }
}

constexpr uint32_t kWidth = 96, kHeight = 80;
uint32_t x, y, w, h;  // region out-parameters nobody reads

TEST(FrontEndRefusalDeathTest, NullPlanesNameTheirArgument) {
  static Nv21Frame frame(kWidth, kHeight);
  static CallerPlane rgba = rgbaFrame(kWidth, kHeight);
  static LumivexWrapper wrapper(kWidth, kHeight);
  static LumivexAppApi api(kWidth, kHeight);
  wrapper.init();
  api.init();
  uint8_t* luma = frame.luma.data();
  uint8_t* chroma = frame.chroma.data();
  const std::string nv21 = "LumivexWrapper::process", app = "LumivexAppApi::process";
  const std::string lumaRows = " is null for a plane of 80 rows of 96 bytes of width";
  const std::string chromaRows = " is null for a plane of 40 rows of 96 bytes of width/2 V,U pairs";
  const std::string rgbaRows = " is null for a plane of 80 rows of 384 bytes of width RGBA pixels";
  expectRefused({
      {"inLuma", [=] { wrapper.process(nullptr, chroma, 0, 0, luma, chroma, 0, 0, x, y, w, h); },
       refusal(kNullPointer, nv21, "inLuma" + lumaRows)},
      {"inChroma", [=] { wrapper.process(luma, nullptr, 0, 0, luma, chroma, 0, 0, x, y, w, h); },
       refusal(kNullPointer, nv21, "inChroma" + chromaRows)},
      {"outLuma", [=] { wrapper.process(luma, chroma, 0, 0, nullptr, chroma, 0, 0, x, y, w, h); },
       refusal(kNullPointer, nv21, "outLuma" + lumaRows)},
      {"outChroma", [=] { wrapper.process(luma, chroma, 0, 0, luma, nullptr, 0, 0, x, y, w, h); },
       refusal(kNullPointer, nv21, "outChroma" + chromaRows)},
      {"input", [=] { api.process(nullptr, 0, rgba.data(), 0, x, y, w, h); },
       refusal(kNullPointer, app, "input" + rgbaRows)},
      {"output", [=] { api.process(rgba.data(), 0, nullptr, 0, x, y, w, h); },
       refusal(kNullPointer, app, "output" + rgbaRows)},
      {"nv21ToRgba luma",
       [=] { tovacommon_nv21ToRgba(nullptr, chroma, kWidth, kHeight, 0, 0, rgba.data(), 0); },
       refusal(kNullPointer, "tovacommon_nv21ToRgba", "luma" + lumaRows)},
      {"nv21ToRgba rgba",
       [=] { tovacommon_nv21ToRgba(luma, chroma, kWidth, kHeight, 0, 0, nullptr, 0); },
       refusal(kNullPointer, "tovacommon_nv21ToRgba", "rgba" + rgbaRows)},
      {"rgbaToNv21 chroma",
       [=] { tovacommon_rgbaToNv21(rgba.data(), kWidth, kHeight, 0, luma, nullptr, 0, 0); },
       refusal(kNullPointer, "tovacommon_rgbaToNv21", "chroma" + chromaRows)},
      {"resize srcChroma",
       [=] {
         tovacommon_resizeNv21(luma, nullptr, kWidth, kHeight, 0, 0, rgba.data(),
                               rgba.data() + kWidth * kHeight, kWidth, kHeight, 0, 0);
       },
       refusal(kNullPointer, "tovacommon_resizeNv21", "srcChroma" + chromaRows)},
  });
  wrapper.release();
  api.release();
}

// A non-zero stride below the row, on any plane, with or without an engine (the arguments are
// checked first).
TEST(FrontEndRefusalDeathTest, StridesShorterThanTheRowNameTheirArgument) {
  static Nv21Frame frame(640, 480, 8);
  static CallerPlane rgba = rgbaFrame(kWidth, kHeight, 8);
  static LumivexWrapper camera(640, 480), noEngine(kWidth, kHeight);
  static LumivexAppApi api(kWidth, kHeight);
  camera.init();
  api.init();
  uint8_t* luma = frame.luma.data();
  uint8_t* chroma = frame.chroma.data();
  const std::string nv21 = "LumivexWrapper::process", app = "LumivexAppApi::process";
  expectRefused({
      {"outLumaStride",
       [=] { camera.process(luma, chroma, 648, 648, luma, chroma, 600, 648, x, y, w, h); },
       refusal(kBadArgument, nv21, "outLumaStride 600 is less than the width 640")},
      {"inLumaStride",
       [=] { camera.process(luma, chroma, 639, 648, luma, chroma, 648, 648, x, y, w, h); },
       refusal(kBadArgument, nv21, "inLumaStride 639 is less than the width 640")},
      {"inChromaStride, no engine",
       [=] { noEngine.process(luma, chroma, 96, 95, luma, chroma, 96, 96, x, y, w, h); },
       refusal(kBadArgument, nv21,
               "inChromaStride 95 is less than the row's 96 bytes of width/2 V,U pairs")},
      {"outChromaStride",
       [=] { camera.process(luma, chroma, 648, 648, luma, chroma, 648, 1, x, y, w, h); },
       refusal(kBadArgument, nv21,
               "outChromaStride 1 is less than the row's 640 bytes of width/2 V,U pairs")},
      {"inputStride", [=] { api.process(rgba.data(), 4 * kWidth - 1, rgba.data(), 0, x, y, w, h); },
       refusal(kBadArgument, app,
               "inputStride 383 is less than the row's 384 bytes of width RGBA pixels")},
      {"outputStride", [=] { api.process(rgba.data(), 0, rgba.data(), 4, x, y, w, h); },
       refusal(kBadArgument, app,
               "outputStride 4 is less than the row's 384 bytes of width RGBA "
               "pixels")},
      {"rgbaToNv21 rgbaStride",
       [=] {
         tovacommon_rgbaToNv21(rgba.data(), kWidth, kHeight, 4 * kWidth - 4, luma, chroma, 0, 0);
       },
       refusal(kBadArgument, "tovacommon_rgbaToNv21",
               "rgbaStride 380 is less than the row's 384 bytes of width RGBA pixels")},
  });
  camera.release();
  api.release();
}

// Output planes may be the input planes exactly (same pointer, same stride); any other shared
// byte is refused: it would corrupt the frame while it is read.
TEST(FrontEndRefusalDeathTest, OverlappingPlanesAreRefused) {
  static std::vector<uint8_t> buffer(4 * kWidth * kHeight * 3, 0x40);
  static LumivexWrapper wrapper(kWidth, kHeight);
  static LumivexAppApi api(kWidth, kHeight);
  wrapper.init();
  api.init();
  uint8_t* luma = buffer.data();
  uint8_t* chroma = luma + 2 * kWidth * kHeight;  // apart from luma, stride 96 or 104
  uint8_t* rgba = buffer.data();
  const std::string nv21 = "LumivexWrapper::process", app = "LumivexAppApi::process";
  expectRefused({
      {"output luma eight rows below input luma",
       [=] { wrapper.process(luma, chroma, 0, 0, luma + 8 * kWidth, chroma, 0, 0, x, y, w, h); },
       refusal(kBadArgument, nv21,
               "outLuma overlaps inLuma without being the same plane with the same stride "
               "(outLumaStride 96, inLumaStride 96)")},
      {"same luma pointer, other stride",
       [=] { wrapper.process(luma, chroma, 96, 0, luma, chroma, 104, 0, x, y, w, h); },
       refusal(kBadArgument, nv21,
               "outLuma overlaps inLuma without being the same plane with the same stride "
               "(outLumaStride 104, inLumaStride 96)")},
      {"output luma over input chroma",
       [=] { wrapper.process(luma, chroma, 0, 0, chroma, luma + 30000, 0, 0, x, y, w, h); },
       refusal(kBadArgument, nv21, "outLuma overlaps inChroma")},
      {"output chroma over input luma",
       [=] {
         wrapper.process(luma, chroma, 0, 0, chroma + 100 * kWidth, luma + 10, 0, 0, x, y, w, h);
       },
       refusal(kBadArgument, nv21, "outChroma overlaps inLuma")},
      {"outputs over each other",
       [=] {
         uint8_t* out = chroma + 60 * kWidth;
         wrapper.process(luma, chroma, 0, 0, out, out + 40 * kWidth, 0, 0, x, y, w, h);
       },
       refusal(kBadArgument, nv21, "outLuma overlaps outChroma")},
      {"RGBA output eight rows below the input",
       [=] { api.process(rgba, 0, rgba + 8 * 4 * kWidth, 0, x, y, w, h); },
       refusal(kBadArgument, app,
               "output overlaps input without being the same plane with the same stride "
               "(outputStride 384, inputStride 384)")},
      {"RGBA same pointer, other stride", [=] { api.process(rgba, 0, rgba, 388, x, y, w, h); },
       refusal(kBadArgument, app,
               "output overlaps input without being the same plane with the same stride "
               "(outputStride 388, inputStride 384)")},
      {"nv21ToRgba into its own luma",
       [=] { tovacommon_nv21ToRgba(luma, chroma, kWidth, kHeight, 0, 0, luma, 0); },
       refusal(kBadArgument, "tovacommon_nv21ToRgba", "rgba overlaps luma")},
      {"rgbaToNv21 chroma inside the RGBA frame",
       [=] { tovacommon_rgbaToNv21(rgba, kWidth, kHeight, 0, rgba + 400000, rgba + 4, 0, 0); },
       refusal(kBadArgument, "tovacommon_rgbaToNv21", "chroma overlaps rgba")},
      {"resize in place",
       [=] {
         tovacommon_resizeNv21(luma, chroma, kWidth, kHeight, 0, 0, luma, chroma, 48, 40, 0, 0);
       },
       refusal(kBadArgument, "tovacommon_resizeNv21", "dstLuma overlaps srcLuma")},
      {"resize destinations over each other",
       [=] {
         uint8_t* out = luma + 40000;  // apart from both sources; 1920 luma bytes at 48 x 40
         tovacommon_resizeNv21(luma, chroma, kWidth, kHeight, 0, 0, out, out + 1000, 48, 40, 0, 0);
       },
       refusal(kBadArgument, "tovacommon_resizeNv21", "dstLuma overlaps dstChroma")},
      {"rgbaToNv21 outputs over each other",
       [=] {
         uint8_t* out = rgba + 40000;  // past the RGBA frame's 30720 bytes
         tovacommon_rgbaToNv21(rgba, kWidth, kHeight, 0, out, out + 7000, 0, 0);
       },
       refusal(kBadArgument, "tovacommon_rgbaToNv21", "luma overlaps chroma")},
  });
  wrapper.release();
  api.release();
}

// Byte counts that no plane of this platform can have are refused before anything is
// allocated or touched; the pointers are never read.
TEST(FrontEndRefusalDeathTest, SizesThatCannotBeRepresentedAreRefused) {
  static LumivexAppApi wide(0x40000000, 1), square(0x7FFFFFFF, 0x7FFFFFFF);
  static LumivexWrapper huge(3000000000u, 8), tall(8, 0x10000);
  uint8_t* somewhere = reinterpret_cast<uint8_t*>(&wide);
  uint8_t* nearTheTop = reinterpret_cast<uint8_t*>(UINTPTR_MAX - 100);
  std::vector<Refused> cases = {
      {"RGBA rows of 4 GiB", [=] { wide.process(somewhere, 0, somewhere, 0, x, y, w, h); },
       refusal(kOutOfRange, "LumivexAppApi::process",
               "input has rows of 4294967296 bytes of width RGBA pixels, more than 2147483647 "
               "bytes cannot be represented")},
      {"frame bytes at init", [] { square.init(); },
       refusal(kOutOfRange, "LumivexAppApi::init",
               "a frame of 2147483647 x 2147483647 has more bytes than can be represented")},
      {"width above OpenCV's sizes", [] { huge.init(); },
       refusal(kOutOfRange, "LumivexWrapper::init",
               "width 3000000000 is more than 2147483647, the largest size OpenCV takes")},
      {"a plane past the end of the address space",
       [=] { tovacommon_nv21ToRgba(nearTheTop, somewhere, 96, 2, 0, 0, somewhere, 0); },
       refusal(kOutOfRange, "tovacommon_nv21ToRgba",
               "luma of 192 bytes runs past the end of the address space")},
  };
  if (sizeof(void*) == 4) {  // 65536 rows 65536 bytes apart: 4 GiB, more than 32 bits address
    cases.push_back({"a plane of 4 GiB",
                     [=] {
                       tall.process(somewhere, somewhere, 0x10000, 0, somewhere, somewhere, 0, 0, x,
                                    y, w, h);
                     },
                     refusal(kOutOfRange, "LumivexWrapper::process",
                             "inLuma of 65536 rows 65536 bytes apart spans more bytes than can be "
                             "represented")});
  }
  expectRefused(cases);
}

// The processed size is the object's field: a host that changes it after init without a new
// init would have the engine run on planes of another size than it was built for.
TEST(FrontEndRefusalDeathTest, ProcessedSizeChangedWithoutInitIsRefused) {
  static Nv21Frame frame(kWidth, kHeight);
  static CallerPlane rgba = rgbaFrame(kWidth, kHeight);
  static LumivexWrapper smaller(kWidth, kHeight), larger(kWidth, kHeight);
  static LumivexAppApi api(kWidth, kHeight);
  smaller.init();
  larger.init();
  api.init();
  smaller.processedWidth = 88;
  larger.processedHeight = 88;
  api.processedHeight = 72;
  uint8_t* luma = frame.luma.data();
  uint8_t* chroma = frame.chroma.data();
  expectRefused({
      {"NV21 narrower",
       [=] { smaller.process(luma, chroma, 0, 0, luma, chroma, 0, 0, x, y, w, h); },
       refusal(kBadArgument, "LumivexWrapper::process",
               "the processed size 88 x 80 is not the engine's 96 x 80 (fields changed without "
               "init)")},
      {"NV21 beyond the frame",
       [=] { larger.process(luma, chroma, 0, 0, luma, chroma, 0, 0, x, y, w, h); },
       refusal(kBadArgument, "LumivexWrapper::process",
               "the processed size 96 x 88 is larger than the frame 96 x 80 (fields changed "
               "without init)")},
      {"RGBA lower", [=] { api.process(rgba.data(), 0, rgba.data(), 0, x, y, w, h); },
       refusal(kBadArgument, "LumivexAppApi::process",
               "the processed size 96 x 72 is not the engine's 96 x 80 (fields changed without "
               "init)")},
  });
  smaller.release();
  larger.release();
  api.release();
}

// A resize has nothing to interpolate from a source of no pixels.
TEST(FrontEndRefusalDeathTest, ResizeFromAnEmptySourceIsRefused) {
  Nv21Frame destination(16, 16);
  uint8_t source[1] = {0};
  EXPECT_DEATH(tovacommon_resizeNv21(source, source, 0, 0, 0, 0, destination.luma.data(),
                                     destination.chroma.data(), 16, 16, 0, 0),
               refusal(kBadArgument, "tovacommon_resizeNv21",
                       "the source 0 x 0 has no pixels to resize to 16 x 16"));
}

uint8_t resizeSource[64 * 64 * 3 / 2];  // static: below the heap, where the destination is

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedNew = true;
#else
constexpr bool kSanitizedNew = false;
#endif

// Allocations that fail inside a call end in the line, not in "terminate called after
// throwing": OpenCV's tables for a resize to 2^31 - 2 pixels a row (std::bad_alloc, caught at the
// call's boundary), and an engine for a 2^30 x 2^30 frame (OpenCV's own out-of-memory error,
// through the hook). (A resize to 2^30 x 4 also ends in the line, after seconds of filling
// tables, so it is not run here.) On 32-bit targets both sizes are refused before allocating.
TEST(FrontEndRefusalDeathTest, FailedAllocationsEndInTheFatalLine) {
  static std::vector<uint8_t> destination(64);
  ASSERT_GT(destination.data(), resizeSource + sizeof resizeSource);
  const std::string version = "veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: ";
  // The planes are never written: the resize fails first. Chroma starts where luma ends (on
  // 32-bit targets luma is refused before chroma is looked at).
  const uint32_t width = 0x7FFFFFFE, height = 2;
  uint8_t* dstLuma = destination.data();
  uint8_t* dstChroma = sizeof(void*) == 8 ? dstLuma + uint64_t{width} * height : dstLuma;
  // A sanitizer's operator new reports a request this large as its own error instead of
  // throwing std::bad_alloc, so this case runs in the builds without one.
  if (!kSanitizedNew) {
    EXPECT_DEATH(tovacommon_resizeNv21(resizeSource, resizeSource + 64 * 64, 64, 64, 0, 0, dstLuma,
                                       dstChroma, width, height, 0, 0),
                 sizeof(void*) == 8
                     ? refusal("Insufficient memory", "tovacommon_resizeNv21",
                               "out of memory (std::bad_alloc)")
                     : wholeOutput(version + literal(kOutOfRange) +
                                   " \\(tovacommon_resizeNv21: dstLuma of 2 rows [^\n]+\\) in "
                                   "tovacommon_resizeNv21, file [^\n]+, line [0-9]+"));
  }
  static LumivexWrapper huge(1u << 30, 1u << 30);
  EXPECT_DEATH(huge.init(),
               sizeof(void*) == 8
                   ? wholeOutput(version + "Insufficient memory \\(Failed to allocate [0-9]+ "
                                           "bytes\\) in [^\n]+, file [^\n]+, line [0-9]+")
                   : refusal(kOutOfRange, "LumivexWrapper::init",
                             "a frame of 1073741824 x 1073741824 has more bytes than can be "
                             "represented"));
}

TEST(FrontEndRefusalDeathTest, ThreadCountsAboveTheLimitAreRefused) {
  LumivexWrapper wrapper(kWidth, kHeight);
  LumivexAppApi api(kWidth, kHeight);
  LumivexWrapper small(40, 40);  // no engine: the count is kept by the front end
  api.init();
  const std::string limit =
      " is more than 256 (1 is the calling thread alone, 0 the library's choice)";
  expectRefused({
      {"NV21 before init", [&] { wrapper.setThreadCount(257); },
       refusal(kOutOfRange, "LumivexWrapper::setThreadCount", "threads 257" + limit)},
      {"RGBA with an engine, a negative int",
       [&] { api.setThreadCount(static_cast<uint32_t>(-1)); },
       refusal(kOutOfRange, "LumivexAppApi::setThreadCount", "threads 4294967295" + limit)},
      {"NV21 passing through",
       [&] {
         small.init();
         small.setThreadCount(1000);
       },
       refusal(kOutOfRange, "LumivexWrapper::setThreadCount", "threads 1000" + limit)},
  });
  // The limit itself is a count like any other.
  wrapper.setThreadCount(256);
  api.setThreadCount(256);
}

// --- One object, two threads ------------------------------------------------------------------

// A thread of this process is held inside the first call by the test seam, so the object is
// marked as in use when the death test's child is forked; the child's second call certainly
// overlaps it (the child needs no thread of its own, which qemu-arm could not start there).
class HeldCall {
 public:
  explicit HeldCall(std::function<void()> call) {
    held = false;
    letGo = false;
    heldCallHook = [](const char*) {
      held = true;
      while (!letGo) std::this_thread::yield();
    };
    thread = std::thread(std::move(call));
    while (!held) std::this_thread::yield();
    heldCallHook = nullptr;  // the held call has passed it; nothing else stops
  }
  ~HeldCall() {
    letGo = true;
    thread.join();
  }

 private:
  static std::atomic<bool> held, letGo;
  std::thread thread;
};
std::atomic<bool> HeldCall::held{false};
std::atomic<bool> HeldCall::letGo{false};

TEST(FrontEndRefusalDeathTest, OverlappingCallsOnOneObjectAreRefused) {
  Nv21Frame frame(kWidth, kHeight);
  CallerPlane rgbaIn = rgbaFrame(kWidth, kHeight), rgbaOut = rgbaFrame(kWidth, kHeight);
  LumivexWrapper wrapper(kWidth, kHeight);
  LumivexAppApi api(kWidth, kHeight);
  wrapper.init();
  api.init();
  const auto nv21Process = [&] {
    uint32_t rx, ry, rw, rh;
    wrapper.process(frame.luma.data(), frame.chroma.data(), 0, 0, frame.luma.data(),
                    frame.chroma.data(), 0, 0, rx, ry, rw, rh);
  };
  const auto rgbaProcess = [&] {
    uint32_t rx, ry, rw, rh;
    api.process(rgbaIn.data(), 0, rgbaOut.data(), 0, rx, ry, rw, rh);
  };
  const std::string overlapping =
      " runs on the same object in another thread; the calls of one object must not overlap";
  struct Case {
    const char* what;
    std::function<void()> first, second;
    std::string output;
  };
  const Case cases[] = {
      {"NV21 process during process", nv21Process, nv21Process,
       refusal(kUnspecified, "LumivexWrapper::process",
               "called while LumivexWrapper::process" + overlapping)},
      {"NV21 release during process", nv21Process, [&] { wrapper.release(); },
       refusal(kUnspecified, "LumivexWrapper::release",
               "called while LumivexWrapper::process" + overlapping)},
      {"NV21 init during process", nv21Process, [&] { wrapper.init(); },
       refusal(kUnspecified, "LumivexWrapper::init",
               "called while LumivexWrapper::process" + overlapping)},
      {"NV21 process during release", [&] { wrapper.release(); }, nv21Process,
       refusal(kUnspecified, "LumivexWrapper::process",
               "called while LumivexWrapper::release" + overlapping)},
      {"RGBA process during process", rgbaProcess, rgbaProcess,
       refusal(kUnspecified, "LumivexAppApi::process",
               "called while LumivexAppApi::process" + overlapping)},
      {"RGBA release during process", rgbaProcess, [&] { api.release(); },
       refusal(kUnspecified, "LumivexAppApi::release",
               "called while LumivexAppApi::process" + overlapping)},
      {"NV21 setThreadCount during process", nv21Process, [&] { wrapper.setThreadCount(2); },
       refusal(kUnspecified, "LumivexWrapper::setThreadCount",
               "called while LumivexWrapper::process" + overlapping)},
      {"NV21 process during setThreadCount", [&] { wrapper.setThreadCount(3); }, nv21Process,
       refusal(kUnspecified, "LumivexWrapper::process",
               "called while LumivexWrapper::setThreadCount" + overlapping)},
      {"RGBA setThreadCount during process", rgbaProcess, [&] { api.setThreadCount(1); },
       refusal(kUnspecified, "LumivexAppApi::setThreadCount",
               "called while LumivexAppApi::process" + overlapping)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      HeldCall first(c.first);
      EXPECT_DEATH(c.second(), c.output);
    }
    wrapper.init();  // a held release has run to its end meanwhile
  }
  // Calls one after another are fine, on any thread.
  std::thread([&] { nv21Process(); }).join();
  nv21Process();
  EXPECT_NE(wrapper.engine, nullptr);
  wrapper.release();
  api.release();
}

// Planes that share an address range without sharing a byte are not an overlap: luma rows of
// the input on even lines of one buffer, of the output on odd lines. The result is that of
// separate buffers.
TEST(FrontEndRefusalTest, InterleavedPlanesThatShareNoByteAreAccepted) {
  const uint32_t stride = 2 * kWidth;
  std::vector<uint8_t> lumas(size_t{stride} * kHeight), chromas(size_t{stride} * kHeight / 2);
  Nv21Frame separateIn(kWidth, kHeight), separateOut(kWidth, kHeight);
  separateIn.luma.randomise(1);
  separateIn.chroma.randomise(2);
  for (uint32_t r = 0; r < kHeight; ++r)
    std::memcpy(&lumas[size_t{r} * stride], separateIn.luma.row(r), kWidth);
  for (uint32_t r = 0; r < kHeight / 2; ++r)
    std::memcpy(&chromas[size_t{r} * stride], separateIn.chroma.row(r), kWidth);
  LumivexWrapper interleaved(kWidth, kHeight), separate(kWidth, kHeight);
  interleaved.init();
  separate.init();
  EXPECT_TRUE(process(separate, separateIn, separateOut) == (Region{0, 0, kWidth, kHeight}));
  uint32_t rx, ry, rw, rh;
  EXPECT_EQ(interleaved.process(lumas.data(), chromas.data(), stride, stride, lumas.data() + kWidth,
                                chromas.data() + kWidth, stride, stride, rx, ry, rw, rh),
            1);
  for (uint32_t r = 0; r < kHeight; ++r) {
    ASSERT_EQ(0, std::memcmp(&lumas[size_t{r} * stride + kWidth], separateOut.luma.row(r), kWidth))
        << "luma row " << r;
  }
  for (uint32_t r = 0; r < kHeight / 2; ++r) {
    ASSERT_EQ(0,
              std::memcmp(&chromas[size_t{r} * stride + kWidth], separateOut.chroma.row(r), kWidth))
        << "chroma row " << r;
  }
  interleaved.release();
  separate.release();
}

}  // namespace
}  // namespace orvan
