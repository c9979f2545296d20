// Which paths a row kernel can take and which one its entry takes on this CPU.
//
// A kernel has a scalar reference, which starts at `from` and so also finishes what a body
// left, and vector bodies, which do whole steps and return where the scalar code resumes. The
// kernel's header lists its bodies widest first, ending with the Scalar line (no body). Its
// entry picks from that list once per process, at its first call (chosenBody), and the tests
// and benchmarks read the same lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace orvan {

// A build has the x86 paths or NEON, never both, so on either the order runs from narrowest
// to widest, and a CPU that runs a path runs every narrower one of its build.
enum class RowPath : uint8_t { Scalar, Sse2, Ssse3, Avx2, Neon };

const char* rowPathName(RowPath path);  // "Scalar", "Sse2", "Ssse3", "Avx2", "Neon"
// True for the paths this build has and this CPU runs (SSSE3 and AVX2 are checked once).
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

// The first body of a list (widest first) no wider than ceiling; null: the scalar code alone.
template <class Body, size_t N>
constexpr Body chooseBody(const RowBody<Body> (&bodies)[N], RowPath ceiling) {
  for (const RowBody<Body>& line : bodies) {
    if (line.path <= ceiling) return line.body;
  }
  return nullptr;
}

// The body of a list for this process: chosen at the first call, under the ceiling of that
// moment (which cannot move afterwards).
template <const auto& Bodies>
auto chosenBody() {
  if constexpr (std::size(Bodies) == 1) {
    return Bodies[0].body;  // the Scalar line alone: nothing to choose, the build decides
  } else {
    static const auto body = chooseBody(Bodies, rowPathCeiling());
    return body;
  }
}

// An entry: the chosen body, then the scalar code from where it stopped. Scalar takes the
// body's arguments and the resume point.
template <class Body, class Scalar, class... Args>
inline void runRow(Body body, Scalar scalar, Args... args) {
  scalar(args..., body != nullptr ? body(args...) : 0u);
}

}  // namespace orvan
