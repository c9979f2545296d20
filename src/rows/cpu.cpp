#include "rows/cpu.h"

#include "rows/simd.h"

namespace orvan {

#if ORVAN_X86
namespace {
struct CpuFeatures {
  bool ssse3;
  bool avx2;
};

CpuFeatures detect() {
  __builtin_cpu_init();
  return {__builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("avx2") != 0};
}

const CpuFeatures& features() {
  static const CpuFeatures detected = detect();
  return detected;
}
}  // namespace

bool cpuHasSsse3() { return features().ssse3; }
bool cpuHasAvx2() { return features().avx2; }
#else
bool cpuHasSsse3() { return false; }
bool cpuHasAvx2() { return false; }
#endif

const char* kernelBodiesBuilt() {
  if (ORVAN_HAVE_NEON) return "NEON";
  if (ORVAN_HAVE_AVX2) return "SSE2 SSSE3 AVX2";
  if (ORVAN_HAVE_SSE2) return "SSE2";
  return "";
}

// The order of the entries' choice: AVX2 bodies where the CPU has AVX2, SSSE3 table lookups
// where it has SSSE3, SSE2 otherwise (the x86-64 baseline); NEON is the ARM build's baseline.
const char* kernelSetInUse() {
  if (ORVAN_HAVE_NEON) return "NEON";
  if (ORVAN_HAVE_AVX2 && cpuHasAvx2()) return "AVX2";
  if (ORVAN_HAVE_SSSE3 && cpuHasSsse3()) return "SSSE3";
  if (ORVAN_HAVE_SSE2) return "SSE2";
  return "scalar";
}

}  // namespace orvan
