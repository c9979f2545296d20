// The process-wide pool of four worker threads. It runs one job at a time: dispatch hands the
// job to all four workers, each runs it exactly once, and dispatch returns when every worker
// has finished. The calling thread does none of the work.
#pragma once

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

  // Starts the four workers; they wait for the first job.
  WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops and joins the workers; waits for a running job to end first.
  ~WorkerPool();

  // Runs a copy of job once on every worker; returns when all four have returned from it.
  // Dispatches from different threads take turns. A job must not dispatch.
  void dispatch(const std::function<void()>& job);

 private:
  int workerMain();

  std::vector<std::thread> threads;  // in order of creation
  std::mutex poolMutex;              // guards every field below
  std::condition_variable jobReady;  // a job or an exit request is waiting
  std::condition_variable jobDone;   // pendingMask has dropped to 0
  std::condition_variable exitDone;  // exitMask has dropped to 0
  uint32_t pendingMask = 0;          // bit b: worker b has yet to run the current job
  uint32_t exitMask = 0;             // bit b: worker b is asked to exit and has not yet
  std::function<void()> job;         // the last job dispatched; kept until the next one
  uint32_t nextThreadIndex = 0;      // each starting worker takes its index from here
};

// The library's pool, created while the library loads and stopped when it unloads or the
// process exits.
WorkerPool& workerPool();

}  // namespace orvan
