// A host application that uses OpenCV itself and loads the library with dlopen, as an app's
// native code may: its own OpenCV errors must behave as if the library were not loaded (before,
// while and after), its handler keeps getting them, a handler that chains to the library's
// keeps working after dlclose (the library stays mapped once loaded), and an error inside one
// of the library's calls must end in exactly the library's fatal line whatever the host did
// with OpenCV's handler. This program links OpenCV but not the library. Each test needs a
// process of its own (as CTest runs them): the library, once loaded, stays, and its load is what
// the tests look at.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "support/fatal_line.h"

namespace {

// The front end's layout as the public header fixes it; the host calls init through its
// exported symbol, the object as its first argument.
struct FrontEndObject {
  void* engine;
  uint32_t width, height, processedWidth, processedHeight;
};

class LoadedLibrary {
 public:
  LoadedLibrary() : handle(dlopen(LUMIVEX_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() { unload(); }
  bool loaded() const { return handle != nullptr; }
  void unload() {
    if (handle != nullptr) dlclose(handle);
    handle = nullptr;
  }
  template <class Function>
  Function symbol(const char* name) const {
    return reinterpret_cast<Function>(dlsym(handle, name));
  }

 private:
  void* handle;
};

bool libraryIsMapped() {
  void* handle = dlopen(LUMIVEX_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

int hostHandlerCalls = 0;
int hostHandler(int, const char*, const char*, const char*, int, void*) {
  ++hostHandlerCalls;
  return 0;  // OpenCV throws next
}

// The host's own recoverable error: a region outside its matrix, inside its own try/catch.
bool hostErrorIsCaught() {
  try {
    cv::Mat image(4, 4, CV_8UC1, cv::Scalar(0));
    cv::Mat region = image(cv::Rect(2, 2, 4, 4));
    return region.empty();  // not reached
  } catch (const cv::Exception& e) {
    return e.code == cv::Error::StsAssert;
  }
}

// A call of the library that works, so its pool and hook have been in use.
void useTheLibrary(const LoadedLibrary& library) {
  using Nv21ToRgba = int (*)(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint8_t*, uint32_t);
  const auto convert = library.symbol<Nv21ToRgba>("tovacommon_nv21ToRgba");
  ASSERT_NE(convert, nullptr);
  std::vector<uint8_t> luma(16 * 8, 100), chroma(16 * 4, 128), rgba(4 * 16 * 8);
  EXPECT_EQ(convert(luma.data(), chroma.data(), 16, 8, 0, 0, rgba.data(), 0), 1);
  EXPECT_EQ(rgba[3], 255);
}

TEST(OpenCvHostTest, HostErrorsAreCaughtBeforeWhileAndAfterTheLibrary) {
  EXPECT_TRUE(hostErrorIsCaught());
  LoadedLibrary library;
  ASSERT_TRUE(library.loaded()) << dlerror();
  useTheLibrary(library);
  EXPECT_TRUE(hostErrorIsCaught());  // the library's hook leaves the host's errors alone
  library.unload();
  EXPECT_TRUE(libraryIsMapped()) << "the library stays mapped once loaded";
  EXPECT_TRUE(hostErrorIsCaught());  // the library's handler hands it on, as while loaded
}

TEST(OpenCvHostTest, HostHandlerKeepsGettingHostErrorsAfterUnload) {
  int marker = 0;
  cv::redirectError(hostHandler, &marker);
  hostHandlerCalls = 0;
  {
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded()) << dlerror();
    useTheLibrary(library);
    EXPECT_TRUE(hostErrorIsCaught());
    EXPECT_EQ(hostHandlerCalls, 1);  // handed on to the host's handler, then thrown
  }
  EXPECT_TRUE(hostErrorIsCaught());
  EXPECT_EQ(hostHandlerCalls, 2);
  cv::redirectError(nullptr);
}

// A handler the host installs while the library is loaded is the host's to keep: unloading
// does not replace it.
TEST(OpenCvHostTest, HandlerInstalledWhileLoadedStaysAfterUnload) {
  {
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded()) << dlerror();
    cv::redirectError(hostHandler);
  }
  EXPECT_EQ(cv::redirectError(nullptr), &hostHandler);
}

// A host that chains handlers: its own handler calls the one it replaced, the library's. After
// dlclose the chain must still work, so the library's handler must still be mapped: the host's
// next OpenCV error goes through both and is thrown and caught as usual.
cv::ErrorCallback replacedHandler = nullptr;
void* replacedUserdata = nullptr;
int chainedCalls = 0;
int chainingHandler(int status, const char* function, const char* message, const char* file,
                    int line, void*) {
  ++chainedCalls;
  return replacedHandler != nullptr
             ? replacedHandler(status, function, message, file, line, replacedUserdata)
             : 0;
}

TEST(OpenCvHostTest, HandlerThatChainsToTheLibrarysWorksAfterUnload) {
  LoadedLibrary library;
  ASSERT_TRUE(library.loaded()) << dlerror();
  useTheLibrary(library);
  replacedHandler = cv::redirectError(chainingHandler, nullptr, &replacedUserdata);
  ASSERT_NE(replacedHandler, nullptr) << "the library installs its handler when it loads";
  library.unload();
  EXPECT_TRUE(libraryIsMapped()) << "the library stays mapped once loaded";
  chainedCalls = 0;
  EXPECT_TRUE(hostErrorIsCaught());
  EXPECT_EQ(chainedCalls, 1);
  // And the library's own calls after a new load still end errors in its line (the death test
  // below); here the host takes its chain apart again.
  cv::redirectError(replacedHandler, replacedUserdata);
}

// An OpenCV error inside the library's call: the engine of a 2^30 x 2^30 frame cannot be
// allocated, and OpenCV reports that through its handler. However the host set the handler up
// (none; its own before the load; none, or its own, in place of the library's after the load:
// then OpenCV throws and the library's call boundary catches it), the output is the library's
// one line.
TEST(OpenCvHostDeathTest, ErrorInsideALibraryCallEndsInTheFatalLine) {
  if (sizeof(void*) == 4) GTEST_SKIP() << "a 32-bit target refuses this size before allocating";
  if (!orvan::testing_support::deathTestsCanStartThreads()) {  // loading starts the workers
    GTEST_SKIP() << "threads cannot start in a death test's child here";
  }
  enum class Host { kNoHandler, kHandlerBeforeLoad, kHandlerRemovedAfterLoad, kHandlerAfterLoad };
  const std::string line = orvan::testing_support::wholeOutput(
      "veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: Insufficient memory \\(Failed to "
      "allocate [0-9]+ bytes\\) in [^\n]+, file [^\n]+, line [0-9]+");
  for (Host host : {Host::kNoHandler, Host::kHandlerBeforeLoad, Host::kHandlerRemovedAfterLoad,
                    Host::kHandlerAfterLoad}) {
    SCOPED_TRACE(static_cast<int>(host));
    const auto initTooLarge = [host] {
      if (host == Host::kHandlerBeforeLoad) cv::redirectError(hostHandler);
      LoadedLibrary library;
      if (host == Host::kHandlerRemovedAfterLoad) cv::redirectError(nullptr);
      if (host == Host::kHandlerAfterLoad) cv::redirectError(hostHandler);
      using Init = void (*)(FrontEndObject*);
      const auto init = library.symbol<Init>("_ZN5orvan14LumivexWrapper4initEv");
      FrontEndObject wrapper{nullptr, 1u << 30, 1u << 30, 1u << 30, 1u << 30};
      if (init != nullptr) init(&wrapper);
    };
    EXPECT_DEATH(initTooLarge(), line);
  }
}

}  // namespace
