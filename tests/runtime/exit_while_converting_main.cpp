// A host that calls exit() while its other threads are inside the exported conversions: the
// process must end with exit's status, neither hanging nor crashing. The lifetime tests start
// it as a process of its own, under a watchdog. (The front ends are left out: their engine
// calls OpenCV's blur, which reads OpenCV's thread-local data, and a call that is still running
// while exit destroys OpenCV's statics fails inside OpenCV, whatever the pool does.)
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
      // Frames of two sizes: shared with the pool, and (every third thread) small enough to be
      // converted on the calling thread alone.
      const uint32_t w = t % 3 == 2 ? 160 : kWidth, h = t % 3 == 2 ? 120 : kHeight;
      for (bool first = true;; first = false) {
        tovacommon_nv21ToRgba(luma, luma + size_t{w} * h, w, h, 0, 0, rgba.data(), 0);
        tovacommon_rgbaToNv21(rgba.data(), w, h, 0, back.data(), back.data() + size_t{w} * h, 0, 0);
        if (first) started->fetch_add(1);
      }
    }).detach();
  }
  // Every thread has finished a call and is inside the next one (or about to be).
  while (started->load() != kThreads) std::this_thread::yield();
  std::exit(0);
}
