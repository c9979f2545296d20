// Whole frames through the public interface, and in the same run the references they are
// judged against: memcpy of the same NV21 bytes (hot, and cold through a ring of frames larger
// than the last-level cache), OpenCV's NV21 conversion and CLAHE on the luma plane, and where
// installed libyuv's conversions and NV12 scaler. Frames are the sample photo resized to camera
// sizes. Every figure is wall time; OpenCV runs single-threaded in this process, so the only
// threads at work are the library's worker pool in the exported conversions and the RGBA path.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "frame_bench.h"
#include "lumivex.h"
#include "photo_frames.h"
#include "rows/colour_rows.h"
#if LUMIVEX_BENCH_LIBYUV
#include <libyuv.h>
#endif

namespace orvan {
namespace {

using bench_support::Bytes;
using bench_support::countFrames;
using bench_support::heightOf;
using bench_support::PhotoFrame;
using bench_support::widthOf;

size_t nv21Bytes(uint32_t width, uint32_t height) { return size_t{width} * height * 3 / 2; }

// Throughput in bytes of the frame read, and frames per second as items.

void cameraSizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->UseRealTime();
}
// The conversions also at 320x240, the smallest frame a preview loop converts.
void conversionSizes(benchmark::internal::Benchmark* b) {
  b->Args({320, 240})->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->UseRealTime();
}
void coldSizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->UseRealTime();
}

// --- NV21 frames ------------------------------------------------------------------------------

void BM_memcpyNv21(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.nv21Bytes());
  for (auto _ : state) {
    std::memcpy(out.data(), frame.nv21.data(), out.size());
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_memcpyNv21)->Apply(cameraSizes);

void BM_memcpyNv21Cold(benchmark::State& state) {
  const uint32_t width = widthOf(state), height = heightOf(state);
  bench_support::FrameRing& ring = bench_support::frameRing(width, height);
  const size_t bytes = nv21Bytes(width, height);
  size_t next = 0;
  for (auto _ : state) {
    std::memcpy(ring.destination(next), ring.source(next), bytes);
    ++next;
    benchmark::ClobberMemory();
  }
  countFrames(state, bytes);
  state.counters["ringFrames"] = static_cast<double>(ring.frames());
}
BENCHMARK(BM_memcpyNv21Cold)->Apply(coldSizes);

// The NV21 front end from in to out, packed rows (stride 0), with the object's thread count
// (1, the default: the calling thread alone; 0: the caller and the pool).
struct Nv21Process {
  Nv21Process(uint32_t width, uint32_t height, uint32_t threads = 1) : wrapper(width, height) {
    wrapper.setThreadCount(threads);
    wrapper.init();
  }
  ~Nv21Process() { wrapper.release(); }
  void run(const uint8_t* in, uint8_t* out) {
    const size_t lumaBytes = size_t{wrapper.width} * wrapper.height;
    uint32_t x, y, w, h;
    wrapper.process(in, in + lumaBytes, 0, 0, out, out + lumaBytes, 0, 0, x, y, w, h);
  }
  LumivexWrapper wrapper;
};

void BM_nv21Process(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.nv21Bytes());
  Nv21Process process(frame.width, frame.height);
  for (auto _ : state) {
    process.run(frame.nv21.data(), out.data());
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21Process)->Apply(cameraSizes);

void BM_nv21ProcessCold(benchmark::State& state) {
  const uint32_t width = widthOf(state), height = heightOf(state);
  bench_support::FrameRing& ring = bench_support::frameRing(width, height);
  Nv21Process process(width, height);
  size_t next = 0;
  for (auto _ : state) {
    process.run(ring.source(next), ring.destination(next));
    ++next;
    benchmark::ClobberMemory();
  }
  countFrames(state, nv21Bytes(width, height));
}
BENCHMARK(BM_nv21ProcessCold)->Apply(coldSizes);

// The same with thread count 0: the tone maps in bands on the caller and the pool.
void BM_nv21ProcessShared(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.nv21Bytes());
  Nv21Process process(frame.width, frame.height, 0);
  for (auto _ : state) {
    process.run(frame.nv21.data(), out.data());
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21ProcessShared)->Apply(cameraSizes);

