#include "runtime/wavefront_scheduler.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "runtime/worker_pool.h"

namespace orvan {

// Memory order of the shared counters. A node's own nextChunk and doneCount are read and
// written under its mutex, so relaxed suffices there. A consumer that sees its producer's
// doneCount must also see the rows behind it: doneCount is stored with release and the
// producer test loads it with acquire. The consumer test reads the consumer's nextChunk only
// as a bound on how far to run ahead; it is stored before the consumer reads anything, so it
// carries no data and is relaxed on both sides. Counters only grow during a run: an old value
// delays a claim, never allows a wrong one.

int32_t tryClaim(StageNode& node) {
  std::unique_lock<std::mutex> lock(node.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return ClaimBusy;
  const uint32_t k = node.nextChunk.load(std::memory_order_relaxed);
  const uint32_t done = node.doneCount.load(std::memory_order_relaxed);
  if (k >= node.chunkCount) return ClaimExhausted;
  if (k >= done + node.window) return ClaimWindowFull;
  // Both tests compare fractions by cross-multiplying: 32-bit products, compared signed.
  if (const StageNode* producer = node.producer) {
    const uint32_t producerDone = producer->doneCount.load(std::memory_order_acquire);
    const int32_t have = static_cast<int32_t>(node.chunkCount * producerDone);
    const int32_t need =
        static_cast<int32_t>((k + static_cast<uint32_t>(node.margin)) * producer->chunkCount);
    if (have <= need && producerDone < producer->chunkCount) return ClaimWaitProducer;
  }
  if (const StageNode* consumer = node.consumer) {
    const uint32_t reach = consumer->nextChunk.load(std::memory_order_relaxed) + consumer->window +
                           static_cast<uint32_t>(consumer->margin);
    const int32_t ahead = static_cast<int32_t>(done * consumer->chunkCount);
    const int32_t allowed = static_cast<int32_t>(node.chunkCount * reach);
    if (ahead > allowed) return ClaimWaitConsumer;
  }
  node.nextChunk.store(k + 1, std::memory_order_relaxed);
  return static_cast<int32_t>(k);
}

void completeChunk(NodeGroup& group, StageNode& node, uint32_t k) {
  uint32_t advanced = 0;
  {
    std::lock_guard<std::mutex> lock(node.mutex);
    const uint32_t done = node.doneCount.load(std::memory_order_relaxed);
    uint32_t mask = node.doneMask | (1u << (k - done));  // k - done < window <= 32
    // One bit at a time: with window 32 all 32 bits can be set, and a shift by 32 is undefined.
    while (mask & 1u) {
      mask >>= 1;
      ++advanced;
    }
    node.doneMask = mask;
    if (advanced > 0) {
      node.doneCount.store(done + advanced, std::memory_order_release);
      if (done + advanced >= node.chunkCount) node.finish();
    }
  }
  if (advanced == 0) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(group.groupMutex);
    if (group.sleepers != 0) {
      group.wakeFlag = 1;
      wake = true;
    }
  }
  if (wake) group.wakeCondition.notify_all();
}

namespace {

// Marks the group finished and wakes the sleepers, so that they return.
void finishGroup(NodeGroup& group) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(group.groupMutex);
    group.finished = 1;
    if (group.sleepers != 0) {
      group.wakeFlag = 1;
      wake = true;
    }
  }
  if (wake) group.wakeCondition.notify_all();
}

// Sleeps until a completion or the group's end wakes this worker; false if the group has
// already finished.
bool sleepUntilWoken(NodeGroup& group) {
  std::unique_lock<std::mutex> lock(group.groupMutex);
  if (group.finished) return false;
  group.wakeFlag = 0;
  ++group.sleepers;
  group.wakeCondition.wait(lock, [&group] { return group.wakeFlag != 0; });
  --group.sleepers;
  return true;
}

}  // namespace

void workLoop(NodeGroup& group) {
  const int32_t n = static_cast<int32_t>(group.entries.size());
  if (n == 0) return;
  int32_t scanStart = 0;  // where every scan begins; only grows
  int32_t scanFloor = 0;  // nodes below it have handed out all their items
  for (;;) {
    // One scan, from scanStart down to scanFloor; the first claim ends it.
    bool mayIdle = true;  // no node of this scan was busy
    int32_t i = scanStart;
    for (;;) {
      if (i < scanFloor) {
        // Nothing to claim. A busy node may be about to offer work, so scan again at once.
        if (mayIdle && !sleepUntilWoken(group)) return;
        break;
      }
      StageNode& node = *group.entries[i].first;
      const int32_t outcome = tryClaim(node);
      if (outcome >= 0) {
        node.processChunk(static_cast<uint32_t>(outcome));  // no lock held
        completeChunk(group, node, static_cast<uint32_t>(outcome));
        break;
      }
      if (outcome == ClaimExhausted) {
        if (i >= n - 1) {
          finishGroup(group);
          return;
        }
        scanFloor = i + 1;
        scanStart = std::max(scanStart, i + 1);
        break;
      }
      if (outcome == ClaimWaitConsumer && i >= scanStart) {
        // Begin later scans at the consumer, which is what holds this node back.
        scanStart = i + 1;
        break;
      }
      if (outcome == ClaimBusy) mayIdle = false;
      --i;
    }
  }
}

void NodeGroup::runParallel(uint32_t maxHelpers) {
  resetForRun();
  // The calling thread works too, and the workers join it as they wake: a worker that is slow
  // to start (a loaded machine) delays nothing. workLoop returns on any thread only when no
  // item is left to claim, which is what share asks of its job.
  const std::function<void()> job = [this] { workLoop(*this); };
  // Busy with another caller's group, stopped at exit, or a forked child: this thread alone.
  if (!workerPool().share(job, maxHelpers)) workLoop(*this);
}

}  // namespace orvan
