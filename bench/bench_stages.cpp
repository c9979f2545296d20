// Where a frame's time goes: every node of the engine's graph at 1920x1080, one figure per
// node (its prepare, every item in order and its finish, as a sequential group run does them),
// on the sample photo. BM_<Stage>/<n>/1920/1080, n counting nodes of one class in graph order;
// BM_runFrame is the whole engine, BM_memcpyNv21 the same frame's bytes copied and
// BM_memcpyLuma / BM_memcpyChroma each plane alone. The colour conversion stages are timed the
// same way, on one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/enhance_engine.h"
#include "photo_frames.h"
#include "runtime/node_group.h"
#include "stages/blur_stage.h"
#include "stages/chroma_tone_stage.h"
#include "stages/colour_conversion.h"
#include "stages/curve_stage.h"
#include "stages/expand_stage.h"
#include "stages/histogram_stage.h"
#include "stages/luma_tone_stage.h"
#include "stages/reduce_stage.h"
#include "stages/sample_stage.h"

namespace orvan {
namespace {

using bench_support::PhotoFrame;

constexpr int kWidth = 1920, kHeight = 1080;

// An engine for the frame with its ports bound to the photo (one frame run does that).
struct BoundEngine {
  BoundEngine()
      : frame(bench_support::photoFrame(kWidth, kHeight)),
        engine(kWidth, kHeight),
        outLuma(kHeight, kWidth, CV_8UC1),
        outChroma(kHeight / 2, kWidth / 2, CV_8UC2) {
    run();
  }
  void run() {
    const cv::Mat inLuma(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(frame.luma()));
    const cv::Mat inChroma(kHeight / 2, kWidth / 2, CV_8UC2, const_cast<uint8_t*>(frame.chroma()));
    engine.runFrame(inLuma, inChroma, outLuma, outChroma);
  }
  const PhotoFrame& frame;
  EnhanceEngine engine;
  cv::Mat outLuma, outChroma;
};

BoundEngine& boundEngine() {
  static BoundEngine bound;
  return bound;
}

std::string stageName(StageNode* node) {
  if (dynamic_cast<SampleStage*>(node)) return "SampleStage";
  if (dynamic_cast<HistogramStage*>(node)) return "HistogramStage";
  if (dynamic_cast<ReduceStage*>(node)) return "ReduceStage";
  if (dynamic_cast<BlurStage*>(node)) return "BlurStage";
  if (dynamic_cast<ExpandStage*>(node)) return "ExpandStage";
  if (dynamic_cast<CurveStage*>(node)) return "CurveStage";
  if (dynamic_cast<LumaToneStage*>(node)) return "LumaToneStage";
  if (dynamic_cast<ChromaToneStage*>(node)) return "ChromaToneStage";
  return "UnknownStage";
}

void runNode(StageNode& node) {
  node.prepare();
  for (uint32_t i = 0; i < node.chunkCount; ++i) node.processChunk(i);
  node.finish();
}

void frameBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3 / 2);
}

void registerEngineStages() {
  std::map<std::string, int> seen;
  EnhanceEngine& engine = boundEngine().engine;
  std::vector<StageNode*> nodes;
  for (auto& entry : engine.sampleGroup->entries) nodes.push_back(entry.first);
  for (auto& group : engine.measureGroups) {
    for (auto& entry : group->entries) nodes.push_back(entry.first);
  }
  nodes.push_back(&engine.lumaTone());
  nodes.push_back(&engine.chromaTone());
  {
    for (StageNode* node : nodes) {
      const std::string stage = stageName(node);
      const std::string name = "BM_" + stage + "/" + std::to_string(++seen[stage]);
      benchmark::RegisterBenchmark(name.c_str(), [node](benchmark::State& state) {
        for (auto _ : state) runNode(*node);
        frameBytes(state);
      })->Args({kWidth, kHeight});
      if (auto* blur = dynamic_cast<BlurStage*>(node)) {
        // The reference: OpenCV's GaussianBlur of the same level, which gives the same bytes.
        benchmark::RegisterBenchmark("BM_openCvGaussianBlur", [blur](benchmark::State& state) {
          cv::Mat out(blur->sourceImage().size(), CV_8UC1);
          for (auto _ : state) {
            cv::GaussianBlur(blur->sourceImage(), out, cv::Size(0, 0), 2.0, 2.0,
                             cv::BORDER_DEFAULT);
          }
        })->Args({kWidth, kHeight});
      }
      if (dynamic_cast<LumaToneStage*>(node) || dynamic_cast<ChromaToneStage*>(node)) {
        // The per-frame table rebuild alone.
        benchmark::RegisterBenchmark(("BM_" + stage + "Prepare").c_str(),
                                     [node](benchmark::State& state) {
                                       for (auto _ : state) node->prepare();
                                     })
            ->Args({kWidth, kHeight});
      }
    }
  }
}

