#include "engine/rgba_frame_engine.h"

#include <algorithm>

#include "rows/colour_rows.h"
#include "runtime/worker_pool.h"
#include "stages/colour_conversion.h"

namespace orvan {

namespace {

constexpr uint32_t kMaxBands = 32;  // as many bands as a conversion has items, at the most

// The rows of a frame converted back tile by tile (rows of kTilePixels) into a buffer on the
// stack, then blended toward the input and stored, upright or turned.
class RgbaTiles {
 public:
  static constexpr uint32_t kTileBytes = 256;  // 64 pixels
  static constexpr uint32_t kTilePixels = kTileBytes / 4;
  static constexpr uint32_t kTileRows = 48;  // 12 KB of tile

  RgbaTiles(const cv::Mat& luma, const cv::Mat& chroma, const cv::Mat& input, const cv::Mat& output,
            const ToneOutput& finish)
      : luma(luma),
        chroma(chroma),
        input(input),
        outputData(output.data),
        outputStep(output.empty() ? 0 : output.step[0]),
        finish(finish) {}

  // Tiles as tall as the band (up to kTileRows): a turned tile then writes that many pixels
  // to each output row it touches, a whole cache line or more instead of a few pixels.
  void finishRows(uint32_t first, uint32_t end) const {
    const uint32_t width = static_cast<uint32_t>(luma.cols);
    uint8_t tile[kTileRows * kTileBytes];
    for (uint32_t y = first; y < end; y += kTileRows) {
      const uint32_t rows = std::min(kTileRows, end - y);
      const int top = static_cast<int>(y);
      for (uint32_t x = 0; x < width; x += kTilePixels) {  // widths are even: whole pairs
        const uint32_t pixels = std::min(kTilePixels, width - x);
        for (uint32_t r = 0; r < rows; ++r) {
          const int row = top + static_cast<int>(r);
          nv21RowToRgba(luma.ptr<uint8_t>(row) + x, chroma.ptr<uint8_t>(row / 2) + x, pixels,
                        tile + r * kTileBytes);
        }
        finishToneTile(finish, input.ptr<uint8_t>(top) + 4 * x, input.step[0], tile,
                       kTileBytes, rows, 4 * pixels,
                       finish.turned ? nullptr : outputData + y * outputStep + 4 * x,
                       outputStep, y, x, 4);
      }
    }
  }

 private:
  const cv::Mat& luma;
  const cv::Mat& chroma;
  const cv::Mat& input;
  uint8_t* outputData;  // the upright output's region; unused when turned
  size_t outputStep;
  const ToneOutput& finish;
};

// One band of block rows per item: the band from RGBA to NV21 (unless that was done before),
// the engine's tone map of its block rows (safe on several threads for disjoint bands), then
// the band back to RGBA.
class BandStage final : public StageNode {
 public:
  BandStage(RgbaToNv21Stage* convertIn, EnhanceEngine& engine, Nv21ToRgbaStage& convertOut,
            const RgbaTiles* tiles = nullptr)
      : StageNode((engine.blockRowCount() + perBand(engine.blockRowCount()) - 1) /
                      perBand(engine.blockRowCount()),
                  kMaxBands, 0),
        convertIn(convertIn),
        engine(engine),
        convertOut(convertOut),
        tiles(tiles),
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
    if (tiles != nullptr) {
      tiles->finishRows(kBlockRows * first, kBlockRows * end);
    } else {
      convertOut.convertRows(kBlockRows * first, kBlockRows * end);
    }
  }
  void finish() override { engine.endToneMap(); }

 private:
  static uint32_t perBand(uint32_t blockRows) { return (blockRows + kMaxBands - 1) / kMaxBands; }

  RgbaToNv21Stage* convertIn;  // null: the planes are converted already
  EnhanceEngine& engine;
  Nv21ToRgbaStage& convertOut;
  const RgbaTiles* tiles;  // null: rows converted straight into the output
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
  runRgbaFrame(input, output, ToneOutput{});
}

void RgbaFrameEngine::runRgbaFrame(const cv::Mat& input, cv::Mat& output,
                                   const ToneOutput& finish) {
  const int rows = input.rows, cols = input.cols;
  luma.create(rows, cols, CV_8UC1);  // cv::Mat::create keeps memory of the right size
  chroma.create(rows / 2, cols / 2, CV_8UC2);
  if (!finish.turned) output.create(rows, cols, CV_8UC4);  // right size: written in place
  // A blend reads every input row when its output row is written: an input that the output
  // overlaps other than row for row is copied first.
  const bool overlaps = !finish.turned && overlapsOtherwise(input, output);
  const cv::Mat source = overlaps && !finish.plain() ? input.clone() : input;
  RgbaToNv21Stage convertIn(source, chroma, luma);
  const bool fuseIn = !overlaps;
  if (fuseIn) {
    // The measurements read these luma rows alone; the bands convert them again, alike.
    for (int y = 0; y < rows; y += kLumaSampleStep)
      convertIn.convertLumaRow(static_cast<uint32_t>(y));
  } else {
    convertRgbaToNv21(source, luma, chroma);
  }
  // The measurements and the tone tables take 30-50 us, and the workers' spin since the last
  // frame may run out meanwhile: restart it, so that they are awake for the bands.
  workerPool().prewake();
  // Mapped in place: the tone stages write each byte after reading it.
  bindPorts(luma, chroma, luma, chroma);
  measure();
  Nv21ToRgbaStage convertOut(luma, chroma, finish.turned ? luma : output);
  const RgbaTiles tiles(luma, chroma, source, output, finish);
  BandStage bands(fuseIn ? &convertIn : nullptr, *this, convertOut,
                  finish.plain() ? nullptr : &tiles);
  // Three passes over each pixel: worth the pool where one conversion alone would be.
  runAlongsideCaller(
      bands, worthSharing(uint64_t{static_cast<uint32_t>(rows)} * static_cast<uint32_t>(cols)));
}

EnhanceEngine* buildRgbaFrameEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new RgbaFrameEngine(processedWidth, processedHeight);
}

}  // namespace orvan
