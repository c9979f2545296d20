// The output controls at camera sizes: each front end plain, at strength 0.5, and turned by 90
// degrees (and the NV21 one by 180 with a mirror), beside the plain call followed by libyuv's
// rotation of its result, the second pass a caller makes without the controls. scripts/bench
// prints the ratios of one run; interleaved repetitions keep them honest on a shared machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frame_bench.h"
#include "lumivex.h"
#include "photo_frames.h"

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

// Enhances frame again and again through an NV21 front end that setUp has given its controls
// (before init), into a buffer of its own; then hands the output to after, in the timed loop.
template <class SetUp, class After>
void processNv21FramesWith(benchmark::State& state, const PhotoFrame& frame, SetUp setUp,
                           After after) {
  Bytes out(frame.nv21Bytes());
  LumivexWrapper wrapper(frame.width, frame.height);
  setUp(wrapper);
  wrapper.init();
  const size_t lumaBytes = size_t{frame.width} * frame.height;
  for (auto _ : state) {
    uint32_t x, y, w, h;
    wrapper.process(frame.nv21.data(), frame.nv21.data() + lumaBytes, 0, 0, out.data(),
                    out.data() + lumaBytes, 0, 0, x, y, w, h);
    after(out.data());
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}

// The same through the RGBA front end.
template <class SetUp, class After>
void processRgbaFramesWith(benchmark::State& state, const PhotoFrame& frame, SetUp setUp,
                           After after) {
  Bytes out(frame.rgba.size());
  LumivexAppApi api(frame.width, frame.height);
  setUp(api);
  api.init();
  for (auto _ : state) {
    uint32_t x, y, w, h;
    api.process(frame.rgba.data(), 0, out.data(), 0, x, y, w, h);
    after(out.data());
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}

const auto kNothingAfter = [](const uint8_t*) {};

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({640, 480})->UseRealTime();
}

// Arguments after the size: strength in hundredths, rotation, mirror.
void controlled(benchmark::internal::Benchmark* b) {
  for (int64_t w : {1920, 640}) {
    const int64_t h = w == 1920 ? 1080 : 480;
    b->Args({w, h, 100, 0, 0})
        ->Args({w, h, 50, 0, 0})
        ->Args({w, h, 100, 90, 0})
        ->Args({w, h, 100, 180, 1});
  }
  b->UseRealTime();
}

// The controls a controlled() case asks, given to either front end before init.
auto controlsOf(const benchmark::State& state) {
  return [&state](auto& frontEnd) {
    frontEnd.setStrength(static_cast<float>(state.range(2)) / 100.0f);
    frontEnd.setOutputRotation(static_cast<uint32_t>(state.range(3)), state.range(4) != 0);
  };
}

void BM_nv21Controls(benchmark::State& state) {
  processNv21FramesWith(state, bench_support::photoFrame(widthOf(state), heightOf(state)),
                        controlsOf(state), kNothingAfter);
}
BENCHMARK(BM_nv21Controls)->Apply(controlled);

void BM_rgbaControls(benchmark::State& state) {
  processRgbaFramesWith(state, bench_support::photoFrame(widthOf(state), heightOf(state)),
                        controlsOf(state), kNothingAfter);
}
BENCHMARK(BM_rgbaControls)->Apply(controlled);

// Every turn of both front ends, beside the upright call, as arguments (width, height,
// degrees, mirror); 0 degrees without a mirror is the upright reference of the same run.
void turns(benchmark::internal::Benchmark* b) {
  for (int64_t w : {1920, 640}) {
    const int64_t h = w == 1920 ? 1080 : 480;
    for (int64_t degrees : {0, 90, 180, 270}) {
      for (int64_t mirror : {0, 1}) b->Args({w, h, degrees, mirror});
    }
  }
  b->UseRealTime();
}

// The turn a turns() case asks, given to either front end before init.
auto turnOf(const benchmark::State& state) {
  return [&state](auto& frontEnd) {
    frontEnd.setOutputRotation(static_cast<uint32_t>(state.range(2)), state.range(3) != 0);
  };
}

void BM_nv21Turned(benchmark::State& state) {
  processNv21FramesWith(state, bench_support::photoFrame(widthOf(state), heightOf(state)),
                        turnOf(state), kNothingAfter);
}
BENCHMARK(BM_nv21Turned)->Apply(turns);

void BM_rgbaTurned(benchmark::State& state) {
  processRgbaFramesWith(state, bench_support::photoFrame(widthOf(state), heightOf(state)),
                        turnOf(state), kNothingAfter);
}
BENCHMARK(BM_rgbaTurned)->Apply(turns);

#if LUMIVEX_BENCH_LIBYUV
// Our upright call, then libyuv turning its result by 90, 180 or 270 degrees (third argument):
// RGBA as one plane of pixels, NV21 as its two planes (the chroma as 16-bit pairs).
void turnedByLibyuv(benchmark::internal::Benchmark* b) {
  for (int64_t degrees : {90, 180, 270}) b->Args({1920, 1080, degrees})->Args({640, 480, degrees});
  b->UseRealTime();
}

libyuv::RotationMode libyuvMode(int64_t degrees) {
  return degrees == 90 ? libyuv::kRotate90
                       : (degrees == 180 ? libyuv::kRotate180 : libyuv::kRotate270);
}

const auto kPlain = [](auto&) {};

// libyuv turning an NV21 frame's two planes into turned: the luma as bytes, the chroma as
// 16-bit V,U pairs.
void turnNv21(const PhotoFrame& frame, const uint8_t* nv21, uint8_t* turned,
              libyuv::RotationMode mode) {
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  const size_t lumaBytes = size_t{frame.width} * frame.height;
  const bool quarter = mode != libyuv::kRotate180;
  libyuv::RotatePlane(nv21, w, turned, quarter ? h : w, w, h, mode);
  libyuv::RotatePlane_16(reinterpret_cast<const uint16_t*>(nv21 + lumaBytes), w / 2,
                         reinterpret_cast<uint16_t*>(turned + lumaBytes), quarter ? h / 2 : w / 2,
                         w / 2, h / 2, mode);
}

void BM_rgbaThenLibyuvTurn(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes turned(frame.rgba.size());
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  const libyuv::RotationMode mode = libyuvMode(state.range(2));
  const int turnedStride = mode == libyuv::kRotate180 ? 4 * w : 4 * h;
  processRgbaFramesWith(state, frame, kPlain, [&](const uint8_t* out) {
    libyuv::ARGBRotate(out, 4 * w, turned.data(), turnedStride, w, h, mode);
  });
}
BENCHMARK(BM_rgbaThenLibyuvTurn)->Apply(turnedByLibyuv);

void BM_nv21ThenLibyuvTurn(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes turned(frame.nv21Bytes());
  const libyuv::RotationMode mode = libyuvMode(state.range(2));
  processNv21FramesWith(state, frame, kPlain,
                        [&](const uint8_t* out) { turnNv21(frame, out, turned.data(), mode); });
}
BENCHMARK(BM_nv21ThenLibyuvTurn)->Apply(turnedByLibyuv);

// Our plain call, then libyuv turning its result by 90 degrees: RGBA as one plane of pixels.
void BM_rgbaThenLibyuvRotate90(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes turned(frame.rgba.size());
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  processRgbaFramesWith(state, frame, kPlain, [&](const uint8_t* out) {
    libyuv::ARGBRotate(out, 4 * w, turned.data(), 4 * h, w, h, libyuv::kRotate90);
  });
}
BENCHMARK(BM_rgbaThenLibyuvRotate90)->Apply(sizes);

// Our plain call, then libyuv turning both NV21 planes by 90 degrees (the chroma as pairs).
void BM_nv21ThenLibyuvRotate90(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes turned(frame.nv21Bytes());
  processNv21FramesWith(state, frame, kPlain, [&](const uint8_t* out) {
    turnNv21(frame, out, turned.data(), libyuv::kRotate90);
  });
}
BENCHMARK(BM_nv21ThenLibyuvRotate90)->Apply(sizes);
#endif

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
