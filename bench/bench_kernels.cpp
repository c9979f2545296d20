// Every path of every row kernel (the entry, the scalar reference and each compiled body), from
// the path tables the kernel tests use, on a camera row (1920) and an odd one (241):
// BM_<kernel>/<Path>/<width>. Bytes processed count
// what a call reads plus what it writes, so a figure compares with memcpy's (BM_memcpyRow,
// counted the same way) on the same row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernels/paths.h"
#include "support/test_rows.h"

namespace orvan {
namespace {

using testing_support::Bytes;
using testing_support::randomBytes;

constexpr int64_t kWidths[] = {1920, 241};

// Registers BM_<unit>/<Path> for every path of the table, with the arguments sizes gives it;
// a path this CPU lacks is reported as skipped rather than left out.
template <class Paths, class Bench>
void registerPaths(const char* unit, const Paths& paths,
                   void (*sizes)(benchmark::internal::Benchmark*), Bench bench) {
  for (const auto& path : paths) {
    const std::string name = std::string("BM_") + unit + "/" + path.name;
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
      if (!path.runsHere()) {
        state.SkipWithError("this CPU lacks the instruction set");
        return;
      }
      bench(state, path);
    })->Apply(sizes);
  }
}

void rowWidths(benchmark::internal::Benchmark* b) {
  for (int64_t width : kWidths) b->Arg(width);
}

// BM_<kernel>/<Path>/<width> for every path of the table, on each row width.
template <class Paths, class Bench>
void registerKernel(const char* kernel, const Paths& paths, Bench bench) {
  registerPaths(kernel, paths, rowWidths, [bench](benchmark::State& state, const auto& path) {
    const auto run = [&path](auto... args) { path.run(args...); };
    bench(state, run, static_cast<uint32_t>(state.range(0)));
  });
}

template <class Body>
void loop(benchmark::State& state, uint64_t bytesPerCall, uint8_t* out, Body body) {
  for (auto _ : state) {
    body();
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerCall));
}

// A bank of 256 tables and a block row of random indexes: the lookups cost the same whatever
// the values are.
struct ToneTables {
  ToneTables() {
    const Bytes bytes = randomBytes(sizeof(bank), 7);
    std::memcpy(bank, bytes.data(), sizeof(bank));
  }
  SegmentTable bank[256];
};

void plane1080(benchmark::internal::Benchmark* b) { b->Args({1920, 1080}); }

// BM_<unit>/<Path>/1920/1080: every block row of a luma plane through one 8-row call of the
// path (blockRows), random pixels and block indexes into one bank of tables.
template <class Paths, class BlockRows>
void registerLumaPlane(const char* unit, const Paths& paths, BlockRows blockRows) {
  registerPaths(unit, paths, plane1080, [blockRows](benchmark::State& s, const auto& path) {
    const uint32_t w = static_cast<uint32_t>(s.range(0)), h = static_cast<uint32_t>(s.range(1));
    const ToneTables tables;
    const Bytes src = randomBytes(size_t{w} * h, 1),
                blocks = randomBytes(size_t{w} / 8 * (h / 8), 2);
    Bytes dst(src.size());
    loop(s, 2 * src.size(), dst.data(), [&] {
      for (uint32_t y = 0; y < h; y += 8) {
        blockRows(path, src.data() + size_t{y} * w, w, blocks.data() + size_t{y / 8} * (w / 8),
                  tables.bank, dst.data() + size_t{y} * w);
      }
    });
  });
}

void registerPyramidKernels() {
  using namespace testing_support;
  registerKernel("decimateRow", kDecimateRowPaths, [](benchmark::State& s, auto run, uint32_t n) {
    const Bytes in = randomBytes(n, 1);
    Bytes out((n + 15) / 16);
    loop(s, n / 16 + out.size(), out.data(), [&] { run(in.data(), n, 16, out.data()); });
  });
  registerKernel("averageRows", kAverageRowsPaths, [](benchmark::State& s, auto run, uint32_t n) {
    const Bytes a = randomBytes(n, 1), b = randomBytes(n, 2);
    Bytes out(n);
    loop(s, 3 * n, out.data(), [&] { run(a.data(), b.data(), n, out.data()); });
  });
  registerKernel("halveRow", kHalveRowPaths, [](benchmark::State& s, auto run, uint32_t n) {
    const Bytes in = randomBytes(n, 1);
    Bytes out((n + 1) / 2);
    loop(s, n + out.size(), out.data(), [&] { run(in.data(), n, out.data()); });
  });
  registerKernel("doubleRow", kDoubleRowPaths, [](benchmark::State& s, auto run, uint32_t n) {
    const Bytes in = randomBytes((n + 1) / 2, 1);
    Bytes out(n);
    loop(s, in.size() + n, out.data(), [&] { run(in.data(), n, out.data()); });
  });
}

