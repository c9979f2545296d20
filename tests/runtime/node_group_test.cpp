/*
 * Checks how a NodeGroup links, runs and releases its nodes on a single thread. Nodes that append
 * each call to a shared log are added to a group, and the tests compare the whole log, so a
 * missing, extra or reordered call fails. Link and counter checks read the group's entries and
 * fields directly. Each log is declared before the group and nodes that write to it, so it
 * outlives their destructors.
 */
#include "runtime/node_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvan {
namespace {

// Records every call the runtime makes, in order, into a shared log.
class RecordingNode final : public StageNode {
 public:
  RecordingNode(std::string name, uint32_t chunks, std::vector<std::string>* log,
                int* destroyed = nullptr)
      : StageNode(chunks, 1, 1), name(std::move(name)), log(log), destroyed(destroyed) {}
  ~RecordingNode() override {
    // The pointer serves only as a switch: non-null turns on the destruction entry, and the int
    // behind it is never read or written.
    if (destroyed) log->push_back(name + ".destroyed");
  }
  // Appends without a lock, so this node suits sequential runs only.
  void processChunk(uint32_t i) override { log->push_back(name + "." + std::to_string(i)); }
  void finish() override { log->push_back(name + ".finish"); }
  void prepare() override { log->push_back(name + ".prepare"); }

  std::string name;
  std::vector<std::string>* log;
  int* destroyed;
};

std::shared_ptr<StageNode> add(NodeGroup& group, std::unique_ptr<RecordingNode> node) {
  // Taken before the move below, which leaves the unique_ptr null.
  StageNode* raw = node.get();
  std::shared_ptr<StageNode> owner(std::move(node));
  group.addNode(raw, owner);
  return owner;
}

TEST(NodeGroupTest, AddNodeLinksEachNodeToItsNeighbours) {
  std::vector<std::string> log;
  NodeGroup group;
  add(group, std::make_unique<RecordingNode>("a", 1, &log));
  StageNode* a = group.entries[0].first;
  EXPECT_EQ(a->producer, nullptr);
  EXPECT_EQ(a->consumer, nullptr);  // a group of one node has no links
  add(group, std::make_unique<RecordingNode>("b", 1, &log));
  add(group, std::make_unique<RecordingNode>("c", 1, &log));
  StageNode* b = group.entries[1].first;
  StageNode* c = group.entries[2].first;
  EXPECT_EQ(a->consumer, b);
  EXPECT_EQ(b->producer, a);
  EXPECT_EQ(b->consumer, c);
  EXPECT_EQ(c->producer, b);
  EXPECT_EQ(c->consumer, nullptr);
}

TEST(NodeGroupTest, SequentialRunPreparesAllThenRunsEachNodeWithItsFinish) {
  std::vector<std::string> log;
  NodeGroup group;
  add(group, std::make_unique<RecordingNode>("a", 2, &log));
  add(group, std::make_unique<RecordingNode>("empty", 0, &log));
  add(group, std::make_unique<RecordingNode>("c", 3, &log));
  group.runSequential();
  // A node with 0 chunks still gets its prepare and finish here, whereas a parallel run never
  // finishes such a node.
  const std::vector<std::string> expected = {"a.prepare", "empty.prepare", "c.prepare",    "a.0",
                                             "a.1",       "a.finish",      "empty.finish", "c.0",
                                             "c.1",       "c.2",           "c.finish"};
  EXPECT_EQ(log, expected);
}

TEST(NodeGroupTest, SequentialRunResetsCountersAndFlags) {
  std::vector<std::string> log;
  NodeGroup group;
  add(group, std::make_unique<RecordingNode>("a", 2, &log));
  StageNode* a = group.entries[0].first;
  // Stale non-zero values, so that a reset the run left out would show below.
  a->nextChunk = 7;
  a->doneCount = 5;
  a->doneMask = 6;
  group.finished = 1;
  group.wakeFlag = 1;
  group.sleepers = 3;
  group.runSequential();
  EXPECT_EQ(a->nextChunk.load(), 0u);  // the sequential run does not advance them
  EXPECT_EQ(a->doneCount.load(), 0u);
  EXPECT_EQ(a->doneMask, 0u);
  EXPECT_EQ(group.finished, 0);
  EXPECT_EQ(group.wakeFlag, 0);
  EXPECT_EQ(group.sleepers, 0u);
}

TEST(NodeGroupTest, DestructionReleasesOwnersInEntryOrder) {
  std::vector<std::string> log;
  int marker = 0;
  {
    NodeGroup group;
    // The returned owner dies at the end of the statement, which leaves the group to keep the node
    // alive until the scope closes.
    add(group, std::make_unique<RecordingNode>("a", 1, &log, &marker));
    add(group, std::make_unique<RecordingNode>("b", 1, &log, &marker));
    add(group, std::make_unique<RecordingNode>("c", 1, &log, &marker));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a.destroyed", "b.destroyed", "c.destroyed"}));
}

TEST(NodeGroupTest, OwnerThatDeletesNothingLeavesALocalNodeAlive) {
  std::vector<std::string> log;
  int marker = 0;
  RecordingNode local("local", 1, &log, &marker);
  {
    NodeGroup group;
    // The empty deleter makes the group a borrower; a default one would call delete on a stack
    // object.
    group.addNode(&local, std::shared_ptr<StageNode>(&local, [](StageNode*) {}));
    group.runSequential();
  }
  // With the marker set, an early destruction would add local.destroyed here; the real one comes
  // after this check.
  EXPECT_EQ(log, (std::vector<std::string>{"local.prepare", "local.0", "local.finish"}));
}

}  // namespace
}  // namespace orvan
