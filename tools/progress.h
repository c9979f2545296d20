// A one-line progress bar on standard error for work over many frames: frames done of the
// total (when known), frames per second and the time left. Drawn only on a terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace lumivex_tool {

class ProgressBar {
 public:
  // total 0: unknown. enabled false: draws nothing.
  ProgressBar(bool enabled, uint64_t total);
  ~ProgressBar() { finish(); }
  // Redraws at most ten times a second, and always for the last frame of a known total.
  void update(uint64_t done);
  // Clears the line.
  void finish();

  // True when standard error is a terminal.
  static bool stderrIsTerminal();

 private:
  using Clock = std::chrono::steady_clock;
  void draw(uint64_t done, double seconds);
  bool enabled;
  bool drawn = false;
  uint64_t total;
  Clock::time_point started;
  Clock::time_point lastDrawn;
};

}  // namespace lumivex_tool