void BM_nv21ProcessSharedCold(benchmark::State& state) {
  const uint32_t width = widthOf(state), height = heightOf(state);
  bench_support::FrameRing& ring = bench_support::frameRing(width, height);
  Nv21Process process(width, height, 0);
  size_t next = 0;
  for (auto _ : state) {
    process.run(ring.source(next), ring.destination(next));
    ++next;
    benchmark::ClobberMemory();
  }
  countFrames(state, nv21Bytes(width, height));
}
BENCHMARK(BM_nv21ProcessSharedCold)->Apply(coldSizes);

// What a call costs besides the frame: a frame too small for an engine is only checked, its
// region reported and copied (16 x 16), so entry checks and the call's bookkeeping dominate.
void BM_nv21ProcessCallCost(benchmark::State& state) {
  const uint32_t width = widthOf(state), height = heightOf(state);
  const Bytes in(nv21Bytes(width, height), 128);
  Bytes out(in.size());
  Nv21Process process(width, height);
  for (auto _ : state) {
    process.run(in.data(), out.data());
    benchmark::ClobberMemory();
  }
  countFrames(state, in.size());
}
BENCHMARK(BM_nv21ProcessCallCost)->Args({16, 16})->Args({64, 48});

// CLAHE on the luma plane alone, OpenCV's usual settings for camera frames.
void BM_claheLuma(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  const cv::Mat luma(h, w, CV_8UC1, const_cast<uint8_t*>(frame.luma()));
  cv::Mat out(h, w, CV_8UC1);
  cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
  for (auto _ : state) {
    clahe->apply(luma, out);
    benchmark::ClobberMemory();
  }
  countFrames(state, size_t{frame.width} * frame.height);
}
BENCHMARK(BM_claheLuma)->Apply(cameraSizes);

// --- RGBA frames ------------------------------------------------------------------------------

void BM_rgbaProcess(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  bench_support::processRgbaFrames(state, frame);
}
BENCHMARK(BM_rgbaProcess)->Apply(cameraSizes);

// --- Conversions ------------------------------------------------------------------------------