void registerToneKernels() {
  using namespace testing_support;
  registerKernel(
      "mapSegmentRow", kMapSegmentRowPaths, [](benchmark::State& s, auto run, uint32_t n) {
        const ToneTables tables;
        const Bytes src = randomBytes(n, 1);
        Bytes dst(n);
        loop(s, 2 * n, dst.data(), [&] { run(src.data(), n, tables.bank[3], dst.data()); });
      });
  registerKernel("toneMapLumaRow", kToneMapLumaRowPaths,
                 [](benchmark::State& s, auto run, uint32_t n) {
                   const ToneTables tables;
                   const Bytes src = randomBytes(n, 1), blocks = randomBytes((n + 7) / 8, 2);
                   Bytes dst(n);
                   loop(s, 2 * n, dst.data(),
                        [&] { run(src.data(), n, blocks.data(), tables.bank, dst.data()); });
                 });
  // The 8 rows of one block row, as the luma tone stage calls it.
  registerKernel(
      "toneMapLumaRows", kToneMapLumaRowsPaths, [](benchmark::State& s, auto run, uint32_t n) {
        constexpr uint32_t kRows = 8;
        const ToneTables tables;
        const Bytes src = randomBytes(kRows * n, 1), blocks = randomBytes((n + 7) / 8, 2);
        Bytes dst(kRows * n);
        loop(s, 2 * kRows * n, dst.data(),
             [&] { run(src.data(), n, n, kRows, blocks.data(), tables.bank, dst.data(), n); });
      });
  // The luma tone stage's rows of a whole 1920x1080 plane: 135 block rows of 8 rows, each
  // block row with its own tables, the plane larger than the caches as a frame is.
  registerLumaPlane(
      "toneMapLumaPlane", kToneMapLumaRowsPaths,
      [](const auto& path, const uint8_t* src, uint32_t w, const uint8_t* blocks,
         const SegmentTable* bank, uint8_t* dst) { path.run(src, w, w, 8, blocks, bank, dst, w); });
  // Blended toward the input as a strength below 1 asks, in the kernels' registers: against the
  // plain rows above, what the strength costs the luma and chroma maps.
  registerLumaPlane("toneMapLumaPlaneToward", kToneMapLumaRowsTowardPaths,
                    [](const auto& path, const uint8_t* src, uint32_t w, const uint8_t* blocks,
                       const SegmentTable* bank, uint8_t* dst) {
                      path.run(src, w, w, 8, blocks, bank, 64, dst, w);  // Q7: 0.5
                    });
  registerKernel("scaleChromaRowToward", kScaleChromaRowTowardPaths,
                 [](benchmark::State& s, auto run, uint32_t n) {
                   const Bytes src = randomBytes(n, 1);
                   Bytes gains = randomBytes((n + 7) / 8, 2);
                   for (auto& g : gains) g &= 127;
                   Bytes dst(n);
                   loop(s, 2 * n, dst.data(),
                        [&] { run(src.data(), n, gains.data(), 64, dst.data()); });  // Q7: 0.5
                 });
  registerKernel(
      "scaleChromaRow", kScaleChromaRowPaths, [](benchmark::State& s, auto run, uint32_t n) {
        const Bytes src = randomBytes(n, 1);
        Bytes gains = randomBytes((n + 7) / 8, 2);
        for (auto& g : gains) g &= 127;  // the gains a gain curve yields
        Bytes dst(n);
        loop(s, 2 * n, dst.data(), [&] { run(src.data(), n, gains.data(), dst.data()); });
      });
}

void registerColourKernels() {
  using namespace testing_support;
  registerKernel("nv21RowToRgba", kNv21RowToRgbaPaths,
                 [](benchmark::State& s, auto run, uint32_t n) {
                   const Bytes luma = randomBytes(n, 1), chroma = randomBytes(2 * ((n + 1) / 2), 2);
                   Bytes rgba(4 * size_t{n});
                   loop(s, n + chroma.size() + rgba.size(), rgba.data(),
                        [&] { run(luma.data(), chroma.data(), n, rgba.data()); });
                 });
  // The same conversion blended toward an RGBA input row at strength 0.5 (Q7 weight 64): against
  // the plain rows above, what the strength costs the RGBA output.
  registerKernel("nv21RowToRgbaToward", kNv21RowToRgbaTowardPaths,
                 [](benchmark::State& s, auto run, uint32_t n) {
                   const Bytes luma = randomBytes(n, 1), chroma = randomBytes(2 * ((n + 1) / 2), 2);
                   const Bytes input = randomBytes(4 * n, 3);
                   Bytes rgba(4 * size_t{n});
                   loop(s, n + chroma.size() + input.size() + rgba.size(), rgba.data(),
                        [&] { run(luma.data(), chroma.data(), n, input.data(), 64, rgba.data()); });
                 });
  registerKernel("rgbaRowToLuma", kRgbaRowToLumaPaths,
                 [](benchmark::State& s, auto run, uint32_t n) {
                   const Bytes rgba = randomBytes(4 * n, 1);
                   Bytes luma(n);
                   loop(s, rgba.size() + n, luma.data(), [&] { run(rgba.data(), n, luma.data()); });
                 });
  registerKernel("rgbaRowToChroma", kRgbaRowToChromaPaths,
                 [](benchmark::State& s, auto run, uint32_t n) {
                   const Bytes rgba = randomBytes(4 * n, 1);
                   Bytes chroma(2 * ((n + 1) / 2));
                   loop(s, rgba.size() + chroma.size(), chroma.data(),
                        [&] { run(rgba.data(), n, chroma.data()); });
                 });
}

