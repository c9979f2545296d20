// Every compiled path of the colour row kernels, each running its body and then the scalar
// path from where the body stopped. Shared by the kernel tests and benchmarks.
#pragma once

#include <cstdint>

#include "kernels/path_support.h"
#include "rows/colour_rows.h"
#include "rows/cpu.h"
#include "rows/simd.h"

namespace orvan {

using testing_support::runsEverywhere;

// Tables that let one loop drive each build of a colour row kernel through a single signature. An
// entry pairs a function pointer with a check of the CPU, and the caller must ask runsHere before
// calling run, since being compiled in does not mean the processor can execute it. The #if guards
// keep out entries whose kernels this target does not build.
struct Nv21ToRgbaPath {
  const char* name;
  void (*run)(const uint8_t* lumaRow, const uint8_t* chromaRow, uint32_t width, uint8_t* rgbaRow);
  bool (*runsHere)();  // false where this CPU lacks the instruction set
};

struct RgbaToPlanePath {  // rgbaRowToLuma and rgbaRowToChroma share this form
  const char* name;
  // A plain function pointer, so the lambdas stored here must stay free of captures.
  void (*run)(const uint8_t* rgbaRow, uint32_t width, uint8_t* out);
  bool (*runsHere)();
};

// The unconditional "Entry" row keeps the table non-empty on a target with no vector path.
inline const Nv21ToRgbaPath kNv21RowToRgbaPaths[] = {
    {"Entry", nv21RowToRgba, runsEverywhere},
#if ORVAN_HAVE_NEON
    {"Neon",
     [](const uint8_t* y, const uint8_t* c, uint32_t n, uint8_t* out) {
       // The inner call is an argument, so it finishes first; its return value is the start
       // position from which the scalar path completes the row.
       nv21RowToRgbaScalar(y, c, n, out, nv21RowToRgbaNeon(y, c, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_SSE2
    {"Sse2",
     [](const uint8_t* y, const uint8_t* c, uint32_t n, uint8_t* out) {
       nv21RowToRgbaScalar(y, c, n, out, nv21RowToRgbaSse2(y, c, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2",
     [](const uint8_t* y, const uint8_t* c, uint32_t n, uint8_t* out) {
       // Calling this on a CPU without AVX2 could stop the process with an illegal instruction,
       // hence cpuHasAvx2 below.
       nv21RowToRgbaScalar(y, c, n, out, nv21RowToRgbaAvx2(y, c, n, out));
     },
     cpuHasAvx2},
#endif
};

inline const RgbaToPlanePath kRgbaRowToLumaPaths[] = {
    {"Entry", rgbaRowToLuma, runsEverywhere},
#if ORVAN_HAVE_NEON
    {"Neon",
     [](const uint8_t* p, uint32_t n, uint8_t* out) {
       rgbaRowToLumaScalar(p, n, out, rgbaRowToLumaNeon(p, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_SSE2
    {"Sse2",
     [](const uint8_t* p, uint32_t n, uint8_t* out) {
       rgbaRowToLumaScalar(p, n, out, rgbaRowToLumaSse2(p, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2",
     [](const uint8_t* p, uint32_t n, uint8_t* out) {
       rgbaRowToLumaScalar(p, n, out, rgbaRowToLumaAvx2(p, n, out));
     },
     cpuHasAvx2},
#endif
};

// Same signature as the luma table, so one test body can take either.
inline const RgbaToPlanePath kRgbaRowToChromaPaths[] = {
    {"Entry", rgbaRowToChroma, runsEverywhere},
#if ORVAN_HAVE_NEON
    {"Neon",
     [](const uint8_t* p, uint32_t n, uint8_t* out) {
       rgbaRowToChromaScalar(p, n, out, rgbaRowToChromaNeon(p, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_SSE2
    {"Sse2",
     [](const uint8_t* p, uint32_t n, uint8_t* out) {
       rgbaRowToChromaScalar(p, n, out, rgbaRowToChromaSse2(p, n, out));
     },
     runsEverywhere},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2",
     [](const uint8_t* p, uint32_t n, uint8_t* out) {
       rgbaRowToChromaScalar(p, n, out, rgbaRowToChromaAvx2(p, n, out));
     },
     cpuHasAvx2},
#endif
};

}  // namespace orvan
