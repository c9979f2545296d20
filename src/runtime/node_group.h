// An ordered group of stage nodes, run as a unit: sequentially on the calling thread (the
// engine) or on the worker pool (the colour conversions).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/stage_node.h"

namespace orvan {

class NodeGroup {
 public:
  NodeGroup() = default;
  NodeGroup(const NodeGroup&) = delete;
  NodeGroup& operator=(const NodeGroup&) = delete;
  ~NodeGroup();

  // Appends node, linking it behind the current last node; owner keeps it alive.
  void addNode(StageNode* node, std::shared_ptr<StageNode> owner);
  // Every node for one frame on the calling thread: all prepares, then node by node its
  // items in order and its finish.
  void runSequential();
  // Every node for one frame on the calling thread together with at most maxHelpers of the
  // worker pool's threads (this thread alone when the pool is busy with another caller);
  // returns when all work is done.
  void runParallel(uint32_t maxHelpers = UINT32_MAX);

  std::vector<std::pair<StageNode*, std::shared_ptr<StageNode>>> entries;
  std::mutex groupMutex;  // guards the three fields below; never taken with a node mutex held
  std::condition_variable wakeCondition;
  uint8_t wakeFlag = 0;
  uint8_t finished = 0;
  uint32_t sleepers = 0;

 private:
  void resetForRun();
};

}  // namespace orvan
