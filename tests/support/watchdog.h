// Turns a hang into a failure: when the guarded scope has not ended within its limit, prints
// what was running and ends the whole process with exit code 3, which the test run reports as
// a failed test instead of waiting for its timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace orvan {
namespace testing_support {

class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit)
      : what(std::move(what)), thread([this, limit] { watch(limit); }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    changed.notify_all();
    thread.join();
  }

 private:
  void watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    if (changed.wait_for(lock, limit, [this] { return done; })) return;
    std::fprintf(stderr, "watchdog: %s did not end within %lld s: a hang\n", what.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(3);
  }

  std::string what;
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::thread thread;  // last: starts once the fields above exist
};

}  // namespace testing_support
}  // namespace orvan
