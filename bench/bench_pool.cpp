// The worker pool where a camera app meets it, and in the same run the references its figures
// are judged against: the exported conversions while background threads keep every core busy,
// many callers each with its own RGBA front end, a small conversion beside callers of large
// ones (fairness), and memcpy of a conversion's traffic by as many threads as a pooled
// conversion uses (the memory system's limit). Every figure is wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <opencv2/core.hpp>
#include <thread>
#include <vector>

#include "frame_bench.h"
#include "lumivex.h"
#include "photo_frames.h"
#include "rows/colour_rows.h"
#include "runtime/worker_pool.h"  // the worker count alone

namespace orvan {
namespace {

using bench_support::Bytes;
using bench_support::countFrames;
using bench_support::heightOf;
using bench_support::PhotoFrame;
using bench_support::widthOf;

// photoFrame builds each size once; benchmarks with several threads ask for it together.
const PhotoFrame& sharedFrame(uint32_t width, uint32_t height) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  return bench_support::photoFrame(width, height);
}

void nv21ToRgbaExport(const PhotoFrame& frame, uint8_t* rgba) {
  tovacommon_nv21ToRgba(frame.luma(), frame.chroma(), frame.width, frame.height, 0, 0, rgba, 0);
}
void rgbaToNv21Export(const PhotoFrame& frame, uint8_t* nv21) {
  tovacommon_rgbaToNv21(frame.rgba.data(), frame.width, frame.height, 0, nv21,
                        nv21 + size_t{frame.width} * frame.height, 0, 0);
}

// --- Background load --------------------------------------------------------------------------

// One busy thread per logical CPU, running integer arithmetic until the benchmark ends: the
// load of other apps and of the host's own threads on the same cores.
class BackgroundLoad {
 public:
  BackgroundLoad() {
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t) {
      threads.emplace_back([this, t] {
        uint64_t x = t + 1;
        while (!stop.load(std::memory_order_relaxed)) {
          for (int i = 0; i < 1000; ++i) x = x * 6364136223846793005u + 1442695040888963407u;
          benchmark::DoNotOptimize(x);
        }
      });
    }
  }
  ~BackgroundLoad() {
    stop = true;
    for (std::thread& thread : threads) thread.join();
  }

 private:
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
};

