// The process-wide pool of four worker threads. It runs one caller's job at a time: share runs
// a job on the calling thread and on every worker that takes it up while the caller is still at
// work, so a caller never waits for a worker that has not started, and a caller that finds the
// pool busy with another caller's job does its work alone at once instead of queueing.
//
// Workers sleep between jobs. They spin for a while after a job (50 us) only while jobs come
// back to back from one caller at a time (the conversions and bands of one RGBA frame, frames
// fed without a pause), where the next job comes before a sleeping worker could wake: a camera
// feeding frames at its frame rate, or several callers that take turns with the pool, would
// only pay for the spin with instructions and with other threads' CPU time.
//
// The pool never hangs a process: a job already handed to the workers is finished before they
// exit, stop() waits only for workers (never for a caller), and the pool object itself is never
// destroyed while the library is loaded, so a thread still inside it at exit finds valid
// memory. In a forked child the pool has no workers: nothing touches its locks there, and
// share answers false so that the caller does the work.
#pragma once

#include <atomic>
#include <chrono>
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

  // Runs job on the calling thread and on each worker that takes it up before the caller's own
  // call of it has returned; returns true once all of those calls have returned. Only as many
  // workers are offered the job as this thread has further CPUs to run on, and at most
  // maxHelpers. Workers that had not started by then never run it, so job must leave no work
  // for them: any thread's call of it must complete whatever is left. Returns false without
  // running job when the pool is busy with another caller's job, has stopped, when this thread
  // may run on one CPU only, or in a forked child: the caller then does the work alone instead
  // of queueing.
  bool share(const std::function<void()>& job, uint32_t maxHelpers = kWorkerCount);

  // Whether a share of this thread's would now offer its job to at least one worker: the pool
  // is free and the callers at work leave a CPU over. A frame asks before its measurements, so
  // that one that would get no worker runs the one-thread way throughout. A snapshot: share
  // decides afresh.
  bool mayHelp(uint32_t maxHelpers) const;

  // A caller that is about to share a job calls this a little ahead (less than the spin, 50 us),
  // so that the workers are awake when the job comes: while jobs come back to back it wakes
  // sleeping workers and restarts the spin of spinning ones. Does nothing while a job runs,
  // once stopped, in a forked child, when the last job ended longer than the spin ago, or when
  // other callers found the pool busy during it or are at work now (the workers would then spin
  // on CPUs that those callers need).
  void prewake();

  // Lets the workers finish a job already handed to them, then stops and joins them. Later
  // shares return false. Waits for no caller; a second call returns at once.
  void stop();

  // Held by a caller for the whole of every frame and conversion, whatever its thread count
  // (its steps on the caller alone included; nested visits of one thread count once): the
  // callers at work across all objects. share offers a job only to as many workers as there
  // are CPUs left over by them: callers that already keep every CPU busy get no worker, which
  // would only time-slice with them. Two relaxed atomic additions a frame.
  class Visit {
   public:
    explicit Visit(WorkerPool& pool);
    ~Visit();
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

   private:
    WorkerPool* pool;  // null: a visit of this thread was already counted
  };

  // In a forked child: the workers are the parent's, and the locks may have been copied in a
  // held state. From now on nothing touches them.
  void abandon() { foreign.store(true, std::memory_order_relaxed); }

 private:
  using Clock = std::chrono::steady_clock;

  void workerMain();
  void wakeSleeping(uint32_t mask);
  // The workers a job of this thread may be offered: one fewer than its CPUs, at most
  // maxHelpers, and no more than the CPUs that the callers at work leave over. alone: no other
  // caller at work took one of them.
  uint32_t workersToOffer(uint32_t maxHelpers, bool& alone) const;
  // Whether the workers should spin for the next job: the last one ended less than the spin
  // ago, and no other caller found the pool busy during it.
  bool backToBack(Clock::time_point now) const;

  JobGuard guard;
  std::vector<std::thread> threads;  // in order of creation
  std::mutex poolMutex;              // guards every field below except the atomics
  // One per worker, so that a hand-over wakes only the workers it offers the job to.
  std::condition_variable jobReady[kWorkerCount];
  std::condition_variable jobDone;  // runningMask has dropped to 0
  uint32_t pendingMask = 0;         // bit b: worker b has yet to take up the current job
  // bit b: worker b is running the current job. Written under poolMutex; a sharing caller
  // spins on it without the lock before it sleeps on jobDone.
  std::atomic<uint32_t> runningMask{0};
  const std::function<void()>* current = nullptr;  // what the workers take up
  uint32_t nextThreadIndex = 0;                    // each starting worker takes its index from here
  uint32_t sleepingMask = 0;                       // bit b: worker b waits on jobReady[b]
  uint64_t prewakes = 0;         // prewake calls: a worker that sees one spins afresh
  Clock::time_point lastEnd{};   // when the last shared job ended (the epoch before the first)
  bool spinAfterJob = false;     // decided as each job starts: back to back with the last one
  bool prewokeSinceJob = false;  // a prewake found the jobs back to back since the last job
  bool contended = false;        // a share was refused during the last or the current job
  bool stopping = false;
  // A caller's job runs; read without the lock by callers that would be refused anyway.
  std::atomic<bool> busy{false};
  std::atomic<bool> refusedDuringJob{false};  // a share was refused since the current job began
  std::atomic<uint64_t> published{0};  // bumped by every hand-over and by stop; workers spin on it
  std::atomic<bool> foreign{false};    // this process is a fork of the pool's
  std::atomic<uint32_t> visitors{0};   // callers inside a Visit
};

// The library's pool. startWorkerPool creates it with its guard (the library does so while it
// loads) and stopWorkerPool stops it (when it unloads or the process exits); it is never
// destroyed. workerPool() before startWorkerPool makes it with WorkerPool::runPlainly.
void startWorkerPool(WorkerPool::JobGuard guard);
void stopWorkerPool();
WorkerPool& workerPool();

}  // namespace orvan
