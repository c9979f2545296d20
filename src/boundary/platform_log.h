// The library's one log line goes through here: Android's log (priority ANDROID_LOG_FATAL) on
// Android, standard error elsewhere (one line, newline added).
#pragma once

#include <cstdarg>

namespace orvan {

// Writes one fatal line under tag, formatted like printf.
void logFatalLine(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace orvan
