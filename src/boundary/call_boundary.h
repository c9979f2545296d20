// The edge between the host and the library. Every exported function, front-end call and pool
// job runs its body through guardedCall: while it runs the thread counts as inside the library
// (the OpenCV error hook acts only then), and whatever it throws ends in the fatal line instead
// of leaving the library.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace orvan {

// True while this thread runs inside a CallScope.
bool insideLibraryCall() noexcept;

// Marks this thread as inside the library for its lifetime; scopes nest.
class CallScope {
 public:
  CallScope() noexcept;
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// To be called from a catch block: writes the fatal line for the exception being handled (an
// OpenCV error with its own status, function, file and line; std::bad_alloc as "Insufficient
// memory"; anything else as "Unspecified error" with its what()), naming call, then aborts.
[[noreturn]] void fatalFromCurrentException(const char* call, const char* file, int line) noexcept;

// What refuseCall throws once the host's refusal handler has the line; only guardedCall
// catches it. Refusals come from the checks on entry, before the call has written anything.
struct CallRefused {};

// Runs body inside a CallScope. A refused call (CallRefused) returns 0, or nothing for a void
// body; any other exception ends the process with the fatal line.
template <class Body>
auto guardedCall(const char* call, Body&& body, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE()) noexcept -> decltype(body()) {
  using Result = decltype(body());
  CallScope scope;
  try {
    return std::forward<Body>(body)();
  } catch (const CallRefused&) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return Result{0};
    }
  } catch (...) {
    fatalFromCurrentException(call, file, line);
  }
}

// The one way a call is refused, for its arguments or for a misuse (overlapping calls on one
// object): "<call>: <message>" with the given OpenCV status (for example cv::Error::StsBadArg),
// in the fatal line format; message is printf-like. Without a refusal handler the line is
// written and the process aborts. With one (setRefusalHandler), the handler gets the line and
// CallRefused unwinds to the call's guard, which returns 0. Only code inside a guardedCall
// body, before the call writes anything, may call it.
[[noreturn]] void refuseCall(int status, const char* call, const char* file, int line,
                             const char* format, ...) __attribute__((format(printf, 5, 6)));

// A failure inside a call (allocation, OpenCV, an exception): the fatal line and abort, handler
// or not. Same arguments as refuseCall.
[[noreturn]] void failCall(int status, const char* call, const char* file, int line,
                           const char* format, ...) noexcept __attribute__((format(printf, 5, 6)));

// A pool worker's job through guardedCall, named "tova_thread job" in the fatal line: the guard
// the library hands its worker pool.
void runGuardedJob(const std::function<void()>& job) noexcept;

}  // namespace orvan
