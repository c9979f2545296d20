#include "engine/rgba_frame_engine.h"

#include <algorithm>

#include "runtime/worker_pool.h"
#include "stages/colour_conversion.h"

namespace orvan {

namespace {

constexpr uint32_t kMaxBands = 32;  // as many bands as a conversion has items, at the most

// One band of block rows per item: the band from RGBA to NV21 (unless that was done before),
// the engine's tone map of its block rows (safe on several threads for disjoint bands), then
// the band back to RGBA.
class BandStage final : public StageNode {
 public:
  BandStage(RgbaToNv21Stage* convertIn, EnhanceEngine& engine, Nv21ToRgbaStage& convertOut)
      : StageNode((engine.blockRowCount() + perBand(engine.blockRowCount()) - 1) /
                      perBand(engine.blockRowCount()),
                  kMaxBands, 0),
        convertIn(convertIn),
        engine(engine),
        convertOut(convertOut),
        blockRows(engine.blockRowCount()),
        blocksPerBand(perBand(engine.blockRowCount())) {}

  void prepare() override { engine.beginToneMap(); }  // on the calling thread, before any band
  void processChunk(uint32_t k) override {
    const uint32_t first = k * blocksPerBand, end = std::min(blockRows, first + blocksPerBand);
    constexpr uint32_t kBlockRows = EnhanceEngine::kBlockRows;
    constexpr uint32_t kPairsPerBlock = kBlockRows / 2;
    if (convertIn != nullptr)
      convertIn->convertRowPairs(kPairsPerBlock * first, kPairsPerBlock * end);
    engine.toneMapBlockRows(first, end);
    convertOut.convertRows(kBlockRows * first, kBlockRows * end);
  }
  void finish() override { engine.endToneMap(); }

 private:
  static uint32_t perBand(uint32_t blockRows) { return (blockRows + kMaxBands - 1) / kMaxBands; }

  RgbaToNv21Stage* convertIn;  // null: the planes are converted already
  EnhanceEngine& engine;
  Nv21ToRgbaStage& convertOut;
  uint32_t blockRows;
  uint32_t blocksPerBand;
};

// Whether writing b could change bytes of a that are still to be read, other than b being a
// itself (which a band handles by reading its rows first).
bool overlapsOtherwise(const cv::Mat& a, const cv::Mat& b) {
  if (a.data == b.data && a.step[0] == b.step[0]) return false;
  const uint8_t* aEnd = a.data + (a.rows - 1) * a.step[0] + a.cols * a.elemSize();
  const uint8_t* bEnd = b.data + (b.rows - 1) * b.step[0] + b.cols * b.elemSize();
  return a.data < bEnd && b.data < aEnd;
}

}  // namespace

RgbaFrameEngine::RgbaFrameEngine(uint32_t width, uint32_t height) : EnhanceEngine(width, height) {}

void RgbaFrameEngine::runRgbaFrame(const cv::Mat& input, cv::Mat& output) {
  const int rows = input.rows, cols = input.cols;
  luma.create(rows, cols, CV_8UC1);  // cv::Mat::create keeps memory of the right size
  chroma.create(rows / 2, cols / 2, CV_8UC2);
  output.create(rows, cols, CV_8UC4);  // right size: written in place
  RgbaToNv21Stage convertIn(input, chroma, luma);
  const bool fuseIn = !overlapsOtherwise(input, output);
  if (fuseIn) {
    // The measurements read these luma rows alone; the bands convert them again, alike.
    for (int y = 0; y < rows; y += kLumaSampleStep)
      convertIn.convertLumaRow(static_cast<uint32_t>(y));
  } else {
    convertRgbaToNv21(input, luma, chroma);
  }
  // The measurements and the tone tables take 30-50 us, and the workers' spin since the last
  // frame may run out meanwhile: restart it, so that they are awake for the bands.
  workerPool().prewake();
  // Mapped in place: the tone stages write each byte after reading it.
  bindPorts(luma, chroma, luma, chroma);
  measure();
  Nv21ToRgbaStage convertOut(luma, chroma, output);
  BandStage bands(fuseIn ? &convertIn : nullptr, *this, convertOut);
  // Three passes over each pixel: worth the pool where one conversion alone would be.
  runAlongsideCaller(
      bands, worthSharing(uint64_t{static_cast<uint32_t>(rows)} * static_cast<uint32_t>(cols)));
}

EnhanceEngine* buildRgbaFrameEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new RgbaFrameEngine(processedWidth, processedHeight);
}

}  // namespace orvan
