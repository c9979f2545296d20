// How a tone stage writes its rows: the enhanced bytes where the input was (plain), blended
// toward the input by a strength, stored turned into an oriented output plane, or both. The
// plain form is the stage's own straight path; the others map a tile of rows at a time into a
// small buffer on the stack, so a tile is blended and stored while it is in cache.
#pragma once

#include <cstdint>

#include "rows/output_rows.h"
#include "stages/oriented_plane.h"

namespace orvan {

// A tile is at most 16 KB, in L1 with its input: one block row of 2048-byte rows, or, turned a
// quarter, 8 block rows of 256-byte rows, so that the tile writes 64 bytes, a cache line, to
// each output row it reaches while the row kernels still get rows long enough for their widest
// steps (64-byte rows measured 1.8x slower at 1080p: the kernels' setup per row dominated).
constexpr uint32_t kToneTileMaxBytes = 16384;
constexpr uint32_t kToneTileBlockRows = 8;  // turned a quarter
constexpr uint32_t kToneTileLumaBytes = kToneTileMaxBytes / (8 * kToneTileBlockRows);
constexpr uint32_t kToneUprightTileLumaBytes = kToneTileMaxBytes / 8;
// Block rows of a tile and the bytes of its luma rows, for an output turned a quarter or not.
inline uint32_t toneTileBlockRows(bool turned) { return turned ? kToneTileBlockRows : 1; }
inline uint32_t toneTileLumaBytes(bool turned) {
  return turned ? kToneTileLumaBytes : kToneUprightTileLumaBytes;
}

// The Q7 share of the enhanced bytes that the NV21 tone kernels blend with (rows/tone_rows.h):
// round(strength * 128), 128 at 1. Within 1/256 of the strength, which keeps each sample within
// 1 of the rounded exact blend: the rounding adds at most 1/2 and 255 / 256 the weight's.
constexpr int32_t kToneBlendOne = 128;
int32_t toneBlendWeight(float strength);

struct ToneOutput {
  int32_t weight = kBlendOne;          // Q15 share of the enhanced bytes; kBlendOne: all of them
  int32_t toneWeight = kToneBlendOne;  // the same share in Q7, for the tone kernels
  bool turned = false;                 // rows go to `plane`, not to the stage's output port
  OrientedPlane plane;

  bool plain() const { return weight == kBlendOne && !turned; }
  bool transposed() const { return turned && plane.transposed(); }
};

// The Q15 weight of a strength in [0, 1]: kBlendOne for 1, else round(strength * 32768), at
// most kBlendOne - 1.
int32_t blendWeight(float strength);

// Asks the cache for the rows of the next tile: rows of `bytes` bytes from p, stride apart.
// A tile reads a short piece of each of many rows, which the hardware's stream prefetchers do
// not follow.
inline void prefetchTile(const uint8_t* p, size_t stride, uint32_t rows, uint32_t bytes) {
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + r * stride + b);
  }
}

// Finishes a tile of mapped rows: blends each toward its input row by toneWeight (rows/toward.h)
// and writes the rows to output (rows outputStride apart) or, turned, to the oriented plane at
// upright element (y0, x0). tile rows are tileStride apart and `bytes` long; elementSize bytes
// an element.
void finishToneTile(const ToneOutput& toneOutput, const uint8_t* input, size_t inputStride,
                    uint8_t* tile, size_t tileStride, uint32_t rows, uint32_t bytes,
                    uint8_t* output, size_t outputStride, uint32_t y0, uint32_t x0,
                    uint32_t elementSize);

}  // namespace orvan
