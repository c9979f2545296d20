// Colour row kernels: random widths, alignments and pixels. Every path this CPU runs must give
// the scalar reference's bytes without touching a byte outside its rows; every RGBA pixel made
// gets alpha 255, and grey stays grey both ways (R = G = B gives luma R and V = U = 128;
// V = U = 128 gives R = G = B = Y).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz_support.h"
#include "kernels/paths.h"

namespace {

using namespace orvan;
using namespace orvan::fuzzing;
using namespace orvan::testing_support;

// Widths run from 0 up to this limit, so the longest RGBA row is 4 * 1024 = 4096 bytes.
constexpr uint32_t kMaxWidth = 1024;

// Runs the scalar kernel once, then each path this CPU supports, every run into a fresh buffer so
// that bytes left by one path cannot hide what another failed to write. The scalar bytes are
// returned: a path that passed the comparison matches them, so whatever the caller then checks on
// them holds for that path too.
template <class Paths, class Run>
ExactBytes comparePaths(const char* kernel, const Paths& paths, size_t outBytes, uint32_t width,
                        Run run) {
  ExactBytes expected(outBytes);
  run(nullptr, expected.data());  // null path: the scalar reference
  for (const auto& path : paths) {
    // A path built for instructions this CPU lacks must not be called at all.
    if (!path.runsHere()) continue;
    ExactBytes actual(outBytes);
    run(&path, actual.data());
    // A result equal to the buffer size means no difference, which also covers width 0, where both
    // are 0.
    const size_t at = expected.firstDifference(actual);
    check(at == outBytes, "%s/%s differs from the scalar reference at byte %zu (width %u)", kernel,
          path.name, at, width);
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parameters are drawn in a fixed order and the leftover bytes become pixels, so reordering
  // these draws changes what a saved input means.
  FuzzedDataProvider input(data, size);
  const uint32_t kernel = input.ConsumeIntegralInRange<uint32_t>(0, 2);
  const uint32_t width = input.ConsumeIntegralInRange<uint32_t>(0, kMaxWidth);
  const uint32_t offsetA = input.ConsumeIntegralInRange<uint32_t>(0, 15);
  const uint32_t offsetB = input.ConsumeIntegralInRange<uint32_t>(0, 15);
  const bool grey = input.ConsumeBool();
  const uint32_t seed = input.ConsumeIntegral<uint32_t>();
  const std::vector<uint8_t> given = input.ConsumeRemainingBytes<uint8_t>();
  Rng rng(seed);
  // Rounded up so that an odd last pixel has a pair of its own: width 5 gives 3 pairs, or 6 chroma
  // bytes, and width 0 gives none.
  const uint32_t pairs = (width + 1) / 2;  // a chroma row of a row of `width` pixels

  if (kernel == 0) {
    ExactBytes luma(width, offsetA), chroma(2 * size_t{pairs}, offsetB);
    fillBytes(luma.data(), luma.size(), given, rng);
    // The fuzzer's leftover bytes go to luma only; chroma comes from the seeded generator, or is
    // neutral throughout.
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = grey ? 128 : rng.byte();
    const ExactBytes rgba =
        comparePaths("nv21RowToRgba", kNv21RowToRgbaPaths, 4 * size_t{width}, width,
                     [&](const Nv21ToRgbaPath* path, uint8_t* out) {
                       if (path == nullptr) {
                         nv21RowToRgbaScalar(luma.data(), chroma.data(), width, out);
                       } else {
                         path->run(luma.data(), chroma.data(), width, out);
                       }
                     });
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = rgba.data() + 4 * size_t{x};
      check(p[3] == 255, "nv21RowToRgba: alpha %u at pixel %u", p[3], x);
      check(!grey || (p[0] == luma[x] && p[1] == luma[x] && p[2] == luma[x]),
            "nv21RowToRgba: Y %u with neutral chroma gave (%u, %u, %u) at pixel %u", luma[x], p[0],
            p[1], p[2], x);
    }
    return 0;
  }

  ExactBytes rgba(4 * size_t{width}, offsetA);
  fillBytes(rgba.data(), rgba.size(), given, rng);
  if (grey) {
    // R is copied over G and B while alpha keeps its filled value, so the grey checks below run
    // with varied alpha.
    for (uint32_t x = 0; x < width; ++x) rgba[4 * x + 1] = rgba[4 * x + 2] = rgba[4 * x];
  }
  if (kernel == 1) {
    const ExactBytes luma = comparePaths("rgbaRowToLuma", kRgbaRowToLumaPaths, width, width,
                                         [&](const RgbaToPlanePath* path, uint8_t* out) {
                                           if (path == nullptr) {
                                             rgbaRowToLumaScalar(rgba.data(), width, out);
                                           } else {
                                             path->run(rgba.data(), width, out);
                                           }
                                         });
    // With grey false the loop ends at once, since colour pixels have no such simple expected
    // value.
    for (uint32_t x = 0; grey && x < width; ++x)
      check(luma[x] == rgba[4 * x], "rgbaRowToLuma: grey %u gave luma %u at pixel %u", rgba[4 * x],
            luma[x], x);
  } else {
    // Two bytes per pair, including the pair of an odd last pixel. Both bytes of a grey pair are
    // 128, so one test serves V and U alike.
    const ExactBytes chroma =
        comparePaths("rgbaRowToChroma", kRgbaRowToChromaPaths, 2 * size_t{pairs}, width,
                     [&](const RgbaToPlanePath* path, uint8_t* out) {
                       if (path == nullptr) {
                         rgbaRowToChromaScalar(rgba.data(), width, out);
                       } else {
                         path->run(rgba.data(), width, out);
                       }
                     });
    for (size_t i = 0; grey && i < chroma.size(); ++i)
      check(chroma[i] == 128, "rgbaRowToChroma: grey pixels gave chroma byte %u at %zu", chroma[i],
            i);
  }
  return 0;
}
