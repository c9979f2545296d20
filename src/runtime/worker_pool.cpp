#include "runtime/worker_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvan {

namespace {

// How long a worker that has just finished a job, or a caller waiting for the workers still
// running its job, spins before it sleeps. Camera callers issue conversions back to back (the
// two of an RGBA frame, or one per preview frame), and a sleeping worker takes tens of
// microseconds to wake, longer than a row block of a 1080p frame takes to convert.
constexpr std::chrono::microseconds kSpinTime{50};

inline void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__) || defined(__ARM_ARCH_7A__)
  __asm__ __volatile__("yield");
#endif
}

// Spins while stillWaiting() holds, for at most kSpinTime; true if it stopped holding.
template <class Condition>
bool spinWhile(Condition stillWaiting) {
  const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (!stillWaiting()) return true;
      relaxCpu();
    }
    if (std::chrono::steady_clock::now() >= deadline) return !stillWaiting();
  }
}

// The CPUs this thread may run on. Asked every time: cpusets change at run time.
uint32_t allowedCpus() {
  cpu_set_t cpus;
  const int allowed = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                          ? CPU_COUNT(&cpus)
                          : static_cast<int>(std::thread::hardware_concurrency());
  return allowed > 1 ? static_cast<uint32_t>(allowed) : 1u;
}

// Workers that may join a shared job: one fewer than the CPUs this thread may run on, so that
// the caller and its helpers have a CPU each (on a 4-core phone the caller and three workers;
// under taskset -c 0,1 the caller and one). More threads than CPUs only time-slice, and a
// worker preempted in the middle of an item holds up the whole call.
uint32_t joinableWorkers(uint32_t cpus) { return std::min(cpus - 1, WorkerPool::kWorkerCount); }

thread_local bool visiting = false;  // this thread holds a counted Visit

}  // namespace

WorkerPool::WorkerPool(JobGuard guard) : guard(guard) {
  threads.reserve(kWorkerCount);
  for (uint32_t t = 0; t < kWorkerCount; ++t) threads.emplace_back([this] { workerMain(); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
  if (foreign.load(std::memory_order_relaxed)) return;  // the threads are the parent's
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    if (stopping) return;
    stopping = true;
    published.fetch_add(1, std::memory_order_release);
    for (std::condition_variable& ready : jobReady) ready.notify_one();
  }
  // Each worker first finishes a job it was handed, which waits for nothing but its items.
  for (std::thread& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // stop called from a job: a thread cannot join itself
    } else {
      thread.join();
    }
  }
  // The library's pool object is never destroyed: free the list here, or every unload of the
  // library would leave it behind.
  std::vector<std::thread>().swap(threads);
}

void WorkerPool::workerMain() {
  std::unique_lock<std::mutex> lock(poolMutex);
  // Indexes follow the order in which workers first get here, not the order of creation.
  const uint32_t index = nextThreadIndex++;
  const uint32_t bit = 1u << index;
  pthread_setname_np(pthread_self(), kThreadName);
  bool spin = false;
  for (;;) {
    if (pendingMask & bit) {  // tested before stopping: a handed-over job is always run
      pendingMask &= ~bit;
      runningMask.store(runningMask.load(std::memory_order_relaxed) | bit,
                        std::memory_order_relaxed);
      // The caller keeps *current alive until every worker that took it up has returned.
      const std::function<void()>* run = current;
      lock.unlock();
      guard(*run);
      lock.lock();
      const uint32_t running = runningMask.load(std::memory_order_relaxed) & ~bit;
      runningMask.store(running, std::memory_order_release);
      if (running == 0) jobDone.notify_all();
      // Back-to-back jobs of one caller: the next one is likely to come within the spin.
      spin = spinAfterJob && !refusedDuringJob.load(std::memory_order_relaxed);
      continue;
    }
    if (stopping) return;
    if (spin) {
      const uint64_t seen = published.load(std::memory_order_relaxed);
      const uint64_t seenPrewakes = prewakes;
      lock.unlock();
      spinWhile([this, seen] { return published.load(std::memory_order_acquire) == seen; });
      lock.lock();
      // A prewake restarts the spin; a job offered to other workers, or time, ends it.
      spin = prewakes != seenPrewakes && !(pendingMask & bit);
      continue;
    }
    sleepingMask |= bit;
    const uint64_t seenPrewakes = prewakes;
    jobReady[index].wait(lock);  // the loop tests again after every wake-up
    sleepingMask &= ~bit;
    spin = prewakes != seenPrewakes;  // woken ahead of a job: wait for it spinning
  }
}

void WorkerPool::wakeSleeping(uint32_t mask) {
  for (uint32_t b = 0; b < kWorkerCount; ++b) {
    if (sleepingMask & mask & (1u << b)) jobReady[b].notify_one();
  }
}

WorkerPool::Visit::Visit(WorkerPool& pool) : pool(visiting ? nullptr : &pool) {
  if (this->pool == nullptr) return;
  visiting = true;
  pool.visitors.fetch_add(1, std::memory_order_relaxed);
}

