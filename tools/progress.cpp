/*
 * Draws and erases one status line on standard error. update() limits how often the line is
 * redrawn and passes the count and the seconds since construction to draw(), which writes over the
 * old line and registers the bar in drawnBar. finish() erases the line and withdraws that
 * registration. Through the shared pointer, clearForMessage() reaches the visible bar from code
 * that holds no ProgressBar.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace lumivex_tool {
namespace {

constexpr int kBarWidth = 24;
ProgressBar* drawnBar = nullptr;  // the bar on the terminal now; the tool draws one at a time

std::string clockText(double seconds) {
  // Rounded once, before the split into fields: 59.6 s becomes 60 and prints as 1:00, not 0:60.
  const auto whole = static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

bool ProgressBar::stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

ProgressBar::ProgressBar(bool enabled, uint64_t total, const char* unit)
    : enabled(enabled), unit(unit), total(total), started(Clock::now()), lastDrawn(started) {}

void ProgressBar::clearForMessage() {
  if (drawnBar != nullptr) drawnBar->finish();
}

void ProgressBar::update(uint64_t done) {
  if (!enabled) return;
  const Clock::time_point now = Clock::now();
  const bool last = total != 0 && done >= total;
  // While `drawn` is false the limit does not apply, so the first update, or one after an erase,
  // shows at once.
  if (!last && drawn && now - lastDrawn < std::chrono::milliseconds(100)) return;
  lastDrawn = now;
  draw(done, std::chrono::duration<double>(now - started).count());
}

void ProgressBar::draw(uint64_t done, double seconds) {
  const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char line[160];
  if (total != 0) {
    // Clamped, so a count above the total stays at 100%.
    const double fraction = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(kBarWidth, ' ');
    for (int i = 0; i < filled; ++i) bar[i] = '=';
    // 50 of 200 gives 6 '=' and the '>' at index 6; a full bar has no cell left for it.
    if (filled < kBarWidth) bar[filled] = '>';
    const std::string left =
        fps > 0 ? clockText(static_cast<double>(total - std::min(done, total)) / fps) : "-:--";
    std::snprintf(line, sizeof line, "\r%s %llu/%llu [%s] %3d%%  %.1f/s  %s left  ", unit,
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                  bar.c_str(), static_cast<int>(fraction * 100), fps, left.c_str());
  } else {
    std::snprintf(line, sizeof line, "\r%s %llu  %.1f/s  %s  ", unit,
                  static_cast<unsigned long long>(done), fps, clockText(seconds).c_str());
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  drawn = true;
  drawnBar = this;
}

void ProgressBar::finish() {
  if (!drawn) return;
  std::fputs("\r\033[K", stderr);  // erase the bar, leave the cursor at the line start
  std::fflush(stderr);
  drawn = false;
  // Another bar may have drawn since; its registration must stay.
  if (drawnBar == this) drawnBar = nullptr;
}

}  // namespace lumivex_tool
