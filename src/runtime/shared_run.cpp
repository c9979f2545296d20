#include "runtime/shared_run.h"

#include <atomic>
#include <functional>

#include "runtime/worker_pool.h"

namespace orvan {

namespace {

// Work below this size runs on the calling thread alone: sharing it with the pool costs a few
// microseconds, more than the workers save. Measured on a 15-core x86-64 machine with the
// workers awake, at 320x240: NV21 to RGBA 11-12 us shared against 18 us alone, RGBA to NV21 (a
// third cheaper a pixel) 10.4-12.2 us shared against 12.8 us alone (11.8 us for the bare rows).
constexpr uint64_t kPoolPixels = 240 * 180;

}  // namespace

bool worthSharing(uint64_t pixels) { return pixels >= kPoolPixels; }

namespace {

// The items of one node, claimed by whichever thread asks next: one atomic counter, no lock.
struct ItemClaims {
  StageNode& node;
  std::atomic<uint32_t> next{0};

  // Runs items until none is left to claim: what share asks of its job.
  void runLeft() {
    const uint32_t count = node.chunkCount;
    for (uint32_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      node.processChunk(k);
    }
  }
};

}  // namespace

void runAlongsideCaller(StageNode& node, uint32_t threads) {
  WorkerPool& pool = workerPool();
  const WorkerPool::Visit visit(pool);  // on one thread too: it keeps a CPU busy
  node.prepare();
  if (threads == 1) {
    for (uint32_t k = 0; k < node.chunkCount; ++k) node.processChunk(k);
  } else {
    // Items are independent; share returns once every thread that took the job up has left
    // it, so their writes are complete and visible to finish on this thread.
    ItemClaims claims{node};
    const std::function<void()> job = [&claims] { claims.runLeft(); };
    if (!pool.share(job, threads == 0 ? UINT32_MAX : threads - 1)) claims.runLeft();
  }
  node.finish();
}

}  // namespace orvan