// The stores of a turned 1920x1080 plane as the tone stages and the RGBA tiles make them: a
// tile of `rows` rows of 256 bytes, in L1, goes turned by 90 degrees into a plane larger than
// the caches, the whole plane tile by tile (bytes: luma; pairs: chroma; pixels: RGBA).
// BM_turnPlaneCopy stores the same tiles upright, the cost the turn is compared with.
template <class Path>
void registerTurnPlane(const char* kind, const std::vector<Path>& paths, uint32_t elementSize) {
  using namespace testing_support;
  for (const auto& path : paths) {
    const std::string name = std::string("BM_turnPlane") + kind + "/" + path.name;
    benchmark::RegisterBenchmark(name.c_str(), [path, elementSize](benchmark::State& s) {
      if (!path.runsHere()) {
        s.SkipWithError("this CPU lacks the instruction set");
        return;
      }
      const uint32_t rows = static_cast<uint32_t>(s.range(0));
      const uint32_t width = 1920, height = 1080, tileBytes = 256;
      const uint32_t tileLength = tileBytes / elementSize;
      const Bytes tile = randomBytes(size_t{rows} * tileBytes, 1);
      const size_t outStride = size_t{height} * elementSize;
      Bytes out(outStride * width);
      loop(s, 2 * out.size(), out.data(), [&] {
        for (uint32_t y = 0; y + rows <= height; y += rows) {
          for (uint32_t x = 0; x < width; x += tileLength) {
            path.run(tile.data() + (rows - 1) * tileBytes, -static_cast<ptrdiff_t>(tileBytes),
                     rows, std::min(tileLength, width - x), out.data() + x * outStride + (height - y - rows) * elementSize,
                     static_cast<ptrdiff_t>(outStride));
          }
        }
      });
    })->Arg(8)->Arg(16)->Arg(32)->Arg(40)->Arg(64);
  }
}

void BM_turnPlaneCopy(benchmark::State& s) {
  using namespace testing_support;
  const uint32_t rows = static_cast<uint32_t>(s.range(0)), elementSize = static_cast<uint32_t>(s.range(1));
  const uint32_t width = 1920, height = 1080, tileBytes = 256;
  const Bytes tile = randomBytes(size_t{rows} * tileBytes, 1);
  const size_t outStride = size_t{width} * elementSize;
  Bytes out(outStride * height);
  loop(s, 2 * out.size(), out.data(), [&] {
    for (uint32_t y = 0; y + rows <= height; y += rows) {
      for (uint32_t x = 0; x < outStride; x += tileBytes) {
        for (uint32_t r = 0; r < rows; ++r)
          std::memcpy(out.data() + (y + r) * outStride + x, tile.data() + r * tileBytes,
                      std::min<size_t>(tileBytes, outStride - x));
      }
    }
  });
}
BENCHMARK(BM_turnPlaneCopy)->ArgsProduct({{8, 16, 32, 40, 64}, {1, 2, 4}});

// The reference: a copy of a row of the same width.
void BM_memcpyRow(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const Bytes in = randomBytes(n, 1);
  Bytes out(n);
  loop(state, 2 * n, out.data(), [&] { std::memcpy(out.data(), in.data(), n); });
}
BENCHMARK(BM_memcpyRow)->Arg(1920)->Arg(241);

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
  orvan::registerPyramidKernels();
  orvan::registerToneKernels();
  orvan::registerColourKernels();
  orvan::registerTurnPlane("Bytes", orvan::testing_support::kTransposeBytesPaths, 1);
  orvan::registerTurnPlane("Pairs", orvan::testing_support::kTransposePairsPaths, 2);
  orvan::registerTurnPlane("Pixels", orvan::testing_support::kTransposePixelsPaths, 4);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