// The exported conversions: the calling thread and the worker pool.
void BM_nv21ToRgbaExport(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes rgba(frame.rgba.size());
  for (auto _ : state) {
    tovacommon_nv21ToRgba(frame.luma(), frame.chroma(), frame.width, frame.height, 0, 0,
                          rgba.data(), 0);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21ToRgbaExport)->Apply(conversionSizes);

void BM_rgbaToNv21Export(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes nv21(frame.nv21Bytes());
  const size_t lumaBytes = size_t{frame.width} * frame.height;
  for (auto _ : state) {
    tovacommon_rgbaToNv21(frame.rgba.data(), frame.width, frame.height, 0, nv21.data(),
                          nv21.data() + lumaBytes, 0, 0);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}
BENCHMARK(BM_rgbaToNv21Export)->Apply(conversionSizes);

// The row kernels' entries over every row of the frame, on this thread alone.
void BM_nv21ToRgbaRows(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const uint32_t w = frame.width;
  Bytes rgba(frame.rgba.size());
  for (auto _ : state) {
    for (uint32_t y = 0; y < frame.height; ++y) {
      nv21RowToRgba(frame.luma() + size_t{y} * w, frame.chroma() + size_t{y / 2} * w, w,
                    rgba.data() + size_t{y} * 4 * w);
    }
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21ToRgbaRows)->Apply(conversionSizes);

void BM_rgbaToNv21Rows(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const uint32_t w = frame.width;
  Bytes nv21(frame.nv21Bytes());
  uint8_t* chroma = nv21.data() + size_t{w} * frame.height;
  for (auto _ : state) {
    for (uint32_t k = 0; k < frame.height / 2; ++k) {
      const uint8_t* top = frame.rgba.data() + size_t{2 * k} * 4 * w;
      rgbaRowToLuma(top, w, nv21.data() + size_t{2 * k} * w);
      rgbaRowToLuma(top + 4 * size_t{w}, w, nv21.data() + size_t{2 * k + 1} * w);
      rgbaRowToChroma(top, w, chroma + size_t{k} * w);
    }
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}
BENCHMARK(BM_rgbaToNv21Rows)->Apply(conversionSizes);

void BM_cvtColorNv21ToRgba(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  const cv::Mat nv21(h * 3 / 2, w, CV_8UC1, const_cast<uint8_t*>(frame.nv21.data()));
  cv::Mat rgba(h, w, CV_8UC4);
  for (auto _ : state) {
    cv::cvtColor(nv21, rgba, cv::COLOR_YUV2RGBA_NV21);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_cvtColorNv21ToRgba)->Apply(cameraSizes);

#if LUMIVEX_BENCH_LIBYUV
// libyuv's "ABGR" is bytes R, G, B, A in memory: our RGBA.
void BM_libyuvNV21ToABGR(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  Bytes rgba(frame.rgba.size());
  for (auto _ : state) {
    libyuv::NV21ToABGR(frame.luma(), w, frame.chroma(), w, rgba.data(), 4 * w, w, h);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_libyuvNV21ToABGR)->Apply(cameraSizes);

void BM_libyuvABGRToNV21(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  Bytes nv21(frame.nv21Bytes());
  for (auto _ : state) {
    libyuv::ABGRToNV21(frame.rgba.data(), 4 * w, nv21.data(), w, nv21.data() + size_t(w) * h, w, w,
                       h);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}
BENCHMARK(BM_libyuvABGRToNV21)->Apply(cameraSizes);

// The two conversions an RGBA frame path needs at the least, back to back on one thread.
void BM_libyuvRgbaRoundTrip(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  Bytes nv21(frame.nv21Bytes()), rgba(frame.rgba.size());
  uint8_t* chroma = nv21.data() + size_t(w) * h;
  for (auto _ : state) {
    libyuv::ABGRToNV21(frame.rgba.data(), 4 * w, nv21.data(), w, chroma, w, w, h);
    libyuv::NV21ToABGR(nv21.data(), w, chroma, w, rgba.data(), 4 * w, w, h);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}
BENCHMARK(BM_libyuvRgbaRoundTrip)->Apply(cameraSizes);
#endif

// --- Resize -----------------------------------------------------------------------------------

// Source and destination sizes: a camera frame down to 720p (area), and VGA up to 1080p
// (bilinear), the two interpolations the export chooses between.
void resizeCases(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080, 1280, 720})->Args({640, 480, 1920, 1080})->UseRealTime();
}

void BM_resizeNv21(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const uint32_t dw = static_cast<uint32_t>(state.range(2)),
                 dh = static_cast<uint32_t>(state.range(3));
  Bytes out(nv21Bytes(dw, dh));
  for (auto _ : state) {
    tovacommon_resizeNv21(frame.luma(), frame.chroma(), frame.width, frame.height, 0, 0, out.data(),
                          out.data() + size_t{dw} * dh, dw, dh, 0, 0);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_resizeNv21)->Apply(resizeCases);

#if LUMIVEX_BENCH_LIBYUV
void BM_libyuvNV12Scale(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  const int sw = static_cast<int>(frame.width), sh = static_cast<int>(frame.height);
  const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
  Bytes out(nv21Bytes(dw, dh));
  // The same choice as the export: area when not enlarging (libyuv's box filter, bilinear on
  // the interleaved chroma), otherwise bilinear.
  const libyuv::FilterMode filter = dw > sw ? libyuv::kFilterBilinear : libyuv::kFilterBox;
  for (auto _ : state) {
    libyuv::NV12Scale(frame.luma(), sw, frame.chroma(), sw, sw, sh, out.data(), dw,
                      out.data() + size_t(dw) * dh, dw, dw, dh, filter);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_libyuvNV12Scale)->Apply(resizeCases);
#endif

// --- Engine construction ----------------------------------------------------------------------

// The process's address space (VmSize) in bytes.
double addressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0;
  statm >> pages;
  return pages * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// init alone: release, which frees the engine, is outside the timed part. The counter
// addressSpaceBytes is the most one init added to the address space.
void BM_engineInit(benchmark::State& state) {
  double added = 0;
  for (auto _ : state) {
    LumivexWrapper wrapper(widthOf(state), heightOf(state));
    const double before = addressSpaceBytes();
    const auto start = std::chrono::steady_clock::now();
    wrapper.init();
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    added = std::max(added, addressSpaceBytes() - before);
    wrapper.release();
  }
  state.counters["addressSpaceBytes"] = added;
}
BENCHMARK(BM_engineInit)->Args({1920, 1080})->Args({3840, 2160})->UseManualTime();

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
  cv::setNumThreads(0);  // OpenCV single-threaded: the references and the library's own calls
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
