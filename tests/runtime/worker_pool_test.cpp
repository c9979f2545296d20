#include "runtime/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/shared_run.h"
#include "runtime/stage_node.h"

namespace orvan {
namespace {

// The CPUs this thread may run on.
int cpusOfThisThread() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

// The workers a share from this thread is offered to.
uint32_t offeredWorkers() {
  return std::min<uint32_t>(std::max(cpusOfThisThread(), 1) - 1, WorkerPool::kWorkerCount);
}

// A share on a thread of its own whose calls, the caller's and each joining worker's, wait at a
// gate until release(): the pool is busy with it meanwhile. Records every worker that joined.
class HeldShare {
 public:
  explicit HeldShare(WorkerPool& pool) : pool(pool) {
    thread = std::thread([this] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        caller = std::this_thread::get_id();
      }
      result = this->pool.share([this] { run(); });
    });
  }
  ~HeldShare() {
    release();
    if (thread.joinable()) thread.join();
  }

  // Waits until the caller and `workers` workers are inside the job; false after 20 s (a
  // worker that never came).
  bool waitUntilInside(uint32_t workers) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [this, workers] {
      return callerInside && workerIds.size() >= workers;
    });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      gateOpen = true;
    }
    changed.notify_all();
  }
  // Releases the gate and returns share's answer.
  bool finish() {
    release();
    thread.join();
    return result;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::thread::id caller;
  bool callerInside = false;
  std::set<std::thread::id> workerIds;
  std::vector<std::string> workerNames;
  std::atomic<int> finished{0};  // calls that passed the gate

 private:
  void run() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::unique_lock<std::mutex> lock(mutex);
    if (std::this_thread::get_id() == caller) {
      callerInside = true;
    } else {
      workerIds.insert(std::this_thread::get_id());
      workerNames.emplace_back(name);
    }
    changed.notify_all();
    changed.wait(lock, [this] { return gateOpen; });
    finished.fetch_add(1);
  }

  WorkerPool& pool;
  std::thread thread;
  bool gateOpen = false;
  bool result = false;
};

// A share whose caller stays in its call until every offered worker has joined: each runs it
// once, on a named worker thread, and never on the caller's.
void expectEveryOfferedWorkerJoins(WorkerPool& pool) {
  HeldShare held(pool);
  ASSERT_TRUE(held.waitUntilInside(offeredWorkers())) << "a worker never took the job up";
  EXPECT_TRUE(held.finish());
  EXPECT_EQ(held.workerIds.size(), offeredWorkers());
  EXPECT_EQ(held.workerIds.count(held.caller), 0u);
  EXPECT_EQ(held.finished.load(), static_cast<int>(offeredWorkers()) + 1);
  for (const std::string& name : held.workerNames) EXPECT_EQ(name, "tova_thread");
}

TEST(WorkerPoolTest, ShareRunsTheJobOnceOnEachOfferedNamedWorker) {
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
  expectEveryOfferedWorkerJoins(workerPool());
}

TEST(WorkerPoolTest, ShareRunsOnTheCallerAndOnlyOnWorkersThatJoinedInTime) {
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
  WorkerPool pool;
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> onCaller{0}, onWorkers{0};
    const std::thread::id caller = std::this_thread::get_id();
    ASSERT_TRUE(pool.share(
        [&] { (std::this_thread::get_id() == caller ? onCaller : onWorkers).fetch_add(1); }));
    // Every call has returned: the counts no longer move.
    EXPECT_EQ(onCaller.load(), 1);
    EXPECT_LE(onWorkers.load(), 4);
    const int workers = onWorkers.load();
    ASSERT_TRUE(pool.share([] {}));  // a later job; a late worker must not run the old one
    EXPECT_EQ(onWorkers.load(), workers) << "round " << round;
  }
}

