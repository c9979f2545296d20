// The library's start and end beside its front ends: the worker pool is created after the
// OpenCV error hook is installed (priority 101, in the call boundary) and stopped before the
// hook is removed. Its workers run every job through the call boundary's guard.
#include "boundary/call_boundary.h"
#include "runtime/worker_pool.h"

namespace orvan {
namespace {

// Second load-time initialiser, after the error hook (priority 101).
__attribute__((constructor(102))) void startLibraryPool() { startWorkerPool(runGuardedJob); }

// Runs when the library is unloaded or the process exits, before the error hook's teardown
// (priority 101 runs last). A destructor of the library, not an atexit registration: a runtime
// that intercepts atexit (ThreadSanitizer's) would run that at exit, after an unload.
__attribute__((destructor(102))) void stopLibraryPool() { stopWorkerPool(); }

}  // namespace
}  // namespace orvan
