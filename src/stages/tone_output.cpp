#include "stages/tone_output.h"

#include <cmath>
#include <cstring>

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

void finishToneTile(const ToneOutput& toneOutput, const uint8_t* input, size_t inputStride,
                    uint8_t* tile, size_t tileStride, uint32_t rows, uint32_t bytes, uint8_t* output,
                    size_t outputStride, uint32_t y0, uint32_t x0, uint32_t elementSize) {
  const bool blended = toneOutput.weight != kBlendOne;
  if (!toneOutput.turned) {
    // Blended straight into the output: each byte is read before it is written, in place too.
    for (uint32_t r = 0; r < rows; ++r) {
      blendTowardRow(input + r * inputStride, tile + r * tileStride, bytes, toneOutput.weight,
                     output + r * outputStride);
    }
    return;
  }
  if (blended) {
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* row = tile + r * tileStride;
      blendTowardRow(input + r * inputStride, row, bytes, toneOutput.weight, row);
    }
  }
  toneOutput.plane.storeStrip(tile, tileStride, y0, rows, x0, bytes / elementSize);
}

}  // namespace orvan
