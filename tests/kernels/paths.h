// Every path of every row kernel, shared by the kernel tests, the guard-page tests, the fuzzers
// and the benchmarks. A kernel's table is its entry, then one path per line of its body list
// (rows/row_paths.h): a body path runs the body, then the scalar reference from the body's
// resume point, as the entry does; the Scalar line runs the reference alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "rows/colour_rows.h"
#include "rows/output_rows.h"
#include "rows/pyramid_rows.h"
#include "rows/row_paths.h"
#include "rows/tone_rows.h"

namespace orvan {
namespace testing_support {

template <class... Args>
struct KernelPath {
  const char* name;
  RowPath path;            // the instruction set it needs; Scalar for the entry
  void (*entry)(Args...);  // the entry's path only
  using Scalar = void (*)(Args..., uint32_t);
  Scalar scalar;              // the reference, resuming at its last argument
  uint32_t (*body)(Args...);  // a body path only

  bool runsHere() const { return rowPathRunsHere(path); }
  bool isReference() const { return entry == nullptr && body == nullptr; }
  void run(Args... args) const {
    if (entry != nullptr) {
      entry(args...);
    } else {
      runRow(body, scalar, args...);  // as the entry runs its chosen body
    }
  }
};

template <class... Args, size_t N>
std::vector<KernelPath<Args...>> kernelPaths(void (*entry)(Args...),
                                             typename KernelPath<Args...>::Scalar scalar,
                                             const RowBody<uint32_t (*)(Args...)> (&bodies)[N]) {
  std::vector<KernelPath<Args...>> paths = {{"Entry", RowPath::Scalar, entry, scalar, nullptr}};
  for (const auto& line : bodies)
    paths.push_back({rowPathName(line.path), line.path, nullptr, scalar, line.body});
  return paths;
}

// The paths to check against the reference: all but the reference itself.
template <class Path>
std::vector<Path> checkedPaths(const std::vector<Path>& paths) {
  std::vector<Path> checked;
  for (const Path& path : paths) {
    if (!path.isReference()) checked.push_back(path);
  }
  return checked;
}

// A failing case prints as its path, not as the bytes of the struct.
template <class... Args>
void PrintTo(const KernelPath<Args...>& path, std::ostream* os) {
  *os << path.name;
}

inline const auto kDecimateRowPaths =
    kernelPaths(decimateRow, decimateRowScalar, kDecimateRowBodies);
inline const auto kAverageRowsPaths =
    kernelPaths(averageRows, averageRowsScalar, kAverageRowsBodies);
inline const auto kHalveRowPaths = kernelPaths(halveRow, halveRowScalar, kHalveRowBodies);
inline const auto kDoubleRowPaths = kernelPaths(doubleRow, doubleRowScalar, kDoubleRowBodies);

inline const auto kMapSegmentRowPaths =
    kernelPaths(mapSegmentRow, mapSegmentRowScalar, kMapSegmentRowBodies);
inline const auto kToneMapLumaRowPaths =
    kernelPaths(toneMapLumaRow, toneMapLumaRowScalar, kToneMapLumaRowBodies);
// The body path finishes every row with the scalar code; the entry finishes with the single-row
// entry.
inline const auto kToneMapLumaRowsPaths =
    kernelPaths(toneMapLumaRows, toneMapLumaRowsScalar, kToneMapLumaRowsBodies);
inline const auto kScaleChromaRowPaths =
    kernelPaths(scaleChromaRow, scaleChromaRowScalar, kScaleChromaRowBodies);
inline const auto kToneMapLumaRowsTowardPaths =
    kernelPaths(toneMapLumaRowsToward, toneMapLumaRowsTowardScalar, kToneMapLumaRowsTowardBodies);
inline const auto kScaleChromaRowTowardPaths =
    kernelPaths(scaleChromaRowToward, scaleChromaRowTowardScalar, kScaleChromaRowTowardBodies);

inline const auto kNv21RowToRgbaPaths =
    kernelPaths(nv21RowToRgba, nv21RowToRgbaScalar, kNv21RowToRgbaBodies);
inline const auto kNv21RowsToRgbaPaths =
    kernelPaths(nv21RowsToRgba, nv21RowsToRgbaScalar, kNv21RowsToRgbaBodies);
inline const auto kNv21RowToRgbaTowardPaths =
    kernelPaths(nv21RowToRgbaToward, nv21RowToRgbaTowardScalar, kNv21RowToRgbaTowardBodies);
inline const auto kRgbaRowToLumaPaths =
    kernelPaths(rgbaRowToLuma, rgbaRowToLumaScalar, kRgbaRowToLumaBodies);
inline const auto kRgbaRowToChromaPaths =
    kernelPaths(rgbaRowToChroma, rgbaRowToChromaScalar, kRgbaRowToChromaBodies);

inline const auto kReverseBytesPaths =
    kernelPaths(reverseBytes, reverseBytesScalar, kReverseBytesBodies);
inline const auto kReversePairsPaths =
    kernelPaths(reversePairs, reversePairsScalar, kReversePairsBodies);
inline const auto kReversePixelsPaths =
    kernelPaths(reversePixels, reversePixelsScalar, kReversePixelsBodies);
inline const auto kTransposeBytesPaths =
    kernelPaths(transposeBytes, transposeBytesScalar, kTransposeBytesBodies);
inline const auto kTransposePairsPaths =
    kernelPaths(transposePairs, transposePairsScalar, kTransposePairsBodies);
inline const auto kTransposePixelsPaths =
    kernelPaths(transposePixels, transposePixelsScalar, kTransposePixelsBodies);

using DecimateRowPath = decltype(kDecimateRowPaths)::value_type;
using AverageRowsPath = decltype(kAverageRowsPaths)::value_type;
using HalveRowPath = decltype(kHalveRowPaths)::value_type;
using DoubleRowPath = decltype(kDoubleRowPaths)::value_type;
using MapSegmentRowPath = decltype(kMapSegmentRowPaths)::value_type;
using ToneMapLumaRowPath = decltype(kToneMapLumaRowPaths)::value_type;
using ToneMapLumaRowsPath = decltype(kToneMapLumaRowsPaths)::value_type;
using ScaleChromaRowPath = decltype(kScaleChromaRowPaths)::value_type;
using ToneMapLumaRowsTowardPath = decltype(kToneMapLumaRowsTowardPaths)::value_type;
using ScaleChromaRowTowardPath = decltype(kScaleChromaRowTowardPaths)::value_type;
using Nv21ToRgbaPath = decltype(kNv21RowToRgbaPaths)::value_type;
using Nv21RowsToRgbaPath = decltype(kNv21RowsToRgbaPaths)::value_type;
using Nv21ToRgbaTowardPath = decltype(kNv21RowToRgbaTowardPaths)::value_type;
using ReverseRowPath = decltype(kReverseBytesPaths)::value_type;    // every element size alike
using TransposePath = decltype(kTransposeBytesPaths)::value_type;   // every element size alike
using RgbaToPlanePath = decltype(kRgbaRowToLumaPaths)::value_type;  // luma and chroma alike

}  // namespace testing_support
}  // namespace orvan
