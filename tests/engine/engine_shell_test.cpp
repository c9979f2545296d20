/*
 * Checks how the engine's four image ports behave around runFrame: their sizes at construction,
 * their rebinding to the caller's planes, and the release of those planes. A port is a cv::Mat
 * header behind a shared_ptr, so a stage given the pointer before a frame sees whatever the engine
 * binds later. Where the order of calls or the view of a stage matters, the tests clear the
 * engine's own groups and put in probes that write to a shared log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "engine/enhance_engine.h"

namespace orvan {
namespace {

// Both must be even, because the chroma planes take half of each: 72 x 72 luma goes with 36 x 36
// chroma.
constexpr uint32_t kWidth = 72, kHeight = 72;

// Records what a stage sees of the engine's ports, and the order of the calls.
class PortProbe final : public StageNode {
 public:
  PortProbe(std::string name, uint32_t chunks, std::shared_ptr<cv::Mat> port,
            std::vector<std::string>* log)
      : StageNode(chunks, 1, 0), name(std::move(name)), port(std::move(port)), log(log) {}
  void processChunk(uint32_t i) override {
    log->push_back(name + "." + std::to_string(i));
    // The address is taken during the call, since the next frame rebinds the same header.
    seen.push_back(port->data);
  }
  void prepare() override { log->push_back(name + ".prepare"); }
  void finish() override { log->push_back(name + ".finish"); }

  std::string name;
  std::shared_ptr<cv::Mat> port;
  // Not owned. The tests declare the log after the engine, so it dies first and a probe must not
  // write to it while being destroyed.
  std::vector<std::string>* log;
  std::vector<const uint8_t*> seen;
};

// One frame's buffers. The fill values differ between input and output, so a stray copy from one
// to the other would change pixels.
struct Planes {
  cv::Mat inLuma{kHeight, kWidth, CV_8UC1, cv::Scalar(1)};
  cv::Mat inChroma{kHeight / 2, kWidth / 2, CV_8UC2, cv::Scalar(2, 3)};
  cv::Mat outLuma{kHeight, kWidth, CV_8UC1, cv::Scalar(4)};
  cv::Mat outChroma{kHeight / 2, kWidth / 2, CV_8UC2, cv::Scalar(5, 6)};
};

PortProbe* addProbe(NodeGroup& group, std::string name, uint32_t chunks,
                    std::shared_ptr<cv::Mat> port, std::vector<std::string>* log) {
  auto probe = std::make_shared<PortProbe>(std::move(name), chunks, std::move(port), log);
  // The group receives the shared pointer; the raw pointer returned below is usable only while
  // that ownership lasts.
  group.addNode(probe.get(), probe);
  return probe.get();
}

TEST(EngineShellTest, PortsHaveTheProcessedSizesBeforeTheFirstFrame) {
  // Width and height differ so that swapping them would fail the test.
  EnhanceEngine engine(96, 80);
  EXPECT_EQ(engine.inputLuma->size(), cv::Size(96, 80));
  EXPECT_EQ(engine.inputLuma->type(), CV_8UC1);
  EXPECT_EQ(engine.inputChroma->size(), cv::Size(48, 40));
  EXPECT_EQ(engine.inputChroma->type(), CV_8UC2);
  EXPECT_EQ(engine.outputLuma->size(), cv::Size(96, 80));
  EXPECT_EQ(engine.outputChroma->size(), cv::Size(48, 40));
}

TEST(EngineShellTest, WithoutGroupsAFrameBindsThePortsAndWritesNothing) {
  EnhanceEngine engine(kWidth, kHeight);
  engine.groups.clear();
  Planes planes;
  // Deep copies: a plain cv::Mat copy would share the pixels and compare equal whatever was
  // written.
  const cv::Mat before = planes.outLuma.clone(), beforeChroma = planes.outChroma.clone();
  engine.runFrame(planes.inLuma, planes.inChroma, planes.outLuma, planes.outChroma);
  EXPECT_EQ(engine.inputLuma->data, planes.inLuma.data);
  EXPECT_EQ(engine.inputChroma->data, planes.inChroma.data);
  EXPECT_EQ(engine.outputLuma->data, planes.outLuma.data);
  EXPECT_EQ(engine.outputChroma->data, planes.outChroma.data);
  EXPECT_EQ(cv::norm(before, planes.outLuma, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(beforeChroma, planes.outChroma, cv::NORM_INF), 0);
}

TEST(EngineShellTest, GroupsRunInOrderEachPreparingAllNodesFirst) {
  EnhanceEngine engine(kWidth, kHeight);
  engine.groups.clear();
  std::vector<std::string> log;
  for (const char* prefix : {"g1", "g2"}) {
    engine.groups.push_back(std::make_unique<NodeGroup>());
    addProbe(*engine.groups.back(), std::string(prefix) + "a", 2, engine.inputLuma, &log);
    // With zero chunks this node still gets prepare and finish, but no processChunk call.
    addProbe(*engine.groups.back(), std::string(prefix) + "b", 0, engine.inputLuma, &log);
  }
  Planes planes;
  engine.runFrame(planes.inLuma, planes.inChroma, planes.outLuma, planes.outChroma);
  const std::vector<std::string> expected = {
      "g1a.prepare", "g1b.prepare", "g1a.0", "g1a.1", "g1a.finish", "g1b.finish",
      "g2a.prepare", "g2b.prepare", "g2a.0", "g2a.1", "g2a.finish", "g2b.finish"};
  EXPECT_EQ(log, expected);
}

TEST(EngineShellTest, EveryHolderOfAPortSeesTheFrameItWasRebound) {
  EnhanceEngine engine(kWidth, kHeight);
  engine.groups.clear();
  std::vector<std::string> log;
  engine.groups.push_back(std::make_unique<NodeGroup>());
  PortProbe* first = addProbe(*engine.groups[0], "first", 1, engine.outputChroma, &log);
  PortProbe* second = addProbe(*engine.groups[0], "second", 1, engine.outputChroma, &log);
  // Both frames stay alive together, so their buffers cannot share an address and a stale binding
  // shows up.
  Planes frame1, frame2;
  engine.runFrame(frame1.inLuma, frame1.inChroma, frame1.outLuma, frame1.outChroma);
  engine.runFrame(frame2.inLuma, frame2.inChroma, frame2.outLuma, frame2.outChroma);
  const std::vector<const uint8_t*> expected = {frame1.outChroma.data, frame2.outChroma.data};
  EXPECT_EQ(first->seen, expected);
  EXPECT_EQ(second->seen, expected);
}

TEST(EngineShellTest, PortsKeepTheirOwnHeadersAfterTheCall) {
  EnhanceEngine engine(kWidth, kHeight);
  engine.groups.clear();
  Planes planes;
  engine.runFrame(planes.inLuma, planes.inChroma, planes.outLuma, planes.outChroma);
  const uint8_t* bound = planes.inLuma.data;
  // Only the caller's header moves to a new buffer; the port's reference keeps the old one
  // allocated, so its address cannot be reused here.
  planes.inLuma = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(9));  // caller reuses its header
  EXPECT_EQ(engine.inputLuma->data, bound);
}

TEST(EngineShellTest, DestructionReleasesTheLastFramesPlanes) {
  Planes planes;
  {
    // The engine keeps its own groups here, so a stage still holding the input plane after the
    // frame would raise the count above 2.
    EnhanceEngine engine(kWidth, kHeight);
    engine.runFrame(planes.inLuma, planes.inChroma, planes.outLuma, planes.outChroma);
    EXPECT_EQ(planes.inLuma.u->refcount, 2);  // the caller's header and the port
  }
  EXPECT_EQ(planes.inLuma.u->refcount, 1);
  EXPECT_EQ(planes.outChroma.u->refcount, 1);
}

}  // namespace
}  // namespace orvan
