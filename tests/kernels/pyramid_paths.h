// Every path of the pyramid row kernels, shared by the kernel tests and benchmarks. A body path
// runs the body, then the scalar reference from the body's resume point, which is how the entry
// uses it.
#pragma once

#include <cstdint>

#include "kernels/path_support.h"
#include "rows/cpu.h"
#include "rows/pyramid_rows.h"
#include "rows/simd.h"

namespace orvan {
namespace testing_support {

template <class Run>
struct KernelPath {
  const char* name;
  Run run;
  bool (*runsHere)();  // false where this CPU lacks the instruction set
};

using DecimateRowRun = void (*)(const uint8_t* in, uint32_t width, uint32_t step, uint8_t* out);
using AverageRowsRun = void (*)(const uint8_t* rowA, const uint8_t* rowB, uint32_t length,
                                uint8_t* out);
using HalveRowRun = void (*)(const uint8_t* in, uint32_t length, uint8_t* out);
using DoubleRowRun = void (*)(const uint8_t* in, uint32_t outLength, uint8_t* out);

// x86 keeps the scalar loop for decimateRow: it reads one byte in 16 of a cold row, and no
// vector form was faster there.
inline const KernelPath<DecimateRowRun> kDecimateRowPaths[] = {
    {"Entry", decimateRow, runsEverywhere},
#if ORVAN_HAVE_NEON
    {"Neon",
     [](const uint8_t* in, uint32_t width, uint32_t step, uint8_t* out) {
       decimateRowScalar(in, width, step, out, decimateRowNeon(in, width, step, out));
     },
     runsEverywhere},
#endif
};

inline const KernelPath<AverageRowsRun> kAverageRowsPaths[] = {
    {"Entry", averageRows, runsEverywhere},
#if ORVAN_HAVE_NEON
    {"Neon",
     [](const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out) {
       averageRowsScalar(a, b, n, out, averageRowsNeon(a, b, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_SSE2
    {"Sse2",
     [](const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out) {
       averageRowsScalar(a, b, n, out, averageRowsSse2(a, b, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2",
     [](const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out) {
       averageRowsScalar(a, b, n, out, averageRowsAvx2(a, b, n, out));
     },
     cpuHasAvx2},
#endif
};

inline const KernelPath<HalveRowRun> kHalveRowPaths[] = {
    {"Entry", halveRow, runsEverywhere},
#if ORVAN_HAVE_NEON
    {"Neon",
     [](const uint8_t* in, uint32_t n, uint8_t* out) {
       halveRowScalar(in, n, out, halveRowNeon(in, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_SSE2
    {"Sse2",
     [](const uint8_t* in, uint32_t n, uint8_t* out) {
       halveRowScalar(in, n, out, halveRowSse2(in, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2",
     [](const uint8_t* in, uint32_t n, uint8_t* out) {
       halveRowScalar(in, n, out, halveRowAvx2(in, n, out));
     },
     cpuHasAvx2},
#endif
};

inline const KernelPath<DoubleRowRun> kDoubleRowPaths[] = {
    {"Entry", doubleRow, runsEverywhere},
#if ORVAN_HAVE_NEON
    {"Neon",
     [](const uint8_t* in, uint32_t m, uint8_t* out) {
       doubleRowScalar(in, m, out, doubleRowNeon(in, m, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_SSE2
    {"Sse2",
     [](const uint8_t* in, uint32_t m, uint8_t* out) {
       doubleRowScalar(in, m, out, doubleRowSse2(in, m, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2",
     [](const uint8_t* in, uint32_t m, uint8_t* out) {
       doubleRowScalar(in, m, out, doubleRowAvx2(in, m, out));
     },
     cpuHasAvx2},
#endif
};

}  // namespace testing_support
}  // namespace orvan
