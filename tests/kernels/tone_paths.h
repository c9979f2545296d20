// Paths of the tone row kernels, shared by the kernel tests and benchmarks. Each path maps a
// whole row: a body, then the scalar code from the body's resume point. runsHere says whether
// this CPU has the instruction set; body is null for the entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/path_support.h"
#include "rows/cpu.h"
#include "rows/simd.h"
#include "rows/tone_rows.h"

namespace orvan {
namespace testing_support {

using MapSegmentRowBody = uint32_t (*)(const uint8_t*, uint32_t, const SegmentTable&, uint8_t*);
using ToneMapLumaRowBody = uint32_t (*)(const uint8_t*, uint32_t, const uint8_t*,
                                        const SegmentTable*, uint8_t*);
using ScaleChromaRowBody = uint32_t (*)(const uint8_t*, uint32_t, const uint8_t*, uint8_t*);

// Holds a whole-row run function beside the bare body it wraps. run returns nothing because it
// finishes the row; body returns the index where it stopped, which a test can check on its own.
struct MapSegmentRowPath {
  const char* name;
  bool (*runsHere)();
  void (*run)(const uint8_t* src, uint32_t length, const SegmentTable& table, uint8_t* dst);
  MapSegmentRowBody body;
};

struct ToneMapLumaRowPath {
  const char* name;
  bool (*runsHere)();
  // blockRow holds one table index for each block of eight pixels, the partial last block
  // included, so width 12 needs two entries. Each index selects a table in toneBank.
  void (*run)(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
              const SegmentTable* toneBank, uint8_t* dst);
  ToneMapLumaRowBody body;
};

// Several rows sharing one blockRow; the body path finishes every row with the scalar code.
struct ToneMapLumaRowsPath {
  // There is no body member here, so tests of this kernel can compare only the output, not the
  // resume point.
  const char* name;
  bool (*runsHere)();
  void (*run)(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
              const uint8_t* blockRow, const SegmentTable* toneBank, uint8_t* dst,
              size_t dstStride);
};

struct ScaleChromaRowPath {
  const char* name;
  bool (*runsHere)();
  // gains has one byte per block of eight samples, and the kernels read it as a signed value: 0x80
  // is -128.
  void (*run)(const uint8_t* src, uint32_t count, const uint8_t* gains, uint8_t* dst);
  ScaleChromaRowBody body;
};

// The body is a template argument, not a runtime one, so each instantiation is a plain function
// that fits the run pointer.
template <MapSegmentRowBody Body>
void mapSegmentRowThenScalar(const uint8_t* src, uint32_t length, const SegmentTable& table,
                             uint8_t* dst) {
  // Body runs while the arguments are evaluated, so its part of the row is stored before the
  // scalar code starts. With length 29 it returns 24 and the scalar code maps 24 to 28; a return
  // of 0 leaves it the whole row.
  mapSegmentRowScalar(src, length, table, dst, Body(src, length, table, dst));
}

template <ToneMapLumaRowBody Body>
void toneMapLumaRowThenScalar(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                              const SegmentTable* toneBank, uint8_t* dst) {
  // Both calls get the pointers to the start of the row. The resume point counts from there, so at
  // width 13 the scalar code starts at pixel 8 and still finds its table through blockRow[1].
  toneMapLumaRowScalar(src, width, blockRow, toneBank, dst,
                       Body(src, width, blockRow, toneBank, dst));
}

template <ScaleChromaRowBody Body>
void scaleChromaRowThenScalar(const uint8_t* src, uint32_t count, const uint8_t* gains,
                              uint8_t* dst) {
  scaleChromaRowScalar(src, count, gains, dst, Body(src, count, gains, dst));
}

// Entry stands outside the guards, so the array is never empty. The entry picks one body by
// itself; the named rows below reach the others too, such as SSSE3 on a CPU where the entry would
// take AVX2.
const MapSegmentRowPath kMapSegmentRowPaths[] = {
    {"Entry", runsEverywhere, mapSegmentRow, nullptr},
#if ORVAN_HAVE_NEON
    {"Neon", runsEverywhere, mapSegmentRowThenScalar<mapSegmentRowNeon>, mapSegmentRowNeon},
#endif
#if ORVAN_HAVE_SSSE3
    {"Ssse3", cpuHasSsse3, mapSegmentRowThenScalar<mapSegmentRowSsse3>, mapSegmentRowSsse3},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2", cpuHasAvx2, mapSegmentRowThenScalar<mapSegmentRowAvx2>, mapSegmentRowAvx2},
#endif
};

const ToneMapLumaRowPath kToneMapLumaRowPaths[] = {
    {"Entry", runsEverywhere, toneMapLumaRow, nullptr},
#if ORVAN_HAVE_NEON
    {"Neon", runsEverywhere, toneMapLumaRowThenScalar<toneMapLumaRowNeon>, toneMapLumaRowNeon},
#endif
#if ORVAN_HAVE_SSSE3
    {"Ssse3", cpuHasSsse3, toneMapLumaRowThenScalar<toneMapLumaRowSsse3>, toneMapLumaRowSsse3},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2", cpuHasAvx2, toneMapLumaRowThenScalar<toneMapLumaRowAvx2>, toneMapLumaRowAvx2},
#endif
};

// The lambda captures nothing, which lets it convert to the plain function pointer in run.
const ToneMapLumaRowsPath kToneMapLumaRowsPaths[] = {
    {"Entry", runsEverywhere, toneMapLumaRows},
#if ORVAN_HAVE_AVX2
    {"Avx2", cpuHasAvx2,
     [](const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
        const uint8_t* blockRow, const SegmentTable* toneBank, uint8_t* dst, size_t dstStride) {
       toneMapLumaRowsScalar(src, srcStride, width, rowCount, blockRow, toneBank, dst, dstStride,
                             toneMapLumaRowsAvx2(src, srcStride, width, rowCount, blockRow,
                                                 toneBank, dst, dstStride));
     }},
#endif
};

// This kernel has an SSE2 body and no SSSE3 one, unlike the two table kernels above.
const ScaleChromaRowPath kScaleChromaRowPaths[] = {
    {"Entry", runsEverywhere, scaleChromaRow, nullptr},
#if ORVAN_HAVE_NEON
    {"Neon", runsEverywhere, scaleChromaRowThenScalar<scaleChromaRowNeon>, scaleChromaRowNeon},
#endif
#if ORVAN_HAVE_SSE2
    {"Sse2", runsEverywhere, scaleChromaRowThenScalar<scaleChromaRowSse2>, scaleChromaRowSse2},
#endif
#if ORVAN_HAVE_AVX2
    {"Avx2", cpuHasAvx2, scaleChromaRowThenScalar<scaleChromaRowAvx2>, scaleChromaRowAvx2},
#endif
};

}  // namespace testing_support
}  // namespace orvan