WorkerPool::Visit::~Visit() {
  if (pool == nullptr) return;
  pool->visitors.fetch_sub(1, std::memory_order_relaxed);
  visiting = false;
}

bool WorkerPool::backToBack(Clock::time_point now) const {
  return !contended && now - lastEnd < kSpinTime;
}

uint32_t WorkerPool::workersToOffer(uint32_t maxHelpers, bool& alone) const {
  const uint32_t cpus = allowedCpus();
  const uint32_t joinable = std::min(joinableWorkers(cpus), maxHelpers);
  // Other callers at work keep CPUs busy: offer the job only to the CPUs they leave.
  const uint32_t callers = std::max(visitors.load(std::memory_order_relaxed), 1u);
  const uint32_t helpers = std::min(joinable, cpus > callers ? cpus - callers : 0u);
  alone = helpers == joinable;
  return helpers;
}

bool WorkerPool::mayHelp(uint32_t maxHelpers) const {
  if (foreign.load(std::memory_order_relaxed) || busy.load(std::memory_order_relaxed)) return false;
  bool alone;
  return workersToOffer(maxHelpers, alone) > 0;
}

void WorkerPool::prewake() {
  if (foreign.load(std::memory_order_relaxed) || busy.load(std::memory_order_relaxed)) return;
  bool alone;
  const uint32_t helpers = workersToOffer(kWorkerCount, alone);
  if (helpers == 0 || !alone) return;  // the CPUs are the other callers'
  std::lock_guard<std::mutex> lock(poolMutex);
  if (stopping || busy.load(std::memory_order_relaxed) || !backToBack(Clock::now())) return;
  ++prewakes;
  prewokeSinceJob = true;  // the caller's next job follows this one back to back
  published.fetch_add(1, std::memory_order_release);  // spinning workers spin afresh
  wakeSleeping((1u << helpers) - 1);
}

bool WorkerPool::share(const std::function<void()>& run, uint32_t maxHelpers) {
  if (foreign.load(std::memory_order_relaxed)) return false;
  // Busy with another caller's job: the usual case when many callers share the machine, so it
  // is answered without the lock, and the workers learn that spinning would cost those callers.
  if (busy.load(std::memory_order_relaxed)) {
    refusedDuringJob.store(true, std::memory_order_relaxed);
    return false;
  }
  bool alone;  // no other caller at work takes a CPU from the job
  const uint32_t helpers = workersToOffer(maxHelpers, alone);
  if (helpers == 0) return false;
  std::unique_lock<std::mutex> lock(poolMutex);
  if (stopping) return false;
  if (busy.load(std::memory_order_relaxed)) {  // never queue
    refusedDuringJob.store(true, std::memory_order_relaxed);
    return false;
  }
  busy.store(true, std::memory_order_relaxed);
  // A frame's measurements may take longer than the spin: a prewake right after the last job
  // ended says that this job follows it back to back all the same.
  spinAfterJob = alone && !contended && (prewokeSinceJob || backToBack(Clock::now()));
  prewokeSinceJob = false;
  refusedDuringJob.store(false, std::memory_order_relaxed);
  current = &run;
  pendingMask = (1u << helpers) - 1;
  published.fetch_add(1, std::memory_order_release);
  wakeSleeping(pendingMask);
  lock.unlock();
  run();
  lock.lock();
  pendingMask = 0;  // workers that have not taken it up by now never will
  if (runningMask.load(std::memory_order_relaxed) != 0) {
    // The workers still at it are finishing their last items: usually a few microseconds, so
    // spin first, unless other callers want the CPU (a worker may be waiting for one).
    if (!refusedDuringJob.load(std::memory_order_relaxed)) {
      lock.unlock();
      spinWhile([this] { return runningMask.load(std::memory_order_acquire) != 0; });
      lock.lock();
    }
    jobDone.wait(lock, [this] { return runningMask.load(std::memory_order_relaxed) == 0; });
  }
  lastEnd = Clock::now();
  contended = refusedDuringJob.load(std::memory_order_relaxed);
  busy.store(false, std::memory_order_relaxed);
  return true;
}

namespace {

std::once_flag poolOnce;
// The library's pool lives in static storage and is never destroyed: at exit or unload its
// workers are stopped and joined, but a thread that is still inside a conversion then keeps
// valid locks to return through.
alignas(WorkerPool) unsigned char poolStorage[sizeof(WorkerPool)];
WorkerPool* pool = nullptr;
WorkerPool::JobGuard poolGuard = WorkerPool::runPlainly;

void abandonPool() { pool->abandon(); }

void createPool() {
  pool = new (poolStorage) WorkerPool(poolGuard);
  pthread_atfork(nullptr, nullptr, abandonPool);  // unregistered again at unload
}

}  // namespace

void startWorkerPool(WorkerPool::JobGuard guard) {
  poolGuard = guard;
  std::call_once(poolOnce, createPool);
}

// The pool object itself is never destroyed (see poolStorage); in a forked child stop does
// nothing, the threads being the parent's.
void stopWorkerPool() {
  if (pool != nullptr) pool->stop();
}

WorkerPool& workerPool() {
  std::call_once(poolOnce, createPool);
  return *pool;
}

}  // namespace orvan
