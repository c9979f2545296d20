#include "engine/tone_map_bands.h"

#include <algorithm>

#include "runtime/shared_run.h"
#include "runtime/worker_pool.h"

namespace orvan {

namespace {

uint32_t perBand(uint32_t blockRows) {
  return (blockRows + ToneMapBands::kMaxBands - 1) / ToneMapBands::kMaxBands;
}

}  // namespace

ToneMapBands::ToneMapBands(EnhanceEngine& engine, RgbaToNv21Stage* convertIn,
                           const BandOutput* output)
    : StageNode((engine.blockRowCount() + perBand(engine.blockRowCount()) - 1) /
                    perBand(engine.blockRowCount()),
                kMaxBands, 0),
      blocksPerBand(perBand(engine.blockRowCount())),
      engine(engine),
      convertIn(convertIn),
      output(output) {}

void ToneMapBands::processChunk(uint32_t k) {
  const uint32_t first = k * blocksPerBand;
  const uint32_t end = std::min(engine.blockRowCount(), first + blocksPerBand);
  constexpr uint32_t kBlockRows = EnhanceEngine::kBlockRows;
  constexpr uint32_t kPairsPerBlock = kBlockRows / 2;
  if (convertIn != nullptr)
    convertIn->convertRowPairs(kPairsPerBlock * first, kPairsPerBlock * end);
  engine.toneMapBlockRows(first, end);
  if (output != nullptr) output->finishRows(kBlockRows * first, kBlockRows * end);
}

void runNv21Frame(EnhanceEngine& engine, const cv::Mat& inLuma, const cv::Mat& inChroma,
                  const cv::Mat& outLuma, const cv::Mat& outChroma) {
  // Every frame, on one thread too, keeps a CPU busy for its whole length: the other callers'
  // frames offer the pool's workers only the CPUs that the frames at work leave over.
  WorkerPool& pool = workerPool();
  const WorkerPool::Visit visit(pool);
  const uint32_t threads =
      threadsFor(engine.controls.threads, uint64_t{engine.width()} * engine.height());
  // No worker to be had now (the pool is another caller's, or the callers at work fill the
  // CPUs): the frame runs as with one thread, without bands.
  if (threads == 1 || !pool.mayHelp(threads == 0 ? UINT32_MAX : threads - 1)) {
    engine.runFrame(inLuma, inChroma, outLuma, outChroma);
    return;
  }
  // The measurements and the tone tables take tens of microseconds, and the workers' spin since
  // the last frame may run out meanwhile: restart it, so that they are awake for the bands.
  pool.prewake();
  engine.bindPorts(inLuma, inChroma, outLuma, outChroma);
  engine.measure();
  ToneMapBands bands(engine, nullptr, nullptr);
  runAlongsideCaller(bands, threads);
}

}  // namespace orvan
