// Which paths a row kernel can take and which one its entry takes on this CPU.
//
// A kernel has a scalar reference, which starts at `from` and so also finishes what a body
// left, and vector bodies, which do whole steps and return where the scalar code resumes. The
// kernel's header lists its bodies widest first, ending with the Scalar line (no body). Its
// entry picks from that list once per process, at its first call (chosenBody), and the tests
// and benchmarks read the same lists.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace orvan {

// A build has the x86 paths or NEON, never both, so on either the order runs from narrowest
// to widest, and a CPU that runs a path runs every narrower one of its build.
// Avx512 is AVX-512 with its byte instructions: BW and VBMI.
enum class RowPath : uint8_t { Scalar, Sse2, Ssse3, Avx2, Avx512, Neon };

const char* rowPathName(RowPath path);  // "Scalar", "Sse2", "Ssse3", "Avx2", "Avx512", "Neon"
// True for the paths this build has and this CPU runs (SSSE3, AVX2 and AVX-512 are checked
// once).
bool rowPathRunsHere(RowPath path);

// The widest path entries take: the widest this CPU runs, unless a test lowered it.
RowPath rowPathCeiling();

// For tests only: every entry chooses as if this CPU ran nothing wider than `path`. The
// choice is made once, so this must come before the first entry call of the process, from one
// thread; it returns false and changes nothing if it comes later or the CPU cannot run `path`.
bool limitRowPathsForTesting(RowPath path);

// One line of a kernel's body list: the path and its body (null on the Scalar line).
template <class Body>
struct RowBody {
  RowPath path;
  Body body;
};

// The first line of a list (widest first) no wider than ceiling; the Scalar line ends every
// list, so some line always is.
template <class Body, size_t N>
constexpr uint8_t chooseLine(const RowBody<Body> (&bodies)[N], RowPath ceiling) {
  static_assert(N >= 1 && N < 255, "a body list ends with its Scalar line");
  for (size_t i = 0; i < N; ++i) {
    if (bodies[i].path <= ceiling) return static_cast<uint8_t>(i);
  }
  return static_cast<uint8_t>(N - 1);
}

// That line's body; null: the scalar code alone.
template <class Body, size_t N>
constexpr Body chooseBody(const RowBody<Body> (&bodies)[N], RowPath ceiling) {
  return bodies[chooseLine(bodies, ceiling)].body;
}

// The body of a list for this process: chosen at the first call, under the ceiling of that
// moment (which cannot move afterwards). The choice is a relaxed byte, not a guarded static:
// every row call reads it, and a guard costs a barrier per call on ARM. Threads that make the
// first calls at once all compute the same line.
template <const auto& Bodies>
auto chosenBody() {
  static_assert(Bodies[std::size(Bodies) - 1].path == RowPath::Scalar,
                "a body list ends with its Scalar line");
  if constexpr (std::size(Bodies) == 1) {
    return Bodies[0].body;  // the Scalar line alone: nothing to choose, the build decides
  } else {
    static std::atomic<uint8_t> chosenLine{0};  // line + 1; 0 until the first call
    uint8_t line = chosenLine.load(std::memory_order_relaxed);
    if (line == 0) {
      line = static_cast<uint8_t>(chooseLine(Bodies, rowPathCeiling()) + 1);
      chosenLine.store(line, std::memory_order_relaxed);
    }
    return Bodies[line - 1].body;
  }
}

// An entry: the chosen body, then the scalar code from where it stopped. Scalar takes the
// body's arguments and the resume point. Arguments pass by reference, as the kernels take
// them: a table taken by value would be copied on every row.
template <class Body, class Scalar, class... Args>
inline void runRow(Body body, Scalar scalar, const Args&... args) {
  scalar(args..., body != nullptr ? body(args...) : 0u);
}

}  // namespace orvan
