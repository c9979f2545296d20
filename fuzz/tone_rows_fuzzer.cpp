// Tone row kernels: random lengths, tables, block indexes and gains, out of place and in place
// (every kernel allows output = input). Every path this CPU runs must give the scalar
// reference's bytes without touching a byte outside its rows and tables.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "kernels/paths.h"

namespace {

using namespace orvan;
using namespace orvan::fuzzing;

constexpr uint32_t kMaxLength = 2048;
constexpr uint32_t kBankSize = 256;  // one table per blend weight

SegmentTable randomTable(Rng& rng) {
  SegmentTable table;
  for (auto& b : table.base) b = rng.byte();
  for (auto& s : table.slope) s = static_cast<int8_t>(rng.byte());
  return table;
}

// Runs one path into a fresh exact row, in place when asked: the source bytes are copied into
// the output row first and the row is both source and destination.
template <class Run>
ExactBytes runPath(const ExactBytes& src, bool inPlace, Run run) {
  ExactBytes dst(src.size());
  if (inPlace) {
    if (src.size() > 0) std::memcpy(dst.data(), src.data(), src.size());
    run(dst.data(), dst.data());
  } else {
    run(src.data(), dst.data());
  }
  return dst;
}

template <class Paths, class Run>
void comparePaths(const char* kernel, const Paths& paths, const ExactBytes& src, bool inPlace,
                  Run run) {
  const ExactBytes expected = runPath(src, false, [&](const uint8_t* in, uint8_t* out) {
    run(paths[0], in, out, /*reference=*/true);
  });
  for (const auto& path : paths) {
    if (!path.runsHere()) continue;
    const ExactBytes actual = runPath(src, inPlace, [&](const uint8_t* in, uint8_t* out) {
      run(path, in, out, /*reference=*/false);
    });
    const size_t at = expected.firstDifference(actual);
    check(at == src.size(), "%s/%s%s differs from the scalar reference at byte %zu (length %zu)",
          kernel, path.name, inPlace ? " in place" : "", at, src.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t kernel = input.ConsumeIntegralInRange<uint32_t>(0, 2);
  const uint32_t length = input.ConsumeIntegralInRange<uint32_t>(0, kMaxLength);
  const uint32_t offset = input.ConsumeIntegralInRange<uint32_t>(0, 15);
  const bool inPlace = input.ConsumeBool();
  const uint32_t fill = input.ConsumeIntegralInRange<uint32_t>(0, 2);  // random, grey, extremes
  const uint32_t seed = input.ConsumeIntegral<uint32_t>();
  const std::vector<uint8_t> given = input.ConsumeRemainingBytes<uint8_t>();
  Rng rng(seed);

  ExactBytes src(length, offset);
  fillBytes(src.data(), length, given, rng);
  for (uint32_t i = 0; fill != 0 && i < length; ++i)
    src[i] = fill == 1 ? 128 : ((src[i] & 1) ? 255 : 0);
  const uint32_t blocks = (length + 7) / 8;  // one index or gain per 8 bytes

  switch (kernel) {
    case 0: {
      const SegmentTable table = randomTable(rng);
      comparePaths("mapSegmentRow", testing_support::kMapSegmentRowPaths, src, inPlace,
                   [&](const auto& path, const uint8_t* in, uint8_t* out, bool reference) {
                     if (reference) {
                       mapSegmentRowScalar(in, length, table, out);
                     } else {
                       path.run(in, length, table, out);
                     }
                   });
      break;
    }
    case 1: {
      std::unique_ptr<SegmentTable[]> bank(new SegmentTable[kBankSize]);
      for (uint32_t t = 0; t < kBankSize; ++t) bank[t] = randomTable(rng);
      ExactBytes blockRow(blocks);
      for (uint32_t k = 0; k < blocks; ++k) blockRow[k] = rng.byte();
      comparePaths("toneMapLumaRow", testing_support::kToneMapLumaRowPaths, src, inPlace,
                   [&](const auto& path, const uint8_t* in, uint8_t* out, bool reference) {
                     if (reference) {
                       toneMapLumaRowScalar(in, length, blockRow.data(), bank.get(), out);
                     } else {
                       path.run(in, length, blockRow.data(), bank.get(), out);
                     }
                   });
      break;
    }
    default: {
      ExactBytes gains(blocks);
      for (uint32_t k = 0; k < blocks; ++k) gains[k] = rng.byte();
      comparePaths("scaleChromaRow", testing_support::kScaleChromaRowPaths, src, inPlace,
                   [&](const auto& path, const uint8_t* in, uint8_t* out, bool reference) {
                     if (reference) {
                       scaleChromaRowScalar(in, length, gains.data(), out);
                     } else {
                       path.run(in, length, gains.data(), out);
                     }
                   });
      // Neutral chroma has no distance from grey to scale: it stays 128 at every gain.
      if (fill == 1) {
        ExactBytes out(length);
        scaleChromaRow(src.data(), length, gains.data(), out.data());
        for (uint32_t j = 0; j < length; ++j)
          check(out[j] == 128, "scaleChromaRow moved neutral chroma at %u to %u", j, out[j]);
      }
      break;
    }
  }
  return 0;
}
