// What a caller sets on one front-end object, beside its frames. An object with an engine keeps
// them in the engine, so they move with it; an object without one keeps them in its front end.
#pragma once

#include <cstdint>

namespace orvan {

struct FrameControls {
  // The most threads one frame may use, the caller included: 1 is the calling thread alone, 0
  // the library's choice (the caller and the pool's workers, at most the caller's CPUs).
  uint32_t threads = 1;
  // How far the output goes from the input toward the enhanced frame, 0 to 1.
  float strength = 1.0f;
  // The output turned clockwise by 0, 90, 180 or 270 degrees, then flipped left to right.
  uint32_t rotation = 0;
  bool mirror = false;

  // The output as it always was: enhanced bytes, upright.
  bool plain() const { return strength == 1.0f && rotation == 0 && !mirror; }
};

}  // namespace orvan
