/*
 * Links stage nodes into a chain and runs them one after another on the calling thread, after
 * resetting the counters that a parallel run also starts from.
 */
#include "runtime/node_group.h"

namespace orvan {

NodeGroup::~NodeGroup() {
  // Nodes die in entry order: each owner is usually a node's only one.
  for (auto& entry : entries) entry.second.reset();
}

void NodeGroup::addNode(StageNode* node, std::shared_ptr<StageNode> owner) {
  if (!entries.empty()) {
    StageNode* last = entries.back().first;
    node->producer = last;
    last->consumer = node;
  }
  entries.emplace_back(node, std::move(owner));
}

void NodeGroup::resetForRun() {
  finished = 0;
  sleepers = 0;
  wakeFlag = 0;
  for (auto& entry : entries) {
    StageNode* node = entry.first;
    // Relaxed stores suffice: runParallel offers the job to the workers only after this reset.
    node->nextChunk.store(0, std::memory_order_relaxed);
    node->doneCount.store(0, std::memory_order_relaxed);
    node->doneMask = 0;
    node->prepare();
  }
}

void NodeGroup::runSequential() {
  resetForRun();
  for (auto& entry : entries) {
    StageNode* node = entry.first;
    // Each node completes before its consumer starts, so window and margin play no part here.
    for (uint32_t i = 0; i < node->chunkCount; ++i) node->processChunk(i);
    node->finish();
  }
}

}  // namespace orvan
