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

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({640, 480})->UseRealTime();
}

// Arguments after the size: strength in hundredths, rotation, mirror.
void controlled(benchmark::internal::Benchmark* b) {
  for (int64_t w : {1920, 640}) {
    const int64_t h = w == 1920 ? 1080 : 480;
    b->Args({w, h, 100, 0, 0})->Args({w, h, 50, 0, 0})->Args({w, h, 100, 90, 0})->Args(
        {w, h, 100, 180, 1});
  }
  b->UseRealTime();
}

void BM_nv21Controls(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.nv21Bytes());
  LumivexWrapper wrapper(frame.width, frame.height);
  wrapper.setStrength(static_cast<float>(state.range(2)) / 100.0f);
  wrapper.setOutputRotation(static_cast<uint32_t>(state.range(3)), state.range(4) != 0);
  wrapper.init();
  const size_t lumaBytes = size_t{frame.width} * frame.height;
  for (auto _ : state) {
    uint32_t x, y, w, h;
    wrapper.process(frame.nv21.data(), frame.nv21.data() + lumaBytes, 0, 0, out.data(),
                    out.data() + lumaBytes, 0, 0, x, y, w, h);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21Controls)->Apply(controlled);

void BM_rgbaControls(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.rgba.size());
  LumivexAppApi api(frame.width, frame.height);
  api.setStrength(static_cast<float>(state.range(2)) / 100.0f);
  api.setOutputRotation(static_cast<uint32_t>(state.range(3)), state.range(4) != 0);
  api.init();
  for (auto _ : state) {
    uint32_t x, y, w, h;
    api.process(frame.rgba.data(), 0, out.data(), 0, x, y, w, h);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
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

void BM_nv21Turned(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.nv21Bytes());
  LumivexWrapper wrapper(frame.width, frame.height);
  wrapper.setOutputRotation(static_cast<uint32_t>(state.range(2)), state.range(3) != 0);
  wrapper.init();
  const size_t lumaBytes = size_t{frame.width} * frame.height;
  for (auto _ : state) {
    uint32_t x, y, w, h;
    wrapper.process(frame.nv21.data(), frame.nv21.data() + lumaBytes, 0, 0, out.data(),
                    out.data() + lumaBytes, 0, 0, x, y, w, h);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21Turned)->Apply(turns);

void BM_rgbaTurned(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.rgba.size());
  LumivexAppApi api(frame.width, frame.height);
  api.setOutputRotation(static_cast<uint32_t>(state.range(2)), state.range(3) != 0);
  api.init();
  for (auto _ : state) {
    uint32_t x, y, w, h;
    api.process(frame.rgba.data(), 0, out.data(), 0, x, y, w, h);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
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

void BM_rgbaThenLibyuvTurn(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.rgba.size()), turned(frame.rgba.size());
  LumivexAppApi api(frame.width, frame.height);
  api.init();
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  const libyuv::RotationMode mode = libyuvMode(state.range(2));
  const int turnedStride = mode == libyuv::kRotate180 ? 4 * w : 4 * h;
  for (auto _ : state) {
    uint32_t x, y, rw, rh;
    api.process(frame.rgba.data(), 0, out.data(), 0, x, y, rw, rh);
    libyuv::ARGBRotate(out.data(), 4 * w, turned.data(), turnedStride, w, h, mode);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}
BENCHMARK(BM_rgbaThenLibyuvTurn)->Apply(turnedByLibyuv);

void BM_nv21ThenLibyuvTurn(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.nv21Bytes()), turned(frame.nv21Bytes());
  LumivexWrapper wrapper(frame.width, frame.height);
  wrapper.init();
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  const size_t lumaBytes = size_t{frame.width} * frame.height;
  const libyuv::RotationMode mode = libyuvMode(state.range(2));
  const bool quarter = mode != libyuv::kRotate180;
  for (auto _ : state) {
    uint32_t x, y, rw, rh;
    wrapper.process(frame.nv21.data(), frame.nv21.data() + lumaBytes, 0, 0, out.data(),
                    out.data() + lumaBytes, 0, 0, x, y, rw, rh);
    libyuv::RotatePlane(out.data(), w, turned.data(), quarter ? h : w, w, h, mode);
    libyuv::RotatePlane_16(reinterpret_cast<const uint16_t*>(out.data() + lumaBytes), w / 2,
                           reinterpret_cast<uint16_t*>(turned.data() + lumaBytes),
                           quarter ? h / 2 : w / 2, w / 2, h / 2, mode);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21ThenLibyuvTurn)->Apply(turnedByLibyuv);

// Our plain call, then libyuv turning its result by 90 degrees: RGBA as one plane of pixels.
void BM_rgbaThenLibyuvRotate90(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.rgba.size()), turned(frame.rgba.size());
  LumivexAppApi api(frame.width, frame.height);
  api.init();
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  for (auto _ : state) {
    uint32_t x, y, rw, rh;
    api.process(frame.rgba.data(), 0, out.data(), 0, x, y, rw, rh);
    libyuv::ARGBRotate(out.data(), 4 * w, turned.data(), 4 * h, w, h, libyuv::kRotate90);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.rgba.size());
}
BENCHMARK(BM_rgbaThenLibyuvRotate90)->Apply(sizes);

// Our plain call, then libyuv turning both NV21 planes by 90 degrees (the chroma as pairs).
void BM_nv21ThenLibyuvRotate90(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(widthOf(state), heightOf(state));
  Bytes out(frame.nv21Bytes()), turned(frame.nv21Bytes());
  LumivexWrapper wrapper(frame.width, frame.height);
  wrapper.init();
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  const size_t lumaBytes = size_t{frame.width} * frame.height;
  for (auto _ : state) {
    uint32_t x, y, rw, rh;
    wrapper.process(frame.nv21.data(), frame.nv21.data() + lumaBytes, 0, 0, out.data(),
                    out.data() + lumaBytes, 0, 0, x, y, rw, rh);
    libyuv::RotatePlane(out.data(), w, turned.data(), h, w, h, libyuv::kRotate90);
    libyuv::RotatePlane_16(reinterpret_cast<const uint16_t*>(out.data() + lumaBytes), w / 2,
                           reinterpret_cast<uint16_t*>(turned.data() + lumaBytes), h / 2, w / 2,
                           h / 2, libyuv::kRotate90);
    benchmark::ClobberMemory();
  }
  countFrames(state, frame.nv21Bytes());
}
BENCHMARK(BM_nv21ThenLibyuvRotate90)->Apply(sizes);
#endif

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
