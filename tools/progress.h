// A one-line progress bar on standard error for work over many frames or files: items done of
// the total (when known), items per second and the time left. Drawn only on a terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace lumivex_tool {

class ProgressBar {
 public:
  // total 0: unknown. enabled false: draws nothing. `unit` names an item ("frame", "file").
  ProgressBar(bool enabled, uint64_t total, const char* unit);
  ~ProgressBar() { finish(); }
  // Redraws at most ten times a second, and always for the last frame of a known total.
  void update(uint64_t done);
  // Clears the line.
  void finish();

  // True when standard error is a terminal.
  static bool stderrIsTerminal();
  // Erases the bar drawn now, if any, so a message can take its line; the next update
  // draws it again.
  static void clearForMessage();

 private:
  using Clock = std::chrono::steady_clock;
  void draw(uint64_t done, double seconds);
  bool enabled;
  bool drawn = false;
  const char* unit;
  uint64_t total;
  Clock::time_point started;
  Clock::time_point lastDrawn;
};

}  // namespace lumivex_tool