// A caller that allows n helpers gets at most n workers, however long its own call lasts; none
// leaves the work to the caller.
TEST(WorkerPoolTest, ShareOffersTheJobToNoMoreWorkersThanTheCallerAllows) {
  if (cpusOfThisThread() < 3) GTEST_SKIP() << "fewer than three CPUs here";
  WorkerPool pool;
  EXPECT_FALSE(pool.share([] { ADD_FAILURE() << "ran without helpers"; }, 0));
  for (uint32_t allowed : {1u, 2u}) {
    for (int round = 0; round < 20; ++round) {
      std::mutex mutex;
      std::set<std::thread::id> workers;
      const std::thread::id caller = std::this_thread::get_id();
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(pool.share(
          [&] {
            if (std::this_thread::get_id() != caller) {
              std::lock_guard<std::mutex> lock(mutex);
              workers.insert(std::this_thread::get_id());
              return;
            }
            // The caller stays in its call for a while, so every worker offered the job joins.
            while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2)) {
            }
          },
          allowed));
      EXPECT_LE(workers.size(), allowed) << "round " << round;
    }
  }
}

TEST(WorkerPoolTest, ShareOnOneCpuLeavesTheWorkToTheCaller) {
  WorkerPool pool;
  bool refused = false;
  std::atomic<bool> ran{false};  // were the job run, workers would set it too
  std::thread pinned([&] {       // a thread of its own: the test's thread keeps its CPUs
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    refused = !pool.share([&ran] { ran = true; });
  });
  pinned.join();
  EXPECT_TRUE(refused) << "a worker would only time-slice with the caller";
  EXPECT_FALSE(ran.load());
}

// Restricts the calling thread to the first two CPUs it may run on.
void pinToTwoCpus() {
  cpu_set_t mine, two;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
}

// Callers at work (each inside a Visit) keep CPUs busy: on two CPUs, a second visiting caller
// leaves no CPU for a worker, so the share is refused and the caller works alone; a nested
// visit of the same thread counts once.
TEST(WorkerPoolTest, ShareOffersNoWorkerWhenVisitingCallersFillTheCpus) {
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
  WorkerPool pool;
  std::thread pinned([&pool] {
    pinToTwoCpus();
    if (testing::Test::HasFatalFailure()) return;
    const WorkerPool::Visit visit(pool);
    const WorkerPool::Visit nested(pool);  // counts once
    EXPECT_TRUE(pool.mayHelp(UINT32_MAX));
    EXPECT_FALSE(pool.mayHelp(0)) << "no helper allowed";
    EXPECT_TRUE(pool.share([] {})) << "one caller at work on two CPUs leaves one for a worker";
    std::mutex mutex;
    std::condition_variable changed;
    bool otherInside = false, done = false;
    std::thread other([&] {
      const WorkerPool::Visit otherVisit(pool);
      std::unique_lock<std::mutex> lock(mutex);
      otherInside = true;
      changed.notify_all();
      changed.wait(lock, [&] { return done; });
    });
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return otherInside; });
    }
    std::atomic<bool> ran{false};
    EXPECT_FALSE(pool.mayHelp(UINT32_MAX)) << "two callers at work on two CPUs";
    EXPECT_FALSE(pool.share([&ran] { ran = true; })) << "two callers at work on two CPUs";
    EXPECT_FALSE(ran.load());
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    changed.notify_all();
    other.join();
    EXPECT_TRUE(pool.mayHelp(UINT32_MAX)) << "the other caller has left";
    EXPECT_TRUE(pool.share([] {})) << "the other caller has left";
  });
  pinned.join();
}

