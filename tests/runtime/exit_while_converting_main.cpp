// A host that calls exit() while its other threads are inside conversions and front-end calls:
// the process must end with exit's status, neither hanging nor crashing. The lifetime tests
// start it as a process of its own, under a watchdog.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "lumivex.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int kThreads = 6;

}  // namespace

int main() {
  // Never freed: the threads still use the buffers while exit runs.
  auto* nv21 = new std::vector<uint8_t>(size_t{kWidth} * kHeight * 3 / 2, 100);
  auto* started = new std::atomic<int>(0);
  for (int t = 0; t < kThreads; ++t) {
    std::thread([nv21, started, t] {
      std::vector<uint8_t> rgba(size_t{kWidth} * kHeight * 4), back(nv21->size());
      uint8_t* luma = nv21->data();
      orvan::LumivexAppApi api(kWidth, kHeight);
      api.init();
      for (bool first = true;; first = false) {
        if (t % 3 == 2) {
          uint32_t x, y, w, h;
          api.process(rgba.data(), 0, rgba.data(), 0, x, y, w, h);
        } else {
          tovacommon_nv21ToRgba(luma, luma + size_t{kWidth} * kHeight, kWidth, kHeight, 0, 0,
                                rgba.data(), 0);
          tovacommon_rgbaToNv21(rgba.data(), kWidth, kHeight, 0, back.data(),
                                back.data() + size_t{kWidth} * kHeight, 0, 0);
        }
        if (first) started->fetch_add(1);
      }
    }).detach();
  }
  // Every thread has finished a call and is inside the next one (or about to be).
  while (started->load() != kThreads) std::this_thread::yield();
  std::exit(0);
}
