#include "runtime/wavefront_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/node_group.h"
#include "runtime/worker_pool.h"

namespace orvan {
namespace {

// The test keeps its nodes; the group only borrows them.
std::shared_ptr<StageNode> borrowed(StageNode* node) {
  return std::shared_ptr<StageNode>(node, [](StageNode*) {});
}

// Counts what the runtime does to it. Each item checks from inside that it lies within the
// window and measures how many items of the node run at once.
class CountingNode final : public StageNode {
 public:
  CountingNode(uint32_t chunks, uint32_t window, int32_t margin = 0)
      : StageNode(chunks, window, margin), runs(chunks) {}

  void processChunk(uint32_t i) override {
    const uint32_t running = inFlight.fetch_add(1) + 1;
    uint32_t seen = maxInFlight.load();
    while (running > seen && !maxInFlight.compare_exchange_weak(seen, running)) {
    }
    // doneCount only grows, so it is at least what the claim saw.
    if (i >= doneCount.load() + window) outsideWindow.fetch_add(1);
    runs[i].fetch_add(1);
    inFlight.fetch_sub(1);
  }
  void finish() override { finishCalls.fetch_add(1); }

  std::vector<std::atomic<uint32_t>> runs;
  std::atomic<uint32_t> inFlight{0};
  std::atomic<uint32_t> maxInFlight{0};
  std::atomic<uint32_t> outsideWindow{0};
  std::atomic<uint32_t> finishCalls{0};
};

void expectEachItemOnce(const CountingNode& node) {
  for (uint32_t i = 0; i < node.chunkCount; ++i) EXPECT_EQ(node.runs[i].load(), 1u) << "item " << i;
}

TEST(WavefrontSchedulerTest, OneNodeRunsEveryItemOnceAndFinishesOnce) {
  CountingNode node(100, 8);
  NodeGroup group;
  group.addNode(&node, borrowed(&node));
  group.runParallel();
  expectEachItemOnce(node);
  EXPECT_EQ(node.finishCalls.load(), 1u);
  EXPECT_EQ(node.doneCount.load(), 100u);
  EXPECT_EQ(node.nextChunk.load(), 100u);
  EXPECT_EQ(node.outsideWindow.load(), 0u);
  // The four workers and the calling thread, which takes part in its own run.
  EXPECT_LE(node.maxInFlight.load(), WorkerPool::kWorkerCount + 1);
  EXPECT_EQ(group.finished, 1);
}

TEST(WavefrontSchedulerTest, NodeNeverRunsMoreItemsAtOnceThanItsWindow) {
  for (uint32_t window : {1u, 2u, 8u}) {
    SCOPED_TRACE(testing::Message() << "window " << window);
    CountingNode node(64, window);
    NodeGroup group;
    group.addNode(&node, borrowed(&node));
    group.runParallel();
    expectEachItemOnce(node);
    EXPECT_EQ(node.finishCalls.load(), 1u);
    EXPECT_EQ(node.outsideWindow.load(), 0u);
    EXPECT_GE(node.maxInFlight.load(), 1u);
    EXPECT_LE(node.maxInFlight.load(), window);
  }
}

TEST(WavefrontSchedulerTest, NodeWithoutItemsIsNeverFinished) {
  CountingNode node(0, 1);
  NodeGroup group;
  group.addNode(&node, borrowed(&node));
  group.runParallel();  // returns only after every worker has returned
  EXPECT_EQ(node.finishCalls.load(), 0u);
  EXPECT_EQ(node.doneCount.load(), 0u);
  EXPECT_EQ(group.finished, 1);
}

TEST(WavefrontSchedulerTest, EmptyGroupReturns) {
  NodeGroup group;
  group.runParallel();
  EXPECT_EQ(group.finished, 0);  // no worker found a last node to exhaust
}

// Items 0 to window - 1 in flight; 1 to window - 1 complete before 0.
TEST(WavefrontSchedulerTest, OutOfOrderCompletionsWaitForTheFirstOutstandingItem) {
  for (uint32_t window : {4u, 32u}) {  // 32: all mask bits set at once
    SCOPED_TRACE(testing::Message() << "window " << window);
    CountingNode node(window, window);
    NodeGroup group;
    group.addNode(&node, borrowed(&node));
    for (uint32_t k = 0; k < window; ++k) ASSERT_EQ(tryClaim(node), static_cast<int32_t>(k));
    EXPECT_EQ(tryClaim(node), ClaimExhausted);
    group.sleepers = 1;  // as if a worker slept, so that wake-ups show in wakeFlag
    for (uint32_t k = 1; k < window; ++k) completeChunk(group, node, k);
    EXPECT_EQ(node.doneCount.load(), 0u);
    const uint32_t bits1Up = window == 32 ? 0xfffffffeu : ((1u << window) - 2);
    EXPECT_EQ(node.doneMask, bits1Up);
    EXPECT_EQ(group.wakeFlag, 0) << "woke workers although doneCount did not move";
    EXPECT_EQ(node.finishCalls.load(), 0u);
    completeChunk(group, node, 0);
    EXPECT_EQ(node.doneCount.load(), window);
    EXPECT_EQ(node.doneMask, 0u);
    EXPECT_EQ(group.wakeFlag, 1);
    EXPECT_EQ(node.finishCalls.load(), 1u);
  }
}

TEST(WavefrontSchedulerTest, CompletionWithoutSleepersLeavesWakeFlag) {
  CountingNode node(8, 8);
  NodeGroup group;
  group.addNode(&node, borrowed(&node));
  ASSERT_EQ(tryClaim(node), 0);
  completeChunk(group, node, 0);
  EXPECT_EQ(node.doneCount.load(), 1u);
  EXPECT_EQ(group.wakeFlag, 0);
  EXPECT_EQ(node.finishCalls.load(), 0u);
}

TEST(WavefrontSchedulerTest, CompletionWakesASleepingWorker) {
  CountingNode node(2, 1);
  NodeGroup group;
  group.addNode(&node, borrowed(&node));
  ASSERT_EQ(tryClaim(node), 0);  // item 0 stays in flight: the worker finds the window full
  std::thread worker([&group] { workLoop(group); });
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(group.groupMutex);
      if (group.sleepers == 1) break;
    }
    std::this_thread::yield();
  }
  completeChunk(group, node, 0);
  worker.join();  // woken, it runs item 1, exhausts the node and ends the group
  EXPECT_EQ(node.runs[1].load(), 1u);
  EXPECT_EQ(node.doneCount.load(), 2u);
  EXPECT_EQ(node.finishCalls.load(), 1u);
  EXPECT_EQ(group.finished, 1);
  EXPECT_EQ(group.sleepers, 0u);
}

