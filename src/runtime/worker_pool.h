// The process-wide pool of four worker threads. It runs one job at a time, in one of two ways:
// dispatch hands a job to all four workers and returns when each has run it once; share runs a
// job on the calling thread and on every worker that takes it up while the caller is still at
// work, so a caller never waits for a worker that has not started. Workers that find no job
// spin briefly before they sleep, so back-to-back jobs skip the wake-up.
//
// The pool never hangs a process: a job already handed to the workers is finished before they
// exit, stop() waits only for workers (never for a caller), and the pool object itself is never
// destroyed while the library is loaded, so a thread still inside it at exit finds valid
// memory. In a forked child the pool has no workers: nothing touches its locks there, and
// dispatch and share answer false so that the caller does the work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvan {

class WorkerPool {
 public:
  static constexpr uint32_t kWorkerCount = 4;
  static constexpr uint32_t kAllWorkers = (1u << kWorkerCount) - 1;  // one bit per worker
  static constexpr const char* kThreadName = "tova_thread";

  // How a worker runs a job: the library hands its pool the call boundary's guard, so that an
  // error inside a job ends the way one on the caller's thread does.
  using JobGuard = void (*)(const std::function<void()>& job);
  static void runPlainly(const std::function<void()>& job) { job(); }

  // Starts the four workers; they wait for the first job, and run each through guard.
  explicit WorkerPool(JobGuard guard = runPlainly);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // stop(), then the members die.
  ~WorkerPool();

  // Runs a copy of job once on every worker and returns true when all four have returned from
  // it. Dispatches from different threads take turns in the order they arrive. Returns false
  // without running job once the pool has stopped or in a forked child. A job must not
  // dispatch.
  bool dispatch(const std::function<void()>& job);

  // Runs job on the calling thread and on each worker that takes it up before the caller's own
  // call of it has returned; returns true once all of those calls have returned. Only as many
  // workers are offered the job as this thread has further CPUs to run on, and at most
  // maxHelpers. Workers that had not
  // started by then never run it, so job must leave no work for them: any thread's call of it
  // must complete whatever is left. Returns false without running job when the pool is busy
  // with another caller's job (or one is waiting for its turn), has stopped, when this thread
  // may run on one CPU only, or in a forked child: the caller then does the work alone instead
  // of queueing.
  bool share(const std::function<void()>& job, uint32_t maxHelpers = kWorkerCount);

  // Wakes sleeping workers, and restarts the spin of spinning ones: a caller that is about to
  // share a job calls it a little ahead (less than the spin, 50 us), so the workers are awake
  // when the job comes. Does nothing while a job runs, once stopped, or in a forked child.
  void prewake();

  // Lets the workers finish a job already handed to them, then stops and joins them. Later
  // dispatches and shares return false. Waits for no caller; a second call returns at once.
  void stop();

  // In a forked child: the workers are the parent's, and the locks may have been copied in a
  // held state. From now on nothing touches them.
  void abandon() { foreign.store(true, std::memory_order_relaxed); }

  // For tests of the turn order and of stopping: dispatches and shares that hold or wait for
  // their turn, and whether stop has been called.
  uint32_t turnsTaken();
  bool stopRequested();

 private:
  int workerMain();
  // Takes this thread's turn (tickets, in order of arrival); false if the pool has stopped.
  bool takeTurn(std::unique_lock<std::mutex>& lock);
  void passTurn(std::unique_lock<std::mutex>& lock);
  // Hands current to the workers of mask and wakes the sleeping ones.
  void publish(const std::function<void()>* current, uint32_t mask);
  void wakeSleeping(uint32_t mask);

  JobGuard guard;
  std::vector<std::thread> threads;  // in order of creation
  std::mutex poolMutex;              // guards every field below except the atomics
  // One per worker, so that a hand-over wakes only the workers it offers the job to.
  std::condition_variable jobReady[kWorkerCount];
  std::condition_variable jobDone;      // pendingMask | runningMask has dropped to 0
  std::condition_variable turnChanged;  // nowServing has moved, or the pool stopped
  uint32_t pendingMask = 0;             // bit b: worker b has yet to take up the current job
  // bit b: worker b is running the current job. Written under poolMutex; a sharing caller
  // spins on it without the lock before it sleeps on jobDone.
  std::atomic<uint32_t> runningMask{0};
  std::function<void()> job;  // the last job dispatched; kept until the next one
  const std::function<void()>* current = nullptr;  // what the workers take up
  uint32_t nextThreadIndex = 0;                    // each starting worker takes its index from here
  uint32_t sleepingMask = 0;                       // bit b: worker b waits on jobReady[b]
  uint64_t prewakes = 0;    // prewake calls: a worker that sees one spins afresh
  uint64_t nextTicket = 0;  // turns: one ticket per dispatch or share, served in order
  uint64_t nowServing = 0;
  bool stopping = false;
  std::atomic<uint64_t> published{0};  // bumped by every hand-over and by stop; workers spin on it
  std::atomic<bool> foreign{false};    // this process is a fork of the pool's
};

// The library's pool. startWorkerPool creates it with its guard (the library does so while it
// loads) and stopWorkerPool stops it (when it unloads or the process exits); it is never
// destroyed. workerPool() before startWorkerPool makes it with WorkerPool::runPlainly.
void startWorkerPool(WorkerPool::JobGuard guard);
void stopWorkerPool();
WorkerPool& workerPool();

}  // namespace orvan