void BM_nv21ToRgbaExportLoaded(benchmark::State& state) {
  const PhotoFrame& frame = sharedFrame(widthOf(state), heightOf(state));
  Bytes rgba(frame.rgba.size());
  BackgroundLoad load;
  for (auto _ : state) {
    nv21ToRgbaExport(frame, rgba.data());
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21ToRgbaExportLoaded)->Args({1920, 1080})->UseRealTime();

void BM_rgbaToNv21ExportLoaded(benchmark::State& state) {
  const PhotoFrame& frame = sharedFrame(widthOf(state), heightOf(state));
  Bytes nv21(frame.nv21Bytes());
  BackgroundLoad load;
  for (auto _ : state) {
    rgbaToNv21Export(frame, nv21.data());
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}
BENCHMARK(BM_rgbaToNv21ExportLoaded)->Args({1920, 1080})->UseRealTime();

// --- Many callers -----------------------------------------------------------------------------

// Each benchmark thread runs its own RGBA front end on its own frames; items_per_second is the
// frames per second of all threads together.
void BM_rgbaProcessCallers(benchmark::State& state) {
  const PhotoFrame& frame = sharedFrame(widthOf(state), heightOf(state));
  bench_support::processRgbaFrames(state, frame);
}
BENCHMARK(BM_rgbaProcessCallers)
    ->Args({1920, 1080})
    ->Threads(1)
    ->Threads(2)
    ->Threads(8)
    ->UseRealTime();

// Each benchmark thread runs its own NV21 front end with the thread count of the third argument
// (0: bands on the pool, 1: the caller alone) on the same frame; items_per_second is the frames
// per second of all threads together.
void BM_nv21ProcessCallers(benchmark::State& state) {
  const PhotoFrame& frame = sharedFrame(widthOf(state), heightOf(state));
  Bytes out(frame.nv21Bytes());
  LumivexWrapper wrapper(frame.width, frame.height);
  wrapper.setThreadCount(static_cast<uint32_t>(state.range(2)));
  wrapper.init();
  const size_t lumaBytes = size_t{frame.width} * frame.height;
  const auto process = [&] {
    uint32_t x, y, w, h;
    wrapper.process(frame.luma(), frame.chroma(), 0, 0, out.data(), out.data() + lumaBytes, 0, 0, x,
                    y, w, h);
  };
  // The first frame allocates the engine's planes and faults their pages in: outside the
  // timing, as for every frame after it the object is warm. Google Benchmark runs this
  // function several times while it settles the iteration count, each time with a new object.
  process();
  for (auto _ : state) {
    process();
    benchmark::ClobberMemory();
  }
  wrapper.release();
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21ProcessCallers)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

// --- Fairness ---------------------------------------------------------------------------------

// 500 conversions of a 320x240 frame on this thread while three others convert 1920x1080
// frames back to back; the counters are the median and the longest of the 500 (microseconds).
void BM_smallConversionBesideLargeOnes(benchmark::State& state) {
  constexpr int kCalls = 500, kOthers = 3;
  const PhotoFrame& small = sharedFrame(320, 240);
  const PhotoFrame& large = sharedFrame(1920, 1080);
  Bytes rgba(small.rgba.size());
  std::vector<double> waits;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> others;
    for (int t = 0; t < kOthers; ++t) {
      others.emplace_back([&] {
        Bytes out(large.rgba.size());
        while (!stop.load()) nv21ToRgbaExport(large, out.data());
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the others are at work
    for (int call = 0; call < kCalls; ++call) {
      const auto start = std::chrono::steady_clock::now();
      nv21ToRgbaExport(small, rgba.data());
      waits.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
    }
    stop = true;
    for (std::thread& other : others) other.join();
  }
  std::sort(waits.begin(), waits.end());
  state.counters["median_us"] = waits[waits.size() / 2];
  state.counters["max_us"] = waits.back();
}
BENCHMARK(BM_smallConversionBesideLargeOnes)->Iterations(1)->UseRealTime();

// --- The memory system's limit ----------------------------------------------------------------

// memcpy by as many threads as a pooled conversion uses (the caller and the four workers),
// each copying its share of rows; the threads are started once and wait spinning between
// copies, as the pool's workers do between back-to-back conversions.
class CopyCrew {
 public:
  static constexpr uint32_t kThreads = WorkerPool::kWorkerCount + 1;

  CopyCrew() {
    for (uint32_t t = 1; t < kThreads; ++t) {
      helpers.emplace_back([this, t] {
        uint64_t seen = 0;
        for (;;) {
          uint64_t now;
          while ((now = round.load(std::memory_order_acquire)) == seen) {
          }
          seen = now;
          if (quit.load()) return;
          copyShare(t);
          finished.fetch_add(1, std::memory_order_acq_rel);
        }
      });
    }
  }
  ~CopyCrew() {
    quit = true;
    round.fetch_add(1, std::memory_order_release);
    for (std::thread& helper : helpers) helper.join();
  }
  // Copies bytes from source to destination in kThreads slices at once.
  void copy(const uint8_t* from, uint8_t* to, size_t bytes) {
    source = from;
    destination = to;
    size = bytes;
    finished.store(0, std::memory_order_relaxed);
    round.fetch_add(1, std::memory_order_release);
    copyShare(0);
    while (finished.load(std::memory_order_acquire) != kThreads - 1) {
    }
  }

 private:
  void copyShare(uint32_t t) {
    const size_t begin = size * t / kThreads, end = size * (t + 1) / kThreads;
    std::memcpy(destination + begin, source + begin, end - begin);
  }

  const uint8_t* source = nullptr;
  uint8_t* destination = nullptr;
  size_t size = 0;
  std::atomic<uint64_t> round{0};
  std::atomic<uint32_t> finished{0};
  std::atomic<bool> quit{false};
  std::vector<std::thread> helpers;
};

// The larger side of a conversion's traffic, read and written: the RGBA frame (4 bytes a pixel)
// for both directions, since NV21 to RGBA writes it and RGBA to NV21 reads it.
void BM_memcpyRgbaThreads(benchmark::State& state) {
  const PhotoFrame& frame = sharedFrame(widthOf(state), heightOf(state));
  Bytes out(frame.rgba.size());
  CopyCrew crew;
  for (auto _ : state) {
    crew.copy(frame.rgba.data(), out.data(), out.size());
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}
BENCHMARK(BM_memcpyRgbaThreads)->Args({1920, 1080})->UseRealTime();

// The row kernels on one thread while the background load runs: how much of a loaded export's
// time is the load's share of the core, not the pool.
void BM_nv21ToRgbaRowsLoaded(benchmark::State& state) {
  const PhotoFrame& frame = sharedFrame(widthOf(state), heightOf(state));
  const uint32_t w = frame.width;
  Bytes rgba(frame.rgba.size());
  BackgroundLoad load;
  for (auto _ : state) {
    for (uint32_t y = 0; y < frame.height; ++y) {
      nv21RowToRgba(frame.luma() + size_t{y} * w, frame.chroma() + size_t{y / 2} * w, w,
                    rgba.data() + size_t{y} * 4 * w);
    }
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21ToRgbaRowsLoaded)->Args({1920, 1080})->UseRealTime();

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
  cv::setNumThreads(0);  // OpenCV single-threaded: only the pool and the benchmark's threads
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