// A (10 items) feeds B (5 items, margin 1, window 1): one item of B matches two of A.
class ProducerConsumerPair : public testing::Test {
 protected:
  ProducerConsumerPair() {
    group.addNode(&a, borrowed(&a));
    group.addNode(&b, borrowed(&b));
  }
  CountingNode a{10, 1};
  CountingNode b{5, 1, 1};
  NodeGroup group;
};

TEST_F(ProducerConsumerPair, ConsumerItemWaitsForMoreThanItsShareOfTheProducer) {
  for (uint32_t k = 0; k < 5; ++k) {
    for (uint32_t aDone = 0; aDone <= 10; ++aDone) {
      SCOPED_TRACE(testing::Message() << "B item " << k << ", A.doneCount " << aDone);
      b.nextChunk = k;
      b.doneCount = k;
      a.doneCount = aDone;
      const bool ready = aDone > 2 * (k + 1) || aDone == 10;
      EXPECT_EQ(tryClaim(b), ready ? static_cast<int32_t>(k) : ClaimWaitProducer);
    }
  }
  // The two ends in words: item 0 needs three items of A, item 4 all of A.
  b.nextChunk = b.doneCount = 0;
  a.doneCount = 3;
  EXPECT_EQ(tryClaim(b), 0);
  b.nextChunk = b.doneCount = 4;
  a.doneCount = 9;
  EXPECT_EQ(tryClaim(b), ClaimWaitProducer);
}

TEST_F(ProducerConsumerPair, ProducerStaysWithinReachOfTheConsumer) {
  for (uint32_t bNext = 0; bNext <= 5; ++bNext) {
    for (uint32_t aDone = 0; aDone < 10; ++aDone) {
      SCOPED_TRACE(testing::Message() << "B.nextChunk " << bNext << ", A.doneCount " << aDone);
      b.nextChunk = bNext;
      a.nextChunk = aDone;
      a.doneCount = aDone;
      const bool allowed = aDone <= 2 * (bNext + 2);
      EXPECT_EQ(tryClaim(a), allowed ? static_cast<int32_t>(aDone) : ClaimWaitConsumer);
    }
  }
}

TEST_F(ProducerConsumerPair, NegativeMarginsCompareSigned) {
  // Margin -1: B's item 0 needs nothing of A, since -1 x 10 is below 0.
  b.margin = -1;
  EXPECT_EQ(tryClaim(b), 0);
  // Margin -2 with B at item 0: A's reach is 0 + 1 - 2 = -1, so A may not run at all.
  b.margin = -2;
  b.nextChunk = 0;
  EXPECT_EQ(tryClaim(a), ClaimWaitConsumer);
}

TEST_F(ProducerConsumerPair, ClaimCheckOrderAndBusyNode) {
  a.nextChunk = a.doneCount = 10;
  EXPECT_EQ(tryClaim(a), ClaimExhausted);  // before the consumer test
  b.nextChunk = 1;
  EXPECT_EQ(tryClaim(b), ClaimWindowFull);  // before the producer test
  // Another thread tries while this one holds the mutex (a thread may not try-lock a mutex
  // it holds).
  int32_t outcome = 0;
  {
    std::lock_guard<std::mutex> held(b.mutex);
    std::thread other([&] { outcome = tryClaim(b); });
    other.join();
  }
  EXPECT_EQ(outcome, ClaimBusy);
  EXPECT_EQ(b.nextChunk.load(), 1u);
}

constexpr uint32_t kRowWidth = 16;

