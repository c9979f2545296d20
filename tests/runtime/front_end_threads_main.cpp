// A host whose threads run front ends at the same time, each call overlapping calls on the
// other threads, while nothing else in the process uses OpenCV: afterwards the process must
// have exactly the threads it had before (the library's workers included), since the front
// ends run on their callers and hand rows only to the library's own pool. Started by the
// lifetime tests as a process of its own (OpenCV starts its thread pool once per process and
// keeps it); exits 0, or 1 after naming the threads that appeared.
#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lumivex.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr int kThreads = 4, kFrames = 150;

// The names of the process's threads (each once per thread).
std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return names;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  closedir(tasks);
  return names;
}

void runFrontEnds(int t) {
  if (t % 2 == 0) {
    orvan::LumivexWrapper wrapper(kWidth, kHeight);
    wrapper.init();
    std::vector<uint8_t> in(size_t{kWidth} * kHeight * 3 / 2, static_cast<uint8_t>(50 + 30 * t));
    std::vector<uint8_t> out(in.size());
    uint32_t x, y, w, h;
    for (int frame = 0; frame < kFrames; ++frame) {
      wrapper.process(in.data(), in.data() + size_t{kWidth} * kHeight, 0, 0, out.data(),
                      out.data() + size_t{kWidth} * kHeight, 0, 0, x, y, w, h);
    }
  } else {
    orvan::LumivexAppApi app(kWidth, kHeight);
    app.init();
    std::vector<uint8_t> in(size_t{kWidth} * kHeight * 4, static_cast<uint8_t>(50 + 30 * t));
    std::vector<uint8_t> out(in.size());
    uint32_t x, y, w, h;
    for (int frame = 0; frame < kFrames; ++frame) {
      app.process(in.data(), 0, out.data(), 0, x, y, w, h);
    }
  }
}

}  // namespace

int main() {
  const std::vector<std::string> before = threadNames();
  if (before.empty()) {
    std::fprintf(stderr, "cannot list /proc/self/task\n");
    return 2;
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(runFrontEnds, t);
  for (std::thread& thread : threads) thread.join();
  // A joined thread can stay listed for a moment while the system (or an emulator's own thread
  // behind it) finishes ending it; a thread pool's workers stay for good. So the count may take
  // up to two seconds to come back.
  std::vector<std::string> after = threadNames();
  for (int wait = 0; wait < 200 && after.size() != before.size(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = threadNames();
  }
  if (after.size() == before.size()) return 0;
  std::fprintf(stderr, "%zu threads before the front ends ran, %zu after:", before.size(),
               after.size());
  for (const std::string& name : after) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  return 1;
}
