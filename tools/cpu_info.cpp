#include "cpu_info.h"

#include "lumivex.h"
#include "rows/row_paths.h"

#if defined(__arm__) || defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace lumivex_tool {
namespace {

struct CpuReport {
  std::string architecture;
  std::string offered;  // the sets this CPU has, as the kernels name them
};

CpuReport detectCpu() {
  CpuReport report;
#if defined(__x86_64__)
  report.architecture = "x86-64";
  __builtin_cpu_init();
  const struct {
    const char* name;
    bool present;
  } sets[] = {{"SSE2", __builtin_cpu_supports("sse2") != 0},
              {"SSSE3", __builtin_cpu_supports("ssse3") != 0},
              {"SSE4.1", __builtin_cpu_supports("sse4.1") != 0},
              {"SSE4.2", __builtin_cpu_supports("sse4.2") != 0},
              {"AVX", __builtin_cpu_supports("avx") != 0},
              {"AVX2", __builtin_cpu_supports("avx2") != 0},
              {"AVX-512F", __builtin_cpu_supports("avx512f") != 0}};
  for (const auto& set : sets) {
    if (set.present) report.offered += std::string(report.offered.empty() ? "" : " ") + set.name;
  }
#elif defined(__aarch64__)
  report.architecture = "AArch64";
  const unsigned long hwcap = getauxval(AT_HWCAP);
  report.offered = (hwcap & (1ul << 1)) != 0 ? "NEON" : "";  // HWCAP_ASIMD
  if ((hwcap & (1ul << 22)) != 0) report.offered += " SVE";  // HWCAP_SVE
#elif defined(__arm__)
  report.architecture = "ARMv7";
  const unsigned long hwcap = getauxval(AT_HWCAP);
  report.offered = (hwcap & (1ul << 12)) != 0 ? "NEON" : "";   // HWCAP_NEON
  if ((hwcap & (1ul << 16)) != 0) report.offered += " VFPv4";  // HWCAP_VFPv4
#else
  report.architecture = "unknown";
#endif
  if (report.offered.empty()) report.offered = "none detected";
  return report;
}

// The instruction set's usual spelling, "AVX2" for the kernel layer's Avx2.
std::string pathName(orvan::RowPath path) {
  switch (path) {
    case orvan::RowPath::Scalar:
      return "scalar";
    case orvan::RowPath::Sse2:
      return "SSE2";
    case orvan::RowPath::Ssse3:
      return "SSSE3";
    case orvan::RowPath::Avx2:
      return "AVX2";
    case orvan::RowPath::Avx512:
      return "AVX-512 (VBMI)";
    case orvan::RowPath::Neon:
      return "NEON";
  }
  return orvan::rowPathName(path);
}

}  // namespace

// The kernel lines come from the library's own kernel layer (linked into the tool from the
// same build, with the same vector bodies): the paths this build has that this CPU runs, and
// the one the kernel entries choose.
std::string describeLibraryAndCpu() {
  const CpuReport cpu = detectCpu();
  std::string runs;
  for (orvan::RowPath path : {orvan::RowPath::Sse2, orvan::RowPath::Ssse3, orvan::RowPath::Avx2,
                              orvan::RowPath::Avx512, orvan::RowPath::Neon}) {
    if (orvan::rowPathRunsHere(path))
      runs += std::string(runs.empty() ? "" : ", ") + pathName(path);
  }
  return std::string("library:  liblumivex ") + tovacommon_getVersion() + "\n" +
         "cpu:      " + cpu.architecture + ", offers " + cpu.offered + "\n" + "kernels:  " +
         (runs.empty() ? "scalar code only (built with -DORVAN_SIMD=OFF, or no vector set here)"
                       : "scalar code and vector bodies for " + runs) +
         "\n" + "in use:   " + pathName(orvan::rowPathCeiling()) + "\n";
}

}  // namespace lumivex_tool
