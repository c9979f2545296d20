// The processing core for one processed frame size W x H. A frame goes through two phases:
// measure (the pyramid, the blur and the curves, on the calling thread) and the tone map of its
// block rows (the luma and the chroma tone stage), which disjoint ranges of block rows may run
// at once on different threads. runFrame is both phases on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "engine/frame_controls.h"
#include "runtime/node_group.h"

namespace orvan {

class LumaToneStage;
class ChromaToneStage;

// Aligned to 8: a front end keeps the mark of its call in the low three bits of its pointer.
class alignas(8) EnhanceEngine {
 public:
  // measure reads the input luma plane's rows 0, kLumaSampleStep, 2 * kLumaSampleStep ... and
  // no other pixel of the ports; everything after it reads only what measure made and the
  // block rows it maps.
  static constexpr int32_t kLumaSampleStep = 16;
  static constexpr uint32_t kBlockRows = 8;  // luma rows of one block row (4 chroma rows)

  // Allocates every buffer and node; W and H are multiples of 8 and at least 72. The ports
  // stay empty until bindPorts.
  EnhanceEngine(uint32_t width, uint32_t height);
  EnhanceEngine(const EnhanceEngine&) = delete;
  EnhanceEngine& operator=(const EnhanceEngine&) = delete;
  virtual ~EnhanceEngine();

  uint32_t width() const { return frameWidth; }
  uint32_t height() const { return frameHeight; }
  uint32_t blockRowCount() const { return frameHeight / kBlockRows; }

  // Points the ports at the caller's planes (headers only, nothing copied). The planes must
  // be H x W (CV_8UC1) and H/2 x W/2 (CV_8UC2); they may be regions, and the outputs may be
  // the inputs themselves.
  void bindPorts(const cv::Mat& inLuma, const cv::Mat& inChroma, const cv::Mat& outLuma,
                 const cv::Mat& outChroma);
  // The frame's measurements, up to the tone tables' curves: sampleGroup, which reads only the
  // sampled luma rows into level1, then measureSamples' groups.
  void measure();
  // The same measurements from samples taken elsewhere (a GPU's readback), the ports unread:
  // `samples` is CV_8UC1 of sampleSize(), any row stride, its (i, k) the luma of pixel
  // (kLumaSampleStep * k, kLumaSampleStep * i). Copied into level1, so the frame's tables and
  // the smoothed level are those measure gives on a plane with these samples.
  void measureSamples(const cv::Mat& samples);
  // level1's size: a sample per kLumaSampleStep pixels across and down, sides rounded up.
  cv::Size sampleSize() const { return level1.size(); }
  // The tone stages' per-frame tables (the luma bank, the chroma gains), on the calling thread,
  // after measure and before any block row.
  void beginToneMap();
  // The luma and chroma tone maps of block rows [first, end). Calls for disjoint ranges may
  // run at once on different threads, between beginToneMap and endToneMap.
  void toneMapBlockRows(uint32_t first, uint32_t end);
  // After every block row has been mapped.
  void endToneMap();
  // bindPorts, measure, beginToneMap, every block row and endToneMap, on the calling thread.
  void runFrame(const cv::Mat& inLuma, const cv::Mat& inChroma, const cv::Mat& outLuma,
                const cv::Mat& outChroma);

  // The next frame is measured as the first one after construction: no smoothed level.
  void restartTemporal() { *peakLevel = -1.0f; }

  LumaToneStage& lumaTone() { return *lumaToneStage; }
  ChromaToneStage& chromaTone() { return *chromaToneStage; }

  FrameControls controls;  // the owning object's, carried from engine to engine by init
  // The input of a frame turned in place (180 degrees or a mirror), copied before the frame
  // writes over it: luma and chroma, or the RGBA frame alone. Made by the first such frame and
  // kept, so later ones allocate nothing.
  cv::Mat inPlaceSource[2];

  // The sampling of the luma port into level1, whose items may run at once.
  std::unique_ptr<NodeGroup> sampleGroup;
  // The groups measure runs after it, in order, reading level1 on: the histogram with the
  // pyramid down, the blur, the pyramid up to the baseMap, the curves.
  std::vector<std::unique_ptr<NodeGroup>> measureGroups;
  // Every stage that uses a port holds this same cv::Mat object, so a rebinding is seen by all.
  std::shared_ptr<cv::Mat> inputLuma;
  std::shared_ptr<cv::Mat> inputChroma;
  std::shared_ptr<cv::Mat> outputLuma;
  std::shared_ptr<cv::Mat> outputChroma;

 private:
  // Fills measureGroups and the tone stages for W x H.
  void buildGraph();

  uint32_t frameWidth;
  uint32_t frameHeight;
  cv::Mat level1;                    // the luma samples, written by sampleGroup or measureSamples
  std::shared_ptr<float> peakLevel;  // the one level carried from frame to frame
  std::unique_ptr<LumaToneStage> lumaToneStage;
  std::unique_ptr<ChromaToneStage> chromaToneStage;
};

}  // namespace orvan
