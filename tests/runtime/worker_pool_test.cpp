#include "runtime/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvan {
namespace {

// What every call of a job saw: its thread and that thread's name.
struct ThreadLog {
  std::mutex mutex;
  std::vector<std::thread::id> ids;
  std::vector<std::string> names;

  void record() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard<std::mutex> lock(mutex);
    ids.push_back(std::this_thread::get_id());
    names.emplace_back(name);
  }
};

void expectFourNamedWorkers(const ThreadLog& log) {
  ASSERT_EQ(log.ids.size(), 4u);  // dispatch returned only after all four calls
  const std::set<std::thread::id> distinct(log.ids.begin(), log.ids.end());
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_EQ(distinct.count(std::this_thread::get_id()), 0u) << "the caller ran the job";
  for (const std::string& name : log.names) EXPECT_EQ(name, "tova_thread");
}

TEST(WorkerPoolTest, DispatchRunsTheJobOnceOnEachOfFourNamedWorkers) {
  ThreadLog log;
  workerPool().dispatch([&log] { log.record(); });
  expectFourNamedWorkers(log);
}

TEST(WorkerPoolTest, EveryDispatchRunsItsOwnJobExactlyFourTimes) {
  // Jobs that return at once: a worker that ran a job twice, or an older job again, shows
  // up in the counts.
  constexpr int kRounds = 200;
  std::vector<std::atomic<int>> runs(kRounds);
  for (int round = 0; round < kRounds; ++round) {
    workerPool().dispatch([&runs, round] { runs[round].fetch_add(1); });
    ASSERT_EQ(runs[round].load(), 4) << "round " << round;
  }
  for (int round = 0; round < kRounds; ++round) EXPECT_EQ(runs[round].load(), 4);
}

// A job that holds all four workers until release() is called.
struct HeldJob {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  bool gateOpen = false;
  std::atomic<int> finished{0};

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    ++started;
    changed.notify_all();
    changed.wait(lock, [this] { return gateOpen; });
    finished.fetch_add(1);
  }
  void waitUntilStarted(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this, count] { return started == count; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      gateOpen = true;
    }
    changed.notify_all();
  }
};

// Polls, without sleeping in place of synchronisation, until the pool has handed out `turns`
// turns that are held or waited for.
void waitForTurns(WorkerPool& pool, uint32_t turns) {
  while (pool.turnsTaken() != turns) std::this_thread::yield();
}

TEST(WorkerPoolTest, ConcurrentDispatchesTakeTurns) {
  WorkerPool pool;
  HeldJob held;
  std::atomic<int> secondRuns{0};
  std::atomic<int> secondOverlapped{0};
  std::thread first([&] { pool.dispatch([&held] { held.run(); }); });
  held.waitUntilStarted(4);
  std::thread second([&] {
    pool.dispatch([&] {
      if (held.finished.load() != 4) secondOverlapped.fetch_add(1);
      secondRuns.fetch_add(1);
    });
  });
  // The second dispatch has taken its ticket and waits behind the first: the contention is
  // certain before the gate opens.
  waitForTurns(pool, 2);
  EXPECT_EQ(secondRuns.load(), 0);
  held.release();
  first.join();
  second.join();
  EXPECT_EQ(held.finished.load(), 4);
  EXPECT_EQ(secondRuns.load(), 4);
  EXPECT_EQ(secondOverlapped.load(), 0) << "the second job started before the first ended";
}

TEST(WorkerPoolTest, WaitingDispatchesAreServedInArrivalOrder) {
  WorkerPool pool;
  HeldJob held;
  std::thread first([&] { pool.dispatch([&held] { held.run(); }); });
  held.waitUntilStarted(4);
  std::mutex orderMutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int w = 0; w < 3; ++w) {
    waiters.emplace_back([&, w] {
      pool.dispatch([&, w] {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(w);
      });
    });
    waitForTurns(pool, 2 + w);  // waiter w holds ticket w + 1 before the next one starts
  }
  held.release();
  first.join();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
}

