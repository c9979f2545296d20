// The engine's tone map in bands of block rows, one band per work item, on the calling thread
// together with the worker pool. The RGBA path fuses each band with its conversions; the NV21
// path runs the bands alone.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "engine/enhance_engine.h"
#include "runtime/stage_node.h"
#include "stages/colour_conversion.h"

namespace orvan {

// What follows the tone map of a band: its luma rows [first, end) made into the output, on the
// band's thread (disjoint bands at once).
class BandOutput {
 public:
  virtual void finishRows(uint32_t first, uint32_t end) const = 0;

 protected:
  ~BandOutput() = default;
};

// One band of block rows per item: the band from RGBA to NV21 (when convertIn is given), the
// engine's tone map of its block rows (disjoint bands run at once), then the band's output
// (when output is given). prepare and finish are the engine's beginToneMap and endToneMap, so a
// run of this node is the whole second phase of a frame whose measure has run.
class ToneMapBands final : public StageNode {
 public:
  static constexpr uint32_t kMaxBands = 32;  // as many as a conversion has items, at the most

  ToneMapBands(EnhanceEngine& engine, RgbaToNv21Stage* convertIn, const BandOutput* output);
  void prepare() override { engine.beginToneMap(); }  // on the calling thread, before any band
  void processChunk(uint32_t k) override;
  void finish() override { engine.endToneMap(); }

  uint32_t blocksPerBand;  // the last band may have fewer

 private:
  EnhanceEngine& engine;
  RgbaToNv21Stage* convertIn;  // null: the planes are NV21 already
  const BandOutput* output;    // null: the output is the NV21 planes
};

// The NV21 front end's frame: runFrame, with the block rows shared by at most
// engine.controls.threads threads (the caller included; 0: the caller and the pool) when the
// frame is large enough to pay for it. The bytes are runFrame's for every count.
void runNv21Frame(EnhanceEngine& engine, const cv::Mat& inLuma, const cv::Mat& inChroma,
                  const cv::Mat& outLuma, const cv::Mat& outChroma);

}  // namespace orvan
