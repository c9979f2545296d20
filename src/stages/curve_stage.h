// Turns the frame's peakLevel into its two tone tables: lumaToneTable, a monotone curve that
// spreads the levels around the dominant brightness, and chromaToneTable, a matching chroma
// gain in 1/32. One item that does nothing; the work is in prepare.
#pragma once

#include <memory>

#include "runtime/stage_node.h"
#include "stages/tone_tables.h"

namespace orvan {

// The bump centre b of a peak level: the level on the 0..1 scale (level / 256), times 0.9.
float bumpCentre(float peakLevel);
// Rewrites both 256-byte tables for the bump centre b.
void buildToneTables(uint8_t* lumaTable, uint8_t* chromaTable, float b);

// The steps of buildToneTables, for tests: the weight 4 / (1 + 64 (i/256 - centre)^2) + 1 of
// every level i < 256 as a float, and the sum of those 256 weights (exact, in double).
void computeCurveWeights(double centre, float* weights);
double sumOfCurveWeights(const float* weights);

class CurveStage final : public StageNode {
 public:
  CurveStage(std::shared_ptr<float> peakLevel, std::shared_ptr<ToneTable> lumaToneTable,
             std::shared_ptr<ToneTable> chromaToneTable);
  void processChunk(uint32_t) override {}
  void prepare() override;  // start of frame, after the histogram's group: rewrites both tables

 private:
  std::shared_ptr<float> peakLevel;
  std::shared_ptr<ToneTable> lumaToneTable;
  std::shared_ptr<ToneTable> chromaToneTable;
};

}  // namespace orvan
