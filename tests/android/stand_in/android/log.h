// Stand-in for the NDK's <android/log.h>: the one priority and the one call the library uses.
// The test that builds the library's log code for Android against it records each call.
#pragma once

#include <cstdarg>

enum { ANDROID_LOG_FATAL = 7 };

extern "C" int __android_log_vprint(int priority, const char* tag, const char* format,
                                    va_list args);
