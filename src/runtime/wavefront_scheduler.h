// The parallel run of a node group. The calling thread and every pool worker that wakes in
// time run workLoop over the group; there is no central queue: a worker scans the nodes from
// later to earlier ones and claims the next item of the first node whose window, producer and
// consumer allow one, so the work moves through the pipeline as a wavefront.
// NodeGroup::runParallel is defined here as well.
#pragma once

#include <cstdint>

#include "runtime/node_group.h"
#include "runtime/stage_node.h"

namespace orvan {

// Outcomes of tryClaim; an outcome k >= 0 means item k is now the caller's.
enum ClaimOutcome : int32_t {
  ClaimExhausted = -1,     // every item of the node has been handed out
  ClaimWindowFull = -2,    // the next item lies window or more items beyond doneCount
  ClaimWaitProducer = -3,  // the producer has not completed enough items
  ClaimWaitConsumer = -4,  // the node has completed too far ahead of its consumer
  ClaimBusy = -5,          // another worker holds the node's mutex
};

// Tries to take node's next item without waiting for its mutex.
int32_t tryClaim(StageNode& node);

// Records that item k of node has been processed: advances doneCount over the completed
// prefix, runs finish when that reaches chunkCount, and wakes group's sleeping workers when
// doneCount moved.
void completeChunk(NodeGroup& group, StageNode& node, uint32_t k);

// One worker's share of a parallel run; returns when the worker finds nothing more to do.
void workLoop(NodeGroup& group);

}  // namespace orvan
