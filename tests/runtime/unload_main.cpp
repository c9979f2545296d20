// A host that loads the library, converts from several threads, and unloads it again, a few
// times over: dlclose returns, the library stays mapped (exit status 3 otherwise), the next
// dlopen converts with it again, and the process ends normally with the workers still there.
// Started by the lifetime tests, under a watchdog; argv[1] is the library's path.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Nv21ToRgba = int (*)(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint8_t*, uint32_t);
constexpr uint32_t kWidth = 640, kHeight = 480;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (int round = 0; round < 3; ++round) {
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "dlopen: %s\n", dlerror());
      return 2;
    }
    auto convert = reinterpret_cast<Nv21ToRgba>(dlsym(library, "tovacommon_nv21ToRgba"));
    if (convert == nullptr) return 2;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([convert] {
        std::vector<uint8_t> nv21(size_t{kWidth} * kHeight * 3 / 2, 90);
        std::vector<uint8_t> rgba(size_t{kWidth} * kHeight * 4);
        for (int i = 0; i < 20; ++i) {
          convert(nv21.data(), nv21.data() + size_t{kWidth} * kHeight, kWidth, kHeight, 0, 0,
                  rgba.data(), 0);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    if (dlclose(library) != 0) return 2;
    void* still = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
    if (still == nullptr) return 3;
    dlclose(still);
  }
  return 0;
}
