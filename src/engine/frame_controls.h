// What a caller sets on one front-end object, beside its frames. An object with an engine keeps
// them in the engine, so they move with it; an object without one keeps them in its front end.
#pragma once

#include <cstdint>

namespace orvan {

struct FrameControls {
  // The most threads one frame may use, the caller included: 1 is the calling thread alone, 0
  // the library's choice (the caller and the pool's workers, at most the caller's CPUs).
  uint32_t threads = 1;
};

}  // namespace orvan