// Item k writes row k. A node with a producer first checks that the producer rows it reads
// are complete: the rows of its share and the next one, which is what margin 1 promises.
// The rows are plain bytes, so under TSan a missing happens-before shows up as a race.
class RowNode final : public StageNode {
 public:
  RowNode(uint32_t rows, uint32_t window, const RowNode* source)
      : StageNode(rows, window, source ? 1 : 0),
        source(source),
        pixels(rows * kRowWidth),
        written(rows),
        runs(rows) {}

  void prepare() override {
    std::fill(pixels.begin(), pixels.end(), 0);
    std::fill(written.begin(), written.end(), 0);
  }
  void processChunk(uint32_t k) override {
    runs[k].fetch_add(1);
    uint8_t* row = &pixels[k * kRowWidth];
    if (!source) {
      for (uint32_t x = 0; x < kRowWidth; ++x) row[x] = static_cast<uint8_t>(k * 37 + x * 11 + 5);
    } else {
      const uint32_t sourceRows = source->chunkCount;
      const uint32_t first = k * sourceRows / chunkCount;
      const uint32_t last = std::min(sourceRows - 1, (k + 1) * sourceRows / chunkCount);
      for (uint32_t r = first; r <= last; ++r) {
        if (!source->written[r]) missingRows.fetch_add(1);
        const uint8_t* in = &source->pixels[r * kRowWidth];
        for (uint32_t x = 0; x < kRowWidth; ++x) {
          row[x] = static_cast<uint8_t>(row[x] * 3 + in[(x + r) % kRowWidth] + k);
        }
      }
    }
    written[k] = 1;
  }
  void finish() override { finishCalls.fetch_add(1); }

  const RowNode* source;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> written;
  std::vector<std::atomic<uint32_t>> runs;
  std::atomic<uint32_t> missingRows{0};
  std::atomic<uint32_t> finishCalls{0};
};

struct PipelineCase {
  uint32_t rows[3];
  uint32_t windows[3];
};

const PipelineCase kPipelines[] = {
    {{12, 7, 30}, {1, 1, 1}},  // the engine's windows
    {{30, 7, 12}, {4, 2, 8}},  // shrinking, then growing
    {{5, 40, 3}, {32, 1, 2}},  // widest window first
    {{9, 9, 9}, {8, 8, 8}},    // equal counts: exact ratios at every item
};

class Pipeline {
 public:
  explicit Pipeline(const PipelineCase& c) {
    const RowNode* source = nullptr;
    for (int n = 0; n < 3; ++n) {
      nodes.push_back(std::make_unique<RowNode>(c.rows[n], c.windows[n], source));
      source = nodes.back().get();
      group.addNode(nodes.back().get(), borrowed(nodes.back().get()));
    }
  }
  std::vector<std::vector<uint8_t>> outputs() const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& node : nodes) out.push_back(node->pixels);
    return out;
  }
  // Each item ran once per run, finish once per run, no item missed a producer row.
  void expectClean(uint32_t runsSoFar) const {
    for (const auto& node : nodes) {
      EXPECT_EQ(node->missingRows.load(), 0u);
      EXPECT_EQ(node->finishCalls.load(), runsSoFar);
      for (uint32_t k = 0; k < node->chunkCount; ++k) {
        EXPECT_EQ(node->runs[k].load(), runsSoFar) << "item " << k;
      }
    }
  }

  std::vector<std::unique_ptr<RowNode>> nodes;
  NodeGroup group;
};

TEST(WavefrontSchedulerTest, PipelineRunsEqualTheSequentialRunByteForByte) {
  for (const PipelineCase& c : kPipelines) {
    SCOPED_TRACE(testing::Message()
                 << "rows " << c.rows[0] << "/" << c.rows[1] << "/" << c.rows[2] << ", windows "
                 << c.windows[0] << "/" << c.windows[1] << "/" << c.windows[2]);
    Pipeline pipeline(c);
    pipeline.group.runSequential();
    const auto expected = pipeline.outputs();
    for (uint32_t run = 2; run <= 11; ++run) {
      pipeline.group.runParallel();
      ASSERT_EQ(pipeline.outputs(), expected) << "parallel run " << run - 1;
      for (const auto& node : pipeline.nodes) EXPECT_EQ(node->doneCount.load(), node->chunkCount);
      pipeline.expectClean(run);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(WavefrontSchedulerTest, RepeatedRunsAlwaysComplete) {
  // A deadlock in the sleep and wake-up protocol hangs here.
  const PipelineCase small[] = {{{4, 3, 5}, {1, 1, 1}}, {{2, 6, 2}, {2, 1, 4}}};
  for (const PipelineCase& c : small) {
    Pipeline pipeline(c);
    CountingNode single(3, 8);
    NodeGroup singleGroup;
    singleGroup.addNode(&single, borrowed(&single));
    for (uint32_t run = 1; run <= 150; ++run) {
      pipeline.group.runParallel();
      singleGroup.runParallel();
      ASSERT_EQ(pipeline.nodes.back()->doneCount.load(), c.rows[2]) << "run " << run;
      ASSERT_EQ(single.finishCalls.load(), run);
    }
    pipeline.expectClean(150);
  }
}

}  // namespace
}  // namespace orvan
