// Threads the tool starts for its own work (the clip pipeline's reader and writer, the
// batch's workers) take no asynchronous signal: an interrupt, hang-up or kill lands on the
// main thread, whose handler removes the temporary files, as in a run with no threads.
// Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) stay with the thread that makes them, and abort()
// unblocks SIGABRT for itself.
#pragma once

#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace lumivex_tool {

// While it lives, the calling thread takes no asynchronous signal, and every thread it starts
// (a codec's own threads too) inherits that.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  }
  ~AsyncSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t previous;
};

template <class Work>
std::thread startWorker(Work&& work) {
  const AsyncSignalsBlocked blocked;
  return std::thread(std::forward<Work>(work));
}

}  // namespace lumivex_tool
