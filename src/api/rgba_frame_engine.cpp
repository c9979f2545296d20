#include "api/rgba_frame_engine.h"

#include <algorithm>

#include "common/colour_conversion.h"

namespace orvan {

namespace {

constexpr uint32_t kBlockRows = 8;  // luma rows per baseMap row: one item of each tone stage
constexpr uint32_t kMaxBands = 32;  // as many bands as a conversion has items, at the most

// One band of block rows per item: the luma and the chroma tone stage's items of those block
// rows (each on its own scratch row, so bands run at once), then the band's rows to RGBA.
class ToneAndConvertStage final : public StageNode {
 public:
  ToneAndConvertStage(StageNode& lumaTone, StageNode& chromaTone, Nv21ToRgbaStage& convert,
                      uint32_t blockRows)
      : StageNode((blockRows + bandRows(blockRows) - 1) / bandRows(blockRows), kMaxBands, 0),
        lumaTone(lumaTone),
        chromaTone(chromaTone),
        convert(convert),
        blockRows(blockRows),
        blocksPerBand(bandRows(blockRows)) {}

  void prepare() override {  // on the calling thread, before any band: the tone tables
    lumaTone.prepare();
    chromaTone.prepare();
  }
  void processChunk(uint32_t k) override {
    const uint32_t first = k * blocksPerBand, end = std::min(blockRows, first + blocksPerBand);
    for (uint32_t b = first; b < end; ++b) {
      lumaTone.processChunk(b);
      chromaTone.processChunk(b);
    }
    convert.convertRows(kBlockRows * first, kBlockRows * end);
  }
  void finish() override {
    lumaTone.finish();
    chromaTone.finish();
  }

 private:
  static uint32_t bandRows(uint32_t blockRows) { return (blockRows + kMaxBands - 1) / kMaxBands; }

  StageNode& lumaTone;
  StageNode& chromaTone;
  Nv21ToRgbaStage& convert;
  uint32_t blockRows;
  uint32_t blocksPerBand;
};

StageNode* onlyNode(const NodeGroup& group) {
  CV_Assert(group.entries.size() == 1);
  return group.entries.front().first;
}

}  // namespace

RgbaFrameEngine::RgbaFrameEngine(uint32_t width, uint32_t height) : EnhanceEngine(width, height) {
  // The graph ends with the luma tone group and the chroma tone group, one item per block row.
  CV_Assert(groups.size() >= 2);
  lumaTone = onlyNode(*groups[groups.size() - 2]);
  chromaTone = onlyNode(*groups[groups.size() - 1]);
  CV_Assert(lumaTone->chunkCount == height / kBlockRows &&
            chromaTone->chunkCount == height / kBlockRows);
}

void RgbaFrameEngine::runRgbaFrame(const cv::Mat& input, cv::Mat& output) {
  convertRgbaToNv21(input, luma, chroma);  // cv::Mat::create keeps memory of the right size
  // Mapped in place: the tone stages write each byte after reading it, and no stage reads the
  // input planes after them.
  bindPorts(luma, chroma, luma, chroma);
  for (size_t g = 0; g + 2 < groups.size(); ++g) groups[g]->runSequential();
  output.create(luma.rows, luma.cols, CV_8UC4);  // right size: written in place
  Nv21ToRgbaStage convert(luma, chroma, output);
  ToneAndConvertStage fused(*lumaTone, *chromaTone, convert, lumaTone->chunkCount);
  // Tone mapping and converting cost more per pixel than converting alone.
  runAlongsideCaller(fused, worthSharingNv21ToRgba(uint64_t{static_cast<uint32_t>(luma.rows)} *
                                                   static_cast<uint32_t>(luma.cols)));
}

EnhanceEngine* buildRgbaFrameEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new RgbaFrameEngine(processedWidth, processedHeight);
}

}  // namespace orvan
