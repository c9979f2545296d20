// One node run alone: on the calling thread, or on it together with the pool's workers, for
// work that pays for sharing. Used by the colour conversions and the engine's bands.
#pragma once

#include <cstdint>

#include "runtime/stage_node.h"

namespace orvan {

// Whether work of this many pixels (a conversion, or work on them that costs more) pays for
// sharing it with the pool.
bool worthSharing(uint64_t pixels);

// The threads a run of `pixels` may use: `requested` (0: the library's choice) when it is worth
// sharing, else 1.
inline uint32_t threadsFor(uint32_t requested, uint64_t pixels) {
  return worthSharing(pixels) ? requested : 1;
}

// Runs node's prepare, items and finish once, prepare and finish on the calling thread. threads
// is the most threads, the caller included, that may run its items: 1 the calling thread alone,
// 0 the caller and every worker the pool offers. When the pool is busy with another caller, the
// caller runs every item alone. The run counts as a caller at work (WorkerPool::Visit) for
// every thread count. The items must not depend on each other: each goes to whichever
// thread claims it next, and they complete in any order.
void runAlongsideCaller(StageNode& node, uint32_t threads);

}  // namespace orvan
