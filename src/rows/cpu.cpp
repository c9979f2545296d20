/*
 * Answers the x86 feature queries from one cached detection; other targets get constant false.
 */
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
  // The first query runs detect(); C++ initialises a local static once even when threads race.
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

}  // namespace orvan
