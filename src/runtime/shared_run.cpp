#include "runtime/shared_run.h"

#include <memory>

#include "runtime/node_group.h"

namespace orvan {

namespace {

// Work below this size runs on the calling thread alone: sharing it with the pool costs a few
// microseconds, more than the workers save. Measured on a 15-core x86-64 machine with the
// workers awake, at 320x240: NV21 to RGBA 11-12 us shared against 18 us alone, RGBA to NV21 (a
// third cheaper a pixel) 10.4-12.2 us shared against 12.8 us alone (11.8 us for the bare rows).
constexpr uint64_t kPoolPixels = 240 * 180;

}  // namespace

bool worthSharing(uint64_t pixels) { return pixels >= kPoolPixels; }

void runAlongsideCaller(StageNode& node, uint32_t threads) {
  if (threads == 1) {
    // What a sequential run of a one-node group does, without building the group: a small
    // frame's conversion is a few microseconds, and the group's owner and list allocate.
    node.prepare();
    for (uint32_t k = 0; k < node.chunkCount; ++k) node.processChunk(k);
    node.finish();
    return;
  }
  NodeGroup group;
  group.addNode(&node, std::shared_ptr<StageNode>(&node, [](StageNode*) {}));  // not owned
  group.runParallel(threads == 0 ? UINT32_MAX : threads - 1);
}

}  // namespace orvan
