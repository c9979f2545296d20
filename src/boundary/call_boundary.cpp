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
    refuseCall(cv::Error::StsNoMem, call, file, line, "out of memory (%s)", e.what());
  } catch (const std::exception& e) {
    refuseCall(cv::Error::StsError, call, file, line, "%s", e.what());
  } catch (...) {
    refuseCall(cv::Error::StsError, call, file, line, "an exception of unknown type");
  }
}

void refuseCall(int status, const char* call, const char* file, int line, const char* format,
                ...) noexcept {
  char message[512];
  const int prefix = std::snprintf(message, sizeof message, "%s: ", call);
  va_list args;
  va_start(args, format);
  std::vsnprintf(message + prefix, sizeof message - static_cast<size_t>(prefix), format, args);
  va_end(args);
  writeFatalLineAndAbort(status, call, message, baseName(file), line);
}

void runGuardedJob(const std::function<void()>& job) noexcept {
  guardedCall("tova_thread job", job);
}

}  // namespace orvan
