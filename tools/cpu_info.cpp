#include "cpu_info.h"

#include "lumivex.h"

#if defined(__arm__) || defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace lumivex_tool {
namespace {

struct CpuReport {
  std::string architecture;
  std::string offered;  // the sets this CPU has, as the kernels name them
  std::string chosen;   // the widest set the kernels use here
  std::string choices;  // what the kernels choose from on this architecture
};

CpuReport detectCpu() {
  CpuReport report;
#if defined(__x86_64__)
  report.architecture = "x86-64";
  report.choices = "SSE2 (always), SSSE3 and AVX2 when the CPU has them";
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
  report.chosen = __builtin_cpu_supports("avx2")    ? "AVX2"
                  : __builtin_cpu_supports("ssse3") ? "SSSE3"
                                                    : "SSE2";
#elif defined(__aarch64__)
  report.architecture = "AArch64";
  report.choices = "NEON (Advanced SIMD, always present on AArch64)";
  const unsigned long hwcap = getauxval(AT_HWCAP);
  report.offered = (hwcap & (1ul << 1)) != 0 ? "NEON" : "";  // HWCAP_ASIMD
  if ((hwcap & (1ul << 22)) != 0) report.offered += " SVE";  // HWCAP_SVE
  report.chosen = "NEON";
#elif defined(__arm__)
  report.architecture = "ARMv7";
  report.choices = "NEON (the ARMv7 build requires it)";
  const unsigned long hwcap = getauxval(AT_HWCAP);
  report.offered = (hwcap & (1ul << 12)) != 0 ? "NEON" : "";   // HWCAP_NEON
  if ((hwcap & (1ul << 16)) != 0) report.offered += " VFPv4";  // HWCAP_VFPv4
  report.chosen = (hwcap & (1ul << 12)) != 0 ? "NEON" : "none: this CPU lacks NEON";
#else
  report.architecture = "unknown";
  report.choices = "the scalar kernels only";
  report.chosen = "scalar";
#endif
  if (report.offered.empty()) report.offered = "none detected";
  return report;
}

}  // namespace

std::string describeLibraryAndCpu() {
  const CpuReport cpu = detectCpu();
  return std::string("library:  liblumivex ") + tovacommon_getVersion() + "\n" +
         "cpu:      " + cpu.architecture + ", offers " + cpu.offered + "\n" +
         "kernels:  choose from " + cpu.choices + "\n" + "in use:   " + cpu.chosen +
         " (unless the library was built with -DORVAN_SIMD=OFF)\n";
}

}  // namespace lumivex_tool
