#include "runtime/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

TEST(WorkerPoolTest, ConcurrentDispatchesTakeTurns) {
  std::mutex mutex;
  std::condition_variable changed;
  int firstStarted = 0;
  bool gateOpen = false;
  std::atomic<int> firstFinished{0};
  std::atomic<int> secondRuns{0};
  std::atomic<int> secondOverlapped{0};
  std::atomic<bool> secondCalling{false};

  // The first job holds all four workers until the gate opens.
  std::thread first([&] {
    workerPool().dispatch([&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++firstStarted;
      changed.notify_all();
      changed.wait(lock, [&] { return gateOpen; });
      firstFinished.fetch_add(1);
    });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return firstStarted == 4; });
  }
  std::thread second([&] {
    secondCalling = true;
    workerPool().dispatch([&] {
      if (firstFinished.load() != 4) secondOverlapped.fetch_add(1);
      secondRuns.fetch_add(1);
    });
  });
  while (!secondCalling) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> lock(mutex);
    gateOpen = true;
  }
  changed.notify_all();
  first.join();
  second.join();
  EXPECT_EQ(firstFinished.load(), 4);
  EXPECT_EQ(secondRuns.load(), 4);
  EXPECT_EQ(secondOverlapped.load(), 0) << "the second job started before the first ended";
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

TEST(WorkerPoolTest, ForkedChildExitsWithoutTheParentsWorkers) {
  // The child has the pool's memory but no workers; its exit must neither wait for them nor
  // destroy their handles.
  workerPool().dispatch([] {});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::exit(7);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child did not exit normally";
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
}  // namespace orvan
