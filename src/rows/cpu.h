// Optional x86 instruction sets, checked once per process. On other targets every query
// answers false.
#pragma once

namespace orvan {

bool cpuHasSsse3();
bool cpuHasAvx2();

// The vector bodies this build of the row kernels has: "SSE2 SSSE3 AVX2", "NEON", or "" when
// it was built without them (-DORVAN_SIMD=OFF).
const char* kernelBodiesBuilt();
// The widest set the kernel entries run on this CPU, as they choose it: "AVX2", "SSSE3",
// "SSE2", "NEON", or "scalar" when there are no vector bodies. Not part of the public API:
// the lumivex tool reports it.
const char* kernelSetInUse();

}  // namespace orvan
