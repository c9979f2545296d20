#include "boundary/call_boundary.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <opencv2/core.hpp>

#include "boundary/error_hook.h"

namespace orvan {

namespace {

// A plain integer: a thread_local with a destructor would keep the library from unloading.
thread_local uint32_t callDepth = 0;

// The file name without its directories, for the lines the library writes itself.
const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

bool insideLibraryCall() noexcept { return callDepth != 0; }

CallScope::CallScope() noexcept { ++callDepth; }
CallScope::~CallScope() { --callDepth; }

void fatalFromCurrentException(const char* call, const char* file, int line) noexcept {
  try {
    throw;
  } catch (const cv::Exception& e) {
    writeFatalLineAndAbort(e.code, e.func.c_str(), e.err.c_str(), e.file.c_str(), e.line);
  } catch (const std::bad_alloc& e) {
    failCall(cv::Error::StsNoMem, call, file, line, "out of memory (%s)", e.what());
  } catch (const std::exception& e) {
    failCall(cv::Error::StsError, call, file, line, "%s", e.what());
  } catch (const CallRefused&) {
    failCall(cv::Error::StsError, call, file, line, "a refusal outside a call's checks");
  } catch (...) {
    failCall(cv::Error::StsError, call, file, line, "an exception of unknown type");
  }
}

namespace {

// "<call>: <message>" into message.
void formatMessage(char (&message)[512], const char* call, const char* format, va_list args) {
  const int prefix = std::snprintf(message, sizeof message, "%s: ", call);
  std::vsnprintf(message + prefix, sizeof message - static_cast<size_t>(prefix), format, args);
}

}  // namespace

void refuseCall(int status, const char* call, const char* file, int line, const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  formatMessage(message, call, format, args);
  va_end(args);
  const RefusalHandler handler = currentRefusalHandler();
  if (handler.handler == nullptr)
    writeFatalLineAndAbort(status, call, message, baseName(file), line);
  char text[kFatalLineSize];
  formatFatalLine(text, status, call, message, baseName(file), line);
  handler.handler(text, handler.user);
  throw CallRefused{};
}

void failCall(int status, const char* call, const char* file, int line, const char* format,
              ...) noexcept {
  char message[512];
  va_list args;
  va_start(args, format);
  formatMessage(message, call, format, args);
  va_end(args);
  writeFatalLineAndAbort(status, call, message, baseName(file), line);
}

// Not guardedCall: a pool job never checks arguments, so nothing may come out of it but its
// work or the fatal line.
void runGuardedJob(const std::function<void()>& job) noexcept {
  CallScope scope;
  try {
    job();
  } catch (...) {
    fatalFromCurrentException("tova_thread job", __FILE__, __LINE__);
  }
}

}  // namespace orvan
