#include "engine/rgba_frame_engine.h"

#include <algorithm>

#include "engine/tone_map_bands.h"
#include "rows/colour_rows.h"
#include "rows/toward.h"
#include "runtime/shared_run.h"
#include "runtime/worker_pool.h"
#include "stages/colour_conversion.h"

namespace orvan {

namespace {

// The rows of a band converted straight into the output.
class ConvertedRows final : public BandOutput {
 public:
  explicit ConvertedRows(Nv21ToRgbaStage& convert) : convert(convert) {}
  void finishRows(uint32_t first, uint32_t end) const override { convert.convertRows(first, end); }

 private:
  Nv21ToRgbaStage& convert;
};

// The rows of a frame converted back and blended toward the input in the same step
// (nv21RowToRgbaToward), upright straight into the output, turned tile by tile (rows of
// kTilePixels) through a buffer on the stack that the oriented plane stores.
class RgbaTiles final : public BandOutput {
 public:
  static constexpr uint32_t kTileBytes = 512;  // 128 pixels
  static constexpr uint32_t kTilePixels = kTileBytes / 4;
  static constexpr uint32_t kTileRows = 48;        // 24 KB of tile
  static constexpr uint32_t kFlippedTileRows = 6;  // of 1024 pixels

  RgbaTiles(const cv::Mat& luma, const cv::Mat& chroma, const cv::Mat& input, const cv::Mat& output,
            const ToneOutput& finish)
      : luma(luma),
        chroma(chroma),
        input(input),
        outputData(output.data),
        outputStep(output.empty() ? 0 : output.step[0]),
        finish(finish) {}

  // Tiles as tall as the band (up to kTileRows): a tile turned a quarter then writes that
  // many pixels to each output row it touches, a whole cache line or more instead of a few
  // pixels. Rows that stay rows (half turn, mirror) go in tiles of a few long rows, so that the
  // stores run along the output rows as the upright ones do.
  void finishRows(uint32_t first, uint32_t end) const override {
    const uint32_t width = static_cast<uint32_t>(luma.cols);
    if (!finish.turned) {
      blendRows(first, end, width);
      return;
    }
    uint8_t tile[kTileRows * kTileBytes];
    const bool alongRows = finish.turned && !finish.transposed();
    const uint32_t tileRows = alongRows ? kFlippedTileRows : kTileRows;
    const uint32_t tileBytes = alongRows ? sizeof tile / kFlippedTileRows : kTileBytes;
    for (uint32_t y = first; y < end; y += tileRows) {
      const uint32_t rows = std::min(tileRows, end - y);
      const int top = static_cast<int>(y);
      for (uint32_t x = 0; x < width; x += tileBytes / 4) {  // widths are even: whole pairs
        const uint32_t pixels = std::min(tileBytes / 4, width - x);
        if (finish.toneWeight >= kTowardOne) {
          // Bands start on block rows, so the tile's first row is even: its chroma rows go by
          // twos.
          nv21RowsToRgba(luma.ptr<uint8_t>(top) + x, luma.step[0],
                         chroma.ptr<uint8_t>(top / 2) + x, chroma.step[0], pixels, rows, tile,
                         tileBytes);
        } else {
          for (uint32_t r = 0; r < rows; ++r) {
            const int row = top + static_cast<int>(r);
            nv21RowToRgbaToward(luma.ptr<uint8_t>(row) + x, chroma.ptr<uint8_t>(row / 2) + x,
                                pixels, input.ptr<uint8_t>(row) + 4 * x, finish.toneWeight,
                                tile + r * tileBytes);
          }
        }
        finish.plane.storeStrip(tile, tileBytes, y, rows, x, pixels);
      }
    }
  }

 private:
  // Upright: each row converted and blended straight into the output. Each pixel's input is
  // read before its output is written, so the output may be the input.
  void blendRows(uint32_t first, uint32_t end, uint32_t width) const {
    for (uint32_t y = first; y < end; ++y) {
      const int row = static_cast<int>(y);
      nv21RowToRgbaToward(luma.ptr<uint8_t>(row), chroma.ptr<uint8_t>(row / 2), width,
                          input.ptr<uint8_t>(row), finish.toneWeight, outputData + y * outputStep);
    }
  }

  const cv::Mat& luma;
  const cv::Mat& chroma;
  const cv::Mat& input;
  uint8_t* outputData;  // the upright output's region; unused when turned
  size_t outputStep;
  const ToneOutput& finish;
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
  // Three passes over each pixel: worth the pool where one conversion alone would be.
  const uint32_t threads = threadsFor(
      controls.threads, uint64_t{static_cast<uint32_t>(rows)} * static_cast<uint32_t>(cols));
  // The whole frame, its steps on this thread alone included, keeps a CPU busy, whatever the
  // thread count.
  const WorkerPool::Visit visit(workerPool());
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
    convertRgbaToNv21(source, luma, chroma, threads);
  }
  // The measurements and the tone tables take 30-50 us, and the workers' spin since the last
  // frame may run out meanwhile: restart it, so that they are awake for the bands.
  if (threads != 1) workerPool().prewake();
  // Mapped in place: the tone stages write each byte after reading it.
  bindPorts(luma, chroma, luma, chroma);
  measure();
  Nv21ToRgbaStage convertOut(luma, chroma, finish.turned ? luma : output);
  const ConvertedRows converted(convertOut);
  const RgbaTiles tiles(luma, chroma, source, output, finish);
  ToneMapBands bands(*this, fuseIn ? &convertIn : nullptr,
                     finish.plain() ? static_cast<const BandOutput*>(&converted) : &tiles);
  runAlongsideCaller(bands, threads);
}

EnhanceEngine* buildRgbaFrameEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new RgbaFrameEngine(processedWidth, processedHeight);
}

}  // namespace orvan
