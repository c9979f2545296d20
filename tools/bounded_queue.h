// A queue between two threads that holds at most `capacity` items: push waits for room, pop
// waits for an item, and close() wakes both for good, so a pipeline's memory stays flat however
// long the clip and any side can stop the others.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace lumivex_tool {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity(capacity) {}

  // False (and `item` kept by the caller) once the queue is closed.
  bool push(T&& item) {
    std::unique_lock<std::mutex> lock(mutex);
    roomOrClosed.wait(lock, [&] { return closed || items.size() < capacity; });
    if (closed) return false;
    items.push_back(std::move(item));
    itemOrClosed.notify_one();
    return true;
  }

  // False when the queue is closed and empty.
  bool pop(T& item) {
    std::unique_lock<std::mutex> lock(mutex);
    itemOrClosed.wait(lock, [&] { return closed || !items.empty(); });
    if (items.empty()) return false;
    item = std::move(items.front());
    items.pop_front();
    roomOrClosed.notify_one();
    return true;
  }

  // Items still queued can be popped; nothing more can be pushed.
  void close() {
    std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    itemOrClosed.notify_all();
    roomOrClosed.notify_all();
  }

 private:
  const size_t capacity;
  std::mutex mutex;
  std::condition_variable itemOrClosed;
  std::condition_variable roomOrClosed;
  std::deque<T> items;
  bool closed = false;
};

}  // namespace lumivex_tool