void BM_runFrame(benchmark::State& state) {
  BoundEngine& bound = boundEngine();
  for (auto _ : state) bound.run();
  frameBytes(state);
}
BENCHMARK(BM_runFrame)->Args({kWidth, kHeight});

void BM_memcpyNv21(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(kWidth, kHeight);
  std::vector<uint8_t> out(frame.nv21Bytes());
  for (auto _ : state) {
    std::memcpy(out.data(), frame.nv21.data(), out.size());
    benchmark::ClobberMemory();
  }
  frameBytes(state);
}
BENCHMARK(BM_memcpyNv21)->Args({kWidth, kHeight});

// What the two tone stages cannot beat: a copy of the plane each one reads and writes.
void memcpyPlane(benchmark::State& state, size_t offset, size_t bytes) {
  const PhotoFrame& frame = bench_support::photoFrame(kWidth, kHeight);
  std::vector<uint8_t> out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), frame.nv21.data() + offset, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
void BM_memcpyLuma(benchmark::State& state) { memcpyPlane(state, 0, size_t{kWidth} * kHeight); }
BENCHMARK(BM_memcpyLuma)->Args({kWidth, kHeight});
void BM_memcpyChroma(benchmark::State& state) {
  memcpyPlane(state, size_t{kWidth} * kHeight, size_t{kWidth} * kHeight / 2);
}
BENCHMARK(BM_memcpyChroma)->Args({kWidth, kHeight});

// The worker pool's cost alone: a node of empty items with the conversions' window, run in
// parallel. Its time per item is what a row of a conversion must outweigh.
class EmptyStage final : public StageNode {
 public:
  explicit EmptyStage(uint32_t items) : StageNode(items, 8, 0) {}
  void processChunk(uint32_t) override {}
};

void BM_parallelEmptyItems(benchmark::State& state) {
  EmptyStage stage(static_cast<uint32_t>(state.range(0)));
  NodeGroup group;
  group.addNode(&stage, std::shared_ptr<StageNode>(&stage, [](StageNode*) {}));  // not owned
  for (auto _ : state) group.runParallel();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_parallelEmptyItems)->Arg(1)->Arg(480)->Arg(1080)->UseRealTime();

// The conversion stages, every item in order on this thread.
void BM_Nv21ToRgbaStage(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(kWidth, kHeight);
  const cv::Mat luma(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(frame.luma()));
  const cv::Mat chroma(kHeight / 2, kWidth / 2, CV_8UC2, const_cast<uint8_t*>(frame.chroma()));
  cv::Mat rgba(kHeight, kWidth, CV_8UC4);
  Nv21ToRgbaStage stage(luma, chroma, rgba);
  for (auto _ : state) runNode(stage);
  frameBytes(state);
}
BENCHMARK(BM_Nv21ToRgbaStage)->Args({kWidth, kHeight});

void BM_RgbaToNv21Stage(benchmark::State& state) {
  const PhotoFrame& frame = bench_support::photoFrame(kWidth, kHeight);
  const cv::Mat rgba(kHeight, kWidth, CV_8UC4, const_cast<uint8_t*>(frame.rgba.data()));
  cv::Mat luma(kHeight, kWidth, CV_8UC1), chroma(kHeight / 2, kWidth / 2, CV_8UC2);
  RgbaToNv21Stage stage(rgba, chroma, luma);
  for (auto _ : state) runNode(stage);
  frameBytes(state);
}
BENCHMARK(BM_RgbaToNv21Stage)->Args({kWidth, kHeight});

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
  cv::setNumThreads(0);  // single-threaded figures, OpenCV's calls included
  orvan::registerEngineStages();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
