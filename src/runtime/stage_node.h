// The contract every processing stage implements: a fixed number of numbered work items per
// frame, links to the neighbouring nodes of its group, and the counters a parallel run uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace orvan {

class StageNode {
 public:
  StageNode(uint32_t chunkCount, uint32_t window, int32_t margin)
      : chunkCount(chunkCount), window(window), margin(margin) {}
  StageNode(const StageNode&) = delete;
  StageNode& operator=(const StageNode&) = delete;
  virtual ~StageNode() = default;

  // Performs work item i, 0 <= i < chunkCount.
  virtual void processChunk(uint32_t i) = 0;
  // Once per frame, after every item of this node has completed.
  virtual void finish() {}
  // Once per frame, before any item of any node of the group runs.
  virtual void prepare() {}

  uint32_t chunkCount;
  uint32_t window;                // 1..32: items in flight beyond the completed prefix
  StageNode* producer = nullptr;  // not owned
  StageNode* consumer = nullptr;  // not owned
  int32_t margin;                 // extra items of lookahead in the dependency tests
  std::mutex mutex;               // guards the counters in a parallel run; finish runs under it
  // Other nodes' workers read these two without this node's mutex, so they are atomic.
  std::atomic<uint32_t> nextChunk{0};
  std::atomic<uint32_t> doneCount{0};
  uint32_t doneMask = 0;  // bit b: item doneCount + b completed out of order
};

}  // namespace orvan
