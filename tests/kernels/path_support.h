// What every kernel path table says about a path besides running it: runsHere() is false where
// this CPU lacks the path's instruction set.
#pragma once

namespace orvan {
namespace testing_support {

// For paths that run on every CPU they are compiled for (scalar, NEON, SSE2).
inline bool runsEverywhere() { return true; }

}  // namespace testing_support
}  // namespace orvan
