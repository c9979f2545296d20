#include "runtime/worker_pool.h"

#include <pthread.h>
#include <unistd.h>

#include "common/call_boundary.h"

namespace orvan {

namespace {
std::mutex dispatchMutex;  // serialises whole dispatches; taken before poolMutex, never after
}  // namespace

WorkerPool::WorkerPool() {
  threads.reserve(kWorkerCount);
  for (uint32_t t = 0; t < kWorkerCount; ++t) threads.emplace_back([this] { workerMain(); });
}

WorkerPool::~WorkerPool() {
  {
    std::unique_lock<std::mutex> lock(poolMutex);
    exitMask = kAllWorkers;
    jobReady.notify_all();
    exitDone.wait(lock, [this] { return exitMask == 0; });
  }
  for (std::thread& thread : threads) thread.join();
  // The members then die in reverse order: job, the three conditions, the thread handles.
}

int WorkerPool::workerMain() {
  std::unique_lock<std::mutex> lock(poolMutex);
  // Indexes follow the order in which workers first get here, not the order of creation.
  const uint32_t bit = 1u << nextThreadIndex++;
  pthread_setname_np(pthread_self(), kThreadName);
  for (;;) {
    if (exitMask & bit) {
      exitMask &= ~bit;
      if (exitMask == 0) exitDone.notify_all();
      return 0;
    }
    jobReady.wait(lock, [this, bit] { return ((pendingMask | exitMask) & bit) != 0; });
    if (exitMask & bit) continue;  // an exit request wins over a pending job
    lock.unlock();
    // dispatch waits for every bit of pendingMask, so job is not replaced while it runs.
    // Inside the library: an OpenCV error in the job ends in the fatal line, as does a throw.
    guardedCall("tova_thread job", [this] { job(); });
    lock.lock();
    pendingMask &= ~bit;
    if (pendingMask == 0) jobDone.notify_all();
  }
}

void WorkerPool::dispatch(const std::function<void()>& newJob) {
  std::lock_guard<std::mutex> turn(dispatchMutex);
  std::function<void()> copy(newJob);
  std::unique_lock<std::mutex> lock(poolMutex);
  job = std::move(copy);
  pendingMask = kAllWorkers;
  jobReady.notify_all();
  jobDone.wait(lock, [this] { return pendingMask == 0; });
}

namespace {

std::once_flag poolOnce;
WorkerPool* pool = nullptr;
pid_t poolProcess = 0;

void createPool() {
  pool = new WorkerPool;
  poolProcess = getpid();
}

// Second load-time initialiser, after the error hook (priority 101).
__attribute__((constructor(102))) void startWorkerPool() { std::call_once(poolOnce, createPool); }

// Runs when the library is unloaded or the process exits, before the error hook's teardown
// (priority 101 runs last). A destructor of the library, not an atexit registration: a runtime
// that intercepts atexit (ThreadSanitizer's) would run that at exit, after an unload.
__attribute__((destructor(102))) void stopWorkerPool() {
  // A forked child has the pool's memory but none of its threads: nothing to stop or join,
  // and destroying joinable thread handles would end the child.
  if (pool == nullptr || getpid() != poolProcess) return;
  delete pool;
  pool = nullptr;
}

}  // namespace

WorkerPool& workerPool() {
  std::call_once(poolOnce, createPool);
  return *pool;
}

}  // namespace orvan
