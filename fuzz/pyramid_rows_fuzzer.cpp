// Pyramid row kernels: random lengths, steps, alignments and bytes. Every path this CPU runs
// must give the scalar reference's bytes, and no path may touch a byte outside its rows (the
// rows are exact heap blocks, so AddressSanitizer sees any stray access).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz_support.h"
#include "kernels/paths.h"

namespace {

using namespace orvan;
using namespace orvan::fuzzing;

constexpr uint32_t kMaxLength = 2048;

template <class Paths, class Reference, class Run>
void comparePaths(const char* kernel, const Paths& paths, size_t outBytes, uint32_t length,
                  Reference reference, Run run) {
  ExactBytes expected(outBytes);
  reference(expected.data());
  for (const auto& path : paths) {
    if (!path.runsHere()) continue;
    ExactBytes actual(outBytes);
    run(path, actual.data());
    const size_t at = expected.firstDifference(actual);
    check(at == outBytes, "%s/%s differs from the scalar reference at output %zu (length %u)",
          kernel, path.name, at, length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t kernel = input.ConsumeIntegralInRange<uint32_t>(0, 3);
  const uint32_t length = input.ConsumeIntegralInRange<uint32_t>(0, kMaxLength);
  const uint32_t offsetA = input.ConsumeIntegralInRange<uint32_t>(0, 15);
  const uint32_t offsetB = input.ConsumeIntegralInRange<uint32_t>(0, 15);
  // Step 16 is the one the bodies take; any other step runs the scalar code behind them.
  const uint32_t step = input.ConsumeBool() ? 16 : input.ConsumeIntegralInRange<uint32_t>(1, 40);
  const uint32_t fill = input.ConsumeIntegralInRange<uint32_t>(0, 2);  // random, 255, extremes
  const uint32_t seed = input.ConsumeIntegral<uint32_t>();
  const std::vector<uint8_t> given = input.ConsumeRemainingBytes<uint8_t>();
  Rng rng(seed);
  // Rows of 255 are where a sum of two bytes overflows a byte lane.
  const auto shape = [fill](ExactBytes& row) {
    for (size_t i = 0; fill != 0 && i < row.size(); ++i)
      row[i] = fill == 1 ? 255 : ((row[i] & 1) ? 255 : 0);
  };

  switch (kernel) {
    case 0: {  // decimateRow reads `length` bytes, writes ceil(length / step)
      ExactBytes in(length, offsetA);
      fillBytes(in.data(), length, given, rng);
      shape(in);
      const size_t outBytes = (size_t{length} + step - 1) / step;
      comparePaths(
          "decimateRow", testing_support::kDecimateRowPaths, outBytes, length,
          [&](uint8_t* out) { decimateRowScalar(in.data(), length, step, out); },
          [&](const auto& path, uint8_t* out) { path.run(in.data(), length, step, out); });
      break;
    }
    case 1: {  // averageRows reads two rows of `length`, writes `length`
      ExactBytes a(length, offsetA), b(length, offsetB);
      fillBytes(a.data(), length, given, rng);
      for (uint32_t i = 0; i < length; ++i) b[i] = rng.byte();
      shape(a);
      shape(b);
      comparePaths(
          "averageRows", testing_support::kAverageRowsPaths, length, length,
          [&](uint8_t* out) { averageRowsScalar(a.data(), b.data(), length, out); },
          [&](const auto& path, uint8_t* out) { path.run(a.data(), b.data(), length, out); });
      break;
    }
    case 2: {  // halveRow reads `length`, writes (length + 1) / 2
      ExactBytes in(length, offsetA);
      fillBytes(in.data(), length, given, rng);
      shape(in);
      comparePaths(
          "halveRow", testing_support::kHalveRowPaths, (size_t{length} + 1) / 2, length,
          [&](uint8_t* out) { halveRowScalar(in.data(), length, out); },
          [&](const auto& path, uint8_t* out) { path.run(in.data(), length, out); });
      break;
    }
    default: {  // doubleRow reads (outLength + 1) / 2, writes outLength
      const uint32_t inBytes = (length + 1) / 2;
      ExactBytes in(inBytes, offsetA);
      fillBytes(in.data(), inBytes, given, rng);
      shape(in);
      comparePaths(
          "doubleRow", testing_support::kDoubleRowPaths, length, length,
          [&](uint8_t* out) { doubleRowScalar(in.data(), length, out); },
          [&](const auto& path, uint8_t* out) { path.run(in.data(), length, out); });
      break;
    }
  }
  return 0;
}
