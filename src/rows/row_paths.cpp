/*
 * Finds the widest row path this CPU runs and keeps the ceiling under which kernels choose their
 * bodies. Detection runs once; the ceiling is the narrower of its result and an optional test
 * limit. Reading the ceiling sets a flag that refuses later limits, so a limit has to come before
 * the first read.
 */
#include "rows/row_paths.h"

#include <atomic>

#include "rows/simd.h"

namespace orvan {
namespace {

RowPath detectWidest() {
#if ORVAN_HAVE_NEON
  return RowPath::Neon;  // the baseline of the ARM builds
#elif ORVAN_X86 && (ORVAN_HAVE_SSSE3 || ORVAN_HAVE_AVX2 || ORVAN_HAVE_AVX512)
  __builtin_cpu_init();
  // The compiler's checks include the operating system's: it must save the wide registers.
  if (ORVAN_HAVE_AVX512 && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx2")) {
    return RowPath::Avx512;
  }
  if (ORVAN_HAVE_AVX2 && __builtin_cpu_supports("avx2")) return RowPath::Avx2;
  if (ORVAN_HAVE_SSSE3 && __builtin_cpu_supports("ssse3")) return RowPath::Ssse3;
  return ORVAN_HAVE_SSE2 ? RowPath::Sse2 : RowPath::Scalar;
#elif ORVAN_HAVE_SSE2
  return RowPath::Sse2;  // the baseline of x86-64
#else
  return RowPath::Scalar;
#endif
}

RowPath widestHere() {
  static const RowPath widest = detectWidest();
  return widest;
}

std::atomic<bool> ceilingRead{false};
std::atomic<RowPath> loweredCeiling{RowPath::Neon};  // Neon: not lowered

}  // namespace

const char* rowPathName(RowPath path) {
  switch (path) {
    case RowPath::Scalar:
      return "Scalar";
    case RowPath::Sse2:
      return "Sse2";
    case RowPath::Ssse3:
      return "Ssse3";
    case RowPath::Avx2:
      return "Avx2";
    case RowPath::Avx512:
      return "Avx512";
    case RowPath::Neon:
      return "Neon";
  }
  return "?";
}

bool rowPathRunsHere(RowPath path) {
  const RowPath widest = widestHere();
  // On a NEON build the x86 paths also compare below Neon, so path <= widest alone would accept
  // Sse2; here just Scalar and Neon itself pass.
  if (path == RowPath::Neon || widest == RowPath::Neon) {
    return path == RowPath::Scalar || path == widest;
  }
  return path <= widest;
}

RowPath rowPathCeiling() {
  // Set before the limit is read, so that limitRowPathsForTesting refuses from here on.
  ceilingRead.store(true);
  const RowPath lowered = loweredCeiling.load();
  const RowPath widest = widestHere();
  return lowered < widest ? lowered : widest;
}

bool limitRowPathsForTesting(RowPath path) {
  if (ceilingRead.load() || !rowPathRunsHere(path)) return false;
  loweredCeiling.store(path);
  return true;
}

}  // namespace orvan
