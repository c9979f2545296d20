// Helpers shared by the frame and pool benchmarks: sizes from a benchmark's arguments, the
// throughput counters of a frame benchmark, and the RGBA front-end loop both time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "lumivex.h"
#include "photo_frames.h"

namespace orvan {
namespace bench_support {

inline uint32_t widthOf(const benchmark::State& state) {
  return static_cast<uint32_t>(state.range(0));
}
inline uint32_t heightOf(const benchmark::State& state) {
  return static_cast<uint32_t>(state.range(1));
}

// One item per frame, and the frame's bytes.
inline void countFrames(benchmark::State& state, size_t frameBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Enhances frame again and again through its own RGBA front end, into a buffer of its own.
inline void processRgbaFrames(benchmark::State& state, const PhotoFrame& frame) {
  Bytes out(frame.rgba.size());
  LumivexAppApi api(frame.width, frame.height);
  api.init();
  for (auto _ : state) {
    uint32_t x, y, w, h;
    api.process(frame.rgba.data(), 0, out.data(), 0, x, y, w, h);
    benchmark::ClobberMemory();
  }
  api.release();
  countFrames(state, frame.rgba.size());
}

}  // namespace bench_support
}  // namespace orvan
