#include "stages/tone_output.h"

#include <cmath>
#include <cstring>

#include "rows/toward.h"

namespace orvan {

int32_t blendWeight(float strength) {
  if (!(strength < 1.0f)) return kBlendOne;
  const int32_t weight = static_cast<int32_t>(std::lround(static_cast<double>(strength) * 32768.0));
  return weight < 0 ? 0 : (weight >= kBlendOne ? kBlendOne - 1 : weight);
}

int32_t toneBlendWeight(float strength) {
  if (!(strength < 1.0f)) return kToneBlendOne;
  const long weight = std::lround(static_cast<double>(strength) * kToneBlendOne);
  return weight < 0 ? 0 : (weight > kToneBlendOne ? kToneBlendOne : static_cast<int32_t>(weight));
}

// Only the RGBA front end's pass-through (frames too small for an engine) finishes its tiles
// here, so the blend is the plain loop.
void finishToneTile(const ToneOutput& toneOutput, const uint8_t* input, size_t inputStride,
                    uint8_t* tile, size_t tileStride, uint32_t rows, uint32_t bytes,
                    uint8_t* output, size_t outputStride, uint32_t y0, uint32_t x0,
                    uint32_t elementSize) {
  const int32_t weight = toneOutput.toneWeight;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* in = input + r * inputStride;
    uint8_t* row = tile + r * tileStride;
    // Upright, straight into the output: each byte is read before it is written, in place too.
    uint8_t* out = toneOutput.turned ? row : output + r * outputStride;
    for (uint32_t i = 0; i < bytes; ++i) out[i] = blendToward(in[i], row[i], weight);
  }
  if (toneOutput.turned)
    toneOutput.plane.storeStrip(tile, tileStride, y0, rows, x0, bytes / elementSize);
}

}  // namespace orvan