// The CPUs this thread may run on.
int cpusOfThisThread() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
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
    pool.dispatch([] {});  // a later job; a late worker must not run the old one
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

TEST(WorkerPoolTest, ShareNeverQueuesBehindAnotherCallersJob) {
  if (cpusOfThisThread() < 2) GTEST_SKIP() << "one CPU here: share runs nothing on the pool";
  WorkerPool pool;
  HeldJob held;
  std::thread first([&] { pool.dispatch([&held] { held.run(); }); });
  held.waitUntilStarted(4);
  std::atomic<bool> ran{false};  // set by every thread that runs the job
  EXPECT_FALSE(pool.share([&ran] { ran = true; })) << "share waited for a busy pool";
  EXPECT_FALSE(ran.load());
  pool.prewake();  // harmless while a job runs
  held.release();
  first.join();
  EXPECT_TRUE(pool.share([&ran] { ran = true; }));
  EXPECT_TRUE(ran.load());
}

TEST(WorkerPoolTest, StopFinishesTheHandedOverJobAndRefusesLaterOnes) {
  WorkerPool pool;
  HeldJob held;
  std::thread first([&] { EXPECT_TRUE(pool.dispatch([&held] { held.run(); })); });
  held.waitUntilStarted(4);
  // A second dispatch waits for its turn while the pool stops: it must be refused, not hang.
  std::atomic<bool> secondResult{true};
  std::thread second([&] { secondResult = pool.dispatch([] { ADD_FAILURE() << "ran"; }); });
  waitForTurns(pool, 2);
  std::thread stopper([&pool] { pool.stop(); });
  while (!pool.stopRequested()) std::this_thread::yield();
  held.release();  // stop joins the workers only after they have finished this job
  stopper.join();
  first.join();
  second.join();
  EXPECT_EQ(held.finished.load(), 4);
  EXPECT_FALSE(secondResult.load());
  EXPECT_FALSE(pool.dispatch([] { ADD_FAILURE() << "ran after stop"; }));
  EXPECT_FALSE(pool.share([] { ADD_FAILURE() << "ran after stop"; }));
  pool.stop();  // a second stop returns
}

TEST(WorkerPoolTest, NewPoolRunsADispatchIssuedBeforeItsWorkersWait) {
  // Workers that start after the dispatch find their bit already pending.
  for (int round = 0; round < 10; ++round) {
    ThreadLog log;
    {
      WorkerPool pool;
      pool.dispatch([&log] { log.record(); });
    }
    expectFourNamedWorkers(log);
  }
}

TEST(WorkerPoolTest, IdlePoolStopsAndJoins) {
  // Also right after construction, before some workers have taken an index.
  for (int round = 0; round < 10; ++round) {
    WorkerPool pool;
  }
  WorkerPool used;
  std::atomic<int> runs{0};
  used.dispatch([&runs] { runs.fetch_add(1); });
  EXPECT_EQ(runs.load(), 4);
}

TEST(WorkerPoolTest, ForkedChildRefusesJobsAndExitsWithoutTheParentsWorkers) {
  // The child has the pool's memory but no workers, and its locks may be copies of held ones:
  // it must neither wait for workers, nor touch the locks, nor destroy their handles.
  workerPool().dispatch([] {});
  WorkerPool local;
  HeldJob held;  // the local pool is busy, so its locks are held, while the process forks
  std::thread busy([&] { local.dispatch([&held] { held.run(); }); });
  held.waitUntilStarted(4);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    local.abandon();  // the library's pool is abandoned by its own fork handler
    const bool refused = !workerPool().dispatch([] {}) && !workerPool().share([] {}) &&
                         !local.dispatch([] {}) && !local.share([] {});
    workerPool().prewake();
    std::exit(refused ? 7 : 1);  // runs the exit handlers, the pool's stop among them
  }
  held.release();
  busy.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child did not exit normally";
  EXPECT_EQ(WEXITSTATUS(status), 7) << "a pool in the child accepted a job";
}

}  // namespace
}  // namespace orvan
