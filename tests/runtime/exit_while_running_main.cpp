// A host that calls exit() while its other threads are inside the library: two NV21 and two
// RGBA front ends, and the exported conversions at a size shared with the pool and at one
// converted on the calling thread. The process must end with exit's status, printing nothing,
// neither hanging nor crashing. The lifetime tests and the soak start it as a process of its
// own, under a watchdog, many times over; argv[1], when given, is a number that varies how long
// the threads run before the exit, so that runs exit at different points of the calls.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "lumivex.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;           // conversions shared with the pool
constexpr uint32_t kSmallWidth = 160, kSmallHeight = 120;  // converted on the calling thread
constexpr uint32_t kFrontEndWidth = 320, kFrontEndHeight = 240;
constexpr int kFrontEnds = 4, kConverters = 2, kThreads = kFrontEnds + kConverters;

// Frames through one front end, forever. Nothing here is ever destroyed: the thread is still
// inside a call while exit runs.
template <class FrontEnd>
void runFrontEnd(std::atomic<int>* started, uint8_t fill) {
  constexpr uint32_t w = kFrontEndWidth, h = kFrontEndHeight;
  auto* frontEnd = new FrontEnd(w, h);
  frontEnd->init();
  const size_t bytes = std::is_same<FrontEnd, orvan::LumivexAppApi>::value ? size_t{w} * h * 4
                                                                           : size_t{w} * h * 3 / 2;
  auto* input = new std::vector<uint8_t>(bytes, fill);
  auto* output = new std::vector<uint8_t>(bytes);
  uint32_t x = 0, y = 0, rw = 0, rh = 0;
  for (bool first = true;; first = false) {
    if constexpr (std::is_same<FrontEnd, orvan::LumivexAppApi>::value) {
      frontEnd->process(input->data(), 0, output->data(), 0, x, y, rw, rh);
    } else {
      const uint8_t* in = input->data();
      uint8_t* out = output->data();
      frontEnd->process(in, in + size_t{w} * h, 0, 0, out, out + size_t{w} * h, 0, 0, x, y, rw, rh);
    }
    if (first) started->fetch_add(1);
  }
}

void runConversions(std::atomic<int>* started, const std::vector<uint8_t>* nv21, bool small) {
  const uint32_t w = small ? kSmallWidth : kWidth, h = small ? kSmallHeight : kHeight;
  auto* rgba = new std::vector<uint8_t>(size_t{w} * h * 4);
  auto* back = new std::vector<uint8_t>(nv21->size());
  const uint8_t* luma = nv21->data();
  for (bool first = true;; first = false) {
    tovacommon_nv21ToRgba(luma, luma + size_t{w} * h, w, h, 0, 0, rgba->data(), 0);
    tovacommon_rgbaToNv21(rgba->data(), w, h, 0, back->data(), back->data() + size_t{w} * h, 0, 0);
    if (first) started->fetch_add(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long variation = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  // Never freed: the threads still use them while exit runs.
  auto* nv21 = new std::vector<uint8_t>(size_t{kWidth} * kHeight * 3 / 2, 100);
  auto* started = new std::atomic<int>(0);
  for (int t = 0; t < kFrontEnds; ++t) {
    const auto fill = static_cast<uint8_t>(60 + 40 * t);
    if (t % 2 == 0) {
      std::thread(runFrontEnd<orvan::LumivexWrapper>, started, fill).detach();
    } else {
      std::thread(runFrontEnd<orvan::LumivexAppApi>, started, fill).detach();
    }
  }
  for (int t = 0; t < kConverters; ++t) std::thread(runConversions, started, nv21, t == 1).detach();
  // Every thread has finished a call and is inside the next one (or about to be); then up to
  // 3 ms more, so that the exit meets the calls at varying points.
  while (started->load() != kThreads) std::this_thread::yield();
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(variation % 3000);
  while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
  std::exit(0);
}
