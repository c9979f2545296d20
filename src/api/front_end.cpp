#include "api/front_end.h"

#include <cinttypes>
#include <cstddef>

#include "common/call_boundary.h"
#include "common/plane_checks.h"
#include "engine/enhance_engine.h"

namespace orvan {

EnhanceEngine* buildEnhanceEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new EnhanceEngine(processedWidth, processedHeight);
}

static_assert(alignof(EnhanceEngine) >= 4, "the call mark needs two free low bits");

void (*heldCallHook)(const char* call) = nullptr;

namespace {

constexpr uintptr_t kMarkBits = 3;

const char* callName(uintptr_t mark) {
  switch (static_cast<ObjectCall>(mark)) {
    case ObjectCall::kProcess:
      return "process";
    case ObjectCall::kInit:
      return "init";
    case ObjectCall::kRelease:
      return "release";
    case ObjectCall::kNone:
      break;
  }
  return "a call";
}

EnhanceEngine* withMark(EnhanceEngine* engine, ObjectCall kind) {
  return reinterpret_cast<EnhanceEngine*>(reinterpret_cast<uintptr_t>(engine) |
                                          static_cast<uintptr_t>(kind));
}

}  // namespace

ObjectCallMark::ObjectCallMark(EnhanceEngine*& field, ObjectCall kind, const char* className,
                               const char* call)
    : field_(field) {
  EnhanceEngine* seen = __atomic_load_n(&field_, __ATOMIC_RELAXED);
  const uintptr_t mark = reinterpret_cast<uintptr_t>(seen) & kMarkBits;
  if (mark != 0 || !__atomic_compare_exchange_n(&field_, &seen, withMark(seen, kind), false,
                                                __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    const uintptr_t other = reinterpret_cast<uintptr_t>(seen) & kMarkBits;
    refuseCall(cv::Error::StsError, call, __FILE__, __LINE__,
               "called while %s::%s runs on the same object in another thread; the calls of "
               "one object must not overlap",
               className, callName(other));
  }
  engine_ = seen;
  if (heldCallHook != nullptr) heldCallHook(call);
}

ObjectCallMark::~ObjectCallMark() { __atomic_store_n(&field_, engine_, __ATOMIC_RELEASE); }

void initFrontEnd(EnhanceEngine*& engine, uint32_t width, uint32_t height, uint32_t& processedWidth,
                  uint32_t& processedHeight, EngineBuilder build) {
  releaseFrontEnd(engine);
  // From the current frame size every time: the host may have changed it since the last init.
  processedWidth = width & ~7u;
  processedHeight = height & ~7u;
  if (processedWidth < kMinProcessedSize || processedHeight < kMinProcessedSize) return;
  engine = build(processedWidth, processedHeight);
}

void releaseFrontEnd(EnhanceEngine*& engine) {
  delete engine;
  engine = nullptr;
}

void checkFrameSize(const char* call, uint32_t width, uint32_t height) {
  checkSide(call, "width", width);
  checkSide(call, "height", height);
  uint64_t bytes = 0;  // of an RGBA frame, the largest plane a front end makes
  if (__builtin_mul_overflow(4 * uint64_t{width}, uint64_t{height}, &bytes) ||
      bytes > static_cast<uint64_t>(PTRDIFF_MAX)) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "a frame of %" PRIu32 " x %" PRIu32 " has more bytes than can be represented", width,
               height);
  }
}

void checkProcessedSize(const char* call, const EnhanceEngine* engine, uint32_t width,
                        uint32_t height, uint32_t processedWidth, uint32_t processedHeight) {
  if (processedWidth > width || processedHeight > height) {
    refuseCall(cv::Error::StsBadArg, call, __FILE__, __LINE__,
               "the processed size %" PRIu32 " x %" PRIu32 " is larger than the frame %" PRIu32
               " x %" PRIu32 " (fields changed without init)",
               processedWidth, processedHeight, width, height);
  }
  // The ports keep the size of the engine's frames: the one it was built for.
  const cv::Mat* port = engine != nullptr ? engine->inputLuma.get() : nullptr;
  if (port != nullptr && (static_cast<uint32_t>(port->cols) != processedWidth ||
                          static_cast<uint32_t>(port->rows) != processedHeight)) {
    refuseCall(cv::Error::StsBadArg, call, __FILE__, __LINE__,
               "the processed size %" PRIu32 " x %" PRIu32
               " is not the engine's %d x %d "
               "(fields changed without init)",
               processedWidth, processedHeight, port->cols, port->rows);
  }
}

cv::Rect reportRegion(uint32_t processedWidth, uint32_t processedHeight, uint32_t& regionX,
                      uint32_t& regionY, uint32_t& regionWidth, uint32_t& regionHeight) {
  regionX = 0;
  regionY = 0;
  regionWidth = processedWidth;
  regionHeight = processedHeight;
  return cv::Rect(static_cast<int>(regionX), static_cast<int>(regionY),
                  static_cast<int>(regionWidth), static_cast<int>(regionHeight));
}

void copyRegion(const cv::Mat& source, const cv::Mat& destination) {
  if (source.empty() || source.data == destination.data) return;
  source.copyTo(destination);  // same size and type: written in place
}

}  // namespace orvan