// Keeps the thread that runs its one item inside it until the test lets it go.
class GateStage final : public StageNode {
 public:
  GateStage() : StageNode(1, 1, 0) {}
  void processChunk(uint32_t) override {
    std::unique_lock<std::mutex> lock(mutex);
    inside = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void waitUntilInside() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return inside; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false, open = false;
};

// A run on the calling thread alone (thread count 1) keeps a CPU busy as much as a shared one:
// while it runs, a second caller on the same two CPUs gets no worker, and afterwards it does.
TEST(WorkerPoolTest, RunOnOneThreadCountsAsACallerAtWork) {
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
  WorkerPool& pool = workerPool();
  GateStage gate;
  std::thread alone([&gate] {
    pinToTwoCpus();
    runAlongsideCaller(gate, 1);
  });
  gate.waitUntilInside();
  std::thread other([&pool, &gate] {
    pinToTwoCpus();
    const WorkerPool::Visit visit(pool);
    EXPECT_FALSE(pool.mayHelp(UINT32_MAX)) << "the one-thread run was not counted";
    std::atomic<bool> ran{false};
    EXPECT_FALSE(pool.share([&ran] { ran = true; }));
    EXPECT_FALSE(ran.load());
    gate.release();
  });
  other.join();
  alone.join();
  std::thread after([&pool] {
    pinToTwoCpus();
    const WorkerPool::Visit visit(pool);
    EXPECT_TRUE(pool.mayHelp(UINT32_MAX)) << "the finished run still counts";
  });
  after.join();
}

TEST(WorkerPoolTest, ShareNeverQueuesBehindAnotherCallersJob) {
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
  WorkerPool pool;
  HeldShare held(pool);
  ASSERT_TRUE(held.waitUntilInside(0));
  std::atomic<bool> ran{false};  // set by every thread that runs the job
  for (uint32_t helpers : {1u, WorkerPool::kWorkerCount}) {
    EXPECT_FALSE(pool.mayHelp(helpers)) << "the pool is another caller's";
    EXPECT_FALSE(pool.share([&ran] { ran = true; }, helpers)) << "share waited for a busy pool";
  }
  EXPECT_FALSE(ran.load());
  pool.prewake();  // harmless while a job runs
  EXPECT_TRUE(held.finish());
  EXPECT_TRUE(pool.share([&ran] { ran = true; }));
  EXPECT_TRUE(ran.load());
}

TEST(WorkerPoolTest, StopFinishesTheHandedOverJobAndRefusesLaterOnes) {
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
  WorkerPool pool;
  HeldShare held(pool);
  ASSERT_TRUE(held.waitUntilInside(offeredWorkers()));
  std::thread stopper([&pool] { pool.stop(); });
  // Not a synchronisation: it only makes it likely that stop is waiting for the held workers
  // when the gate opens. The checks below hold in either order.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(held.finish());  // stop joins the workers only after they have finished the job
  stopper.join();
  EXPECT_EQ(held.finished.load(), static_cast<int>(offeredWorkers()) + 1);
  EXPECT_FALSE(pool.share([] { ADD_FAILURE() << "ran after stop"; }));
  pool.prewake();  // harmless once stopped
  pool.stop();     // a second stop returns
}

TEST(WorkerPoolTest, NewPoolRunsAShareIssuedBeforeItsWorkersWait) {
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
  // Workers that start after the share find their bit already pending.
  for (int round = 0; round < 10; ++round) {
    WorkerPool pool;
    expectEveryOfferedWorkerJoins(pool);
  }
}

TEST(WorkerPoolTest, IdlePoolStopsAndJoins) {
  // Also right after construction, before some workers have taken an index.
  for (int round = 0; round < 10; ++round) {
    WorkerPool pool;
  }
  WorkerPool used;
  std::atomic<int> runs{0};
  const bool shared = used.share([&runs] { runs.fetch_add(1); });
  EXPECT_EQ(runs.load() >= 1, shared);
}

TEST(WorkerPoolTest, ForkedChildRefusesJobsAndExitsWithoutTheParentsWorkers) {
  // The child has the pool's memory but no workers, and its locks may be copies of held ones:
  // it must neither wait for workers, nor touch the locks, nor destroy their handles.
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
#if defined(__SANITIZE_ADDRESS__)
  // This compiler's AddressSanitizer does not take its allocator's locks around fork: a child
  // forked while another thread is inside malloc or free can wait for that lock for ever at its
  // first allocation or free (seen twice on a loaded machine: the child's exit handlers stuck),
  // whatever the pool does. The process lifetime tests skip their fork for the same reason.
  GTEST_SKIP() << "AddressSanitizer's allocator keeps a lock held at fork in the child";
#endif
  workerPool().share([] {});
  WorkerPool local;
  HeldShare held(local);  // the local pool is busy while the process forks
  ASSERT_TRUE(held.waitUntilInside(0));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    local.abandon();  // the library's pool is abandoned by its own fork handler
    const bool refused = !workerPool().share([] {}) && !local.share([] {});
    workerPool().prewake();
    local.prewake();
    std::exit(refused ? 7 : 1);  // runs the exit handlers, the pool's stop among them
  }
  EXPECT_TRUE(held.finish());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child did not exit normally";
  EXPECT_EQ(WEXITSTATUS(status), 7) << "a pool in the child accepted a job";
}

}  // namespace
}  // namespace orvan
