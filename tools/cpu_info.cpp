#include "cpu_info.h"

#include "lumivex.h"
#include "rows/cpu.h"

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

}  // namespace

// The kernel lines come from the library's own kernel layer (linked into the tool from the
// same build, with the same vector bodies): which bodies were built and which one the entries
// choose on this CPU.
std::string describeLibraryAndCpu() {
  const CpuReport cpu = detectCpu();
  const std::string built = orvan::kernelBodiesBuilt();
  return std::string("library:  liblumivex ") + tovacommon_getVersion() + "\n" +
         "cpu:      " + cpu.architecture + ", offers " + cpu.offered + "\n" + "kernels:  " +
         (built.empty() ? "scalar only (built with -DORVAN_SIMD=OFF)"
                        : "vector bodies for " + built) +
         "\n" + "in use:   " + orvan::kernelSetInUse() + "\n";
}

}  // namespace lumivex_tool
