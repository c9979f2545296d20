/*
 * Holds what the front end objects share: building and releasing their engine, changing their
 * controls and checking their sizes. The object calls run inside guardedCall and take an
 * ObjectCallMark, which tags the object's engine pointer so that an overlapping call is refused.
 * While the mark is held, code must use mark.engine(), since the field itself holds a tagged
 * address. An object's controls live in its engine, or in StoredControls under the object's
 * address while it has none, and initFrontEnd moves them between the two.
 */
#include "api/front_end.h"

#include <cinttypes>
#include <cstddef>

#include "boundary/call_boundary.h"
#include "boundary/plane_checks.h"
#include "engine/enhance_engine.h"

namespace orvan {

// The caller owns the engine. initFrontEnd stores it in the object's field, and the next init or a
// release deletes it.
EnhanceEngine* buildEnhanceEngine(uint32_t processedWidth, uint32_t processedHeight) {
  return new EnhanceEngine(processedWidth, processedHeight);
}

// An address that is a multiple of 8 ends in three zero bits, room for the values 1 to 7. The
// seven kinds of call named in callName use them up, so an eighth would need a stricter alignment
// and a wider kMarkBits.
static_assert(alignof(EnhanceEngine) >= 8, "the call mark needs three free low bits");

// Runs on the calling thread with the mark already held, so a second call on the same object made
// meanwhile is refused. The pointer is read without synchronization and has to be set before other
// threads make calls.
void (*heldCallHook)(const char* call) = nullptr;

namespace {

constexpr uintptr_t kMarkBits = 7;

const char* callName(uintptr_t mark) {
  switch (static_cast<ObjectCall>(mark)) {
    case ObjectCall::kProcess:
      return "process";
    case ObjectCall::kInit:
      return "init";
    case ObjectCall::kRelease:
      return "release";
    case ObjectCall::kSetThreadCount:
      return "setThreadCount";
    case ObjectCall::kSetStrength:
      return "setStrength";
    case ObjectCall::kSetOutputRotation:
      return "setOutputRotation";
    case ObjectCall::kRestartTemporal:
      return "restartTemporal";
    case ObjectCall::kNone:
      break;
  }
  // Also reached with no mark: if another thread finishes a whole init between the load and the
  // exchange in ObjectCallMark, the exchange fails on a new, untagged pointer.
  return "a call";
}

// A null engine can be tagged too; the field then holds just the kind, so calls before init are
// also kept apart.
EnhanceEngine* withMark(EnhanceEngine* engine, ObjectCall kind) {
  return reinterpret_cast<EnhanceEngine*>(reinterpret_cast<uintptr_t>(engine) |
                                          static_cast<uintptr_t>(kind));
}

}  // namespace

ObjectCallMark::ObjectCallMark(EnhanceEngine*& field, ObjectCall kind, const char* className,
                               const char* call)
    : field_(field) {
  // A first guess only, so relaxed order is enough. The acquire of a successful exchange pairs
  // with the destructor's release store and makes the previous call's changes visible.
  EnhanceEngine* seen = __atomic_load_n(&field_, __ATOMIC_RELAXED);
  const uintptr_t mark = reinterpret_cast<uintptr_t>(seen) & kMarkBits;
  // The strong form of the exchange (false) cannot fail spuriously, which would refuse a call that
  // overlaps nothing. On failure it writes the field's current value to seen, from which the other
  // call is named.
  if (mark != 0 || !__atomic_compare_exchange_n(&field_, &seen, withMark(seen, kind), false,
                                                __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    const uintptr_t other = reinterpret_cast<uintptr_t>(seen) & kMarkBits;
    refuseCall(cv::Error::StsError, call, __FILE__, __LINE__,
               "called while %s::%s runs on the same object in another thread; the calls of "
               "one object must not overlap",
               className, callName(other));
  }
  // Reached only with the mark held, so seen is the untagged pointer. The code relies on
  // refuseCall not returning.
  engine_ = seen;
  if (heldCallHook != nullptr) heldCallHook(call);
}

// Stores engine_, not the pointer found at the start: init and release change it through
// mark.engine(). One store both publishes the new engine and clears the mark.
ObjectCallMark::~ObjectCallMark() { __atomic_store_n(&field_, engine_, __ATOMIC_RELEASE); }

void initFrontEnd(EnhanceEngine*& engine, const void* object, uint32_t width, uint32_t height,
                  uint32_t& processedWidth, uint32_t& processedHeight, EngineBuilder build,
                  const FrameControls& defaults) {
  FrameControls controls = defaults;
  // The controls must be copied before the engine holding them is deleted. Without an engine, a
  // stored entry is moved out of the table; kept is false when there was neither, and controls
  // then stays at the defaults.
  const bool kept = engine != nullptr ? (controls = engine->controls, true)
                                      : StoredControls::take(object, &controls);
  delete engine;
  // Cleared before build runs, so that an exception there does not leave the field pointing at a
  // deleted engine.
  engine = nullptr;
  // From the current frame size every time: the host may have changed it since the last init.
  processedWidth = width & ~7u;
  // Clearing the low three bits rounds down to a multiple of 8: 1366 becomes 1360, while 768
  // stays.
  processedHeight = height & ~7u;
  if (processedWidth < kMinProcessedSize || processedHeight < kMinProcessedSize) {
    // No engine is built for so small a frame, so the controls go back to the table for a later
    // init. An object without any set gets no entry and still follows the defaults.
    if (kept) StoredControls::put(object, controls);
    return;
  }
  engine = build(processedWidth, processedHeight);
  engine->controls = controls;
}

void releaseFrontEnd(EnhanceEngine*& engine, const void* object) {
  delete engine;
  engine = nullptr;
  FrameControls forgotten;
  // The table is keyed by address, so an entry left behind would pass its settings to a later
  // object created at the same place.
  StoredControls::take(object, &forgotten);
}

void initObject(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                uint32_t width, uint32_t height, uint32_t& processedWidth,
                uint32_t& processedHeight) noexcept {
  guardedCall(kind.initCall, [&] {
    // The mark lives inside the lambda, so an exception releases it before guardedCall sees the
    // exception.
    ObjectCallMark mark(engine, ObjectCall::kInit, kind.className, kind.initCall);
    // Checked before initFrontEnd touches anything, so a refused size leaves the old engine and
    // its controls in place.
    checkFrameSize(kind.initCall, width, height);
    initFrontEnd(mark.engine(), object, width, height, processedWidth, processedHeight, kind.build,
                 kind.defaults);
  });
}

void releaseObject(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object) noexcept {
  guardedCall(kind.releaseCall, [&] {
    ObjectCallMark mark(engine, ObjectCall::kRelease, kind.className, kind.releaseCall);
    releaseFrontEnd(mark.engine(), object);
  });
}

namespace {

// A control's setter: under the call's guard and mark, check refuses a bad value, then change
// applies it to the object's controls (its engine's, or those stored for it until init).
template <class Check, class Change>
void setObjectControl(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                      ObjectCall callKind, const char* call, Check check, Change change) noexcept {
  guardedCall(call, [&] {
    ObjectCallMark mark(engine, callKind, kind.className, call);
    // The check comes first, so a refused value leaves the earlier setting in force.
    check(call);
    changeControls(mark.engine(), object, kind.defaults, change);
  });
}

}  // namespace

void setObjectThreadCount(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                          uint32_t threads) noexcept {
  setObjectControl(
      kind, engine, object, ObjectCall::kSetThreadCount, kind.threadCountCall,
      [threads](const char* call) { checkThreadCount(call, threads); },
      [threads](FrameControls& controls) { controls.threads = threads; });
}

void setObjectStrength(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                       float strength) noexcept {
  setObjectControl(
      kind, engine, object, ObjectCall::kSetStrength, kind.strengthCall,
      [strength](const char* call) { checkStrength(call, strength); },
      [strength](FrameControls& controls) { controls.strength = strength; });
}

void setObjectRotation(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                       uint32_t degreesClockwise, bool mirror) noexcept {
  setObjectControl(
      kind, engine, object, ObjectCall::kSetOutputRotation, kind.rotationCall,
      [degreesClockwise](const char* call) { checkRotation(call, degreesClockwise); },
      [degreesClockwise, mirror](FrameControls& controls) {
        // Both values change under one mark, so no other call on the object can see a new rotation
        // with the old mirror setting.
        controls.rotation = degreesClockwise;
        controls.mirror = mirror;
      });
}

void restartObjectTemporal(const FrontEndKind& kind, EnhanceEngine*& engine) noexcept {
  guardedCall(kind.restartCall, [&] {
    ObjectCallMark mark(engine, ObjectCall::kRestartTemporal, kind.className, kind.restartCall);
    // Without an engine there is no smoothed brightness to forget, so the call does nothing.
    if (mark.engine() != nullptr) mark.engine()->restartTemporal();
  });
}

void checkThreadCount(const char* call, uint32_t threads) {
  if (threads > kMaxThreadCount) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "threads %" PRIu32 " is more than %" PRIu32
               " (1 is the calling thread alone, 0 "
               "the library's choice)",
               threads, kMaxThreadCount);
  }
}

void checkStrength(const char* call, float strength) {
  if (!(strength >= 0.0f && strength <= 1.0f)) {  // NaN fails both
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "strength %g is not within 0 to 1", static_cast<double>(strength));
  }
}

void checkRotation(const char* call, uint32_t degreesClockwise) {
  // Both tests are needed: 45 fails the first, while 360 and 450 are multiples of 90 and are
  // stopped by the second.
  if (degreesClockwise % 90 != 0 || degreesClockwise > 270) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "degreesClockwise %" PRIu32 " is not 0, 90, 180 or 270", degreesClockwise);
  }
}

FrameControls currentControls(const EnhanceEngine* engine, const void* object,
                              const FrameControls& defaults) {
  // The engine comes first because init takes the stored entry out of the table when it builds
  // one.
  if (engine != nullptr) return engine->controls;
  return StoredControls::get(object, defaults);
}

std::mutex& StoredControls::mutex() {
  static std::mutex* const guard = new std::mutex;  // never destroyed: used until exit
  return *guard;
}

// Use the returned reference only while holding mutex(). Like the mutex, the table is never
// destroyed, so objects released during exit still find it.
std::unordered_map<const void*, FrameControls>& StoredControls::table() {
  static auto* const entries = new std::unordered_map<const void*, FrameControls>;
  return *entries;
}

// On false, *controls is left untouched; initFrontEnd relies on this to keep the defaults it put
// there.
bool StoredControls::take(const void* object, FrameControls* controls) {
  std::lock_guard<std::mutex> lock(mutex());
  auto found = table().find(object);
  if (found == table().end()) return false;
  *controls = found->second;
  table().erase(found);
  return true;
}

// Returns a copy made under the lock, so the caller's value does not depend on later changes to
// the table.
FrameControls StoredControls::get(const void* object, const FrameControls& defaults) {
  std::lock_guard<std::mutex> lock(mutex());
  auto found = table().find(object);
  return found == table().end() ? defaults : found->second;
}

void StoredControls::put(const void* object, const FrameControls& controls) {
  std::lock_guard<std::mutex> lock(mutex());
  table()[object] = controls;
}

void checkFrameSize(const char* call, uint32_t width, uint32_t height) {
  checkSide(call, "width", width);
  checkSide(call, "height", height);
  uint64_t bytes = 0;  // of an RGBA frame, the largest plane a front end makes
  // The product is formed in 64 bits: 1366 x 768 needs 4,196,352 bytes. The PTRDIFF_MAX limit
  // keeps offsets within a frame representable; with a 32-bit ptrdiff_t, 32768 x 16384 needs 2^31
  // bytes, one more than fits.
  if (__builtin_mul_overflow(4 * uint64_t{width}, uint64_t{height}, &bytes) ||
      bytes > static_cast<uint64_t>(PTRDIFF_MAX)) {
    refuseCall(cv::Error::StsOutOfRange, call, __FILE__, __LINE__,
               "a frame of %" PRIu32 " x %" PRIu32 " has more bytes than can be represented", width,
               height);
  }
}

void checkProcessedSize(const char* call, const EnhanceEngine* engine, uint32_t width,
                        uint32_t height, uint32_t processedWidth, uint32_t processedHeight) {
  // A processed size beyond the frame would send the work past the end of the caller's planes.
  if (processedWidth > width || processedHeight > height) {
    refuseCall(cv::Error::StsBadArg, call, __FILE__, __LINE__,
               "the processed size %" PRIu32 " x %" PRIu32 " is larger than the frame %" PRIu32
               " x %" PRIu32 " (fields changed without init)",
               processedWidth, processedHeight, width, height);
  }
  // The engine keeps the size it was built for.
  if (engine != nullptr &&
      (engine->width() != processedWidth || engine->height() != processedHeight)) {
    refuseCall(cv::Error::StsBadArg, call, __FILE__, __LINE__,
               "the processed size %" PRIu32 " x %" PRIu32 " is not the engine's %" PRIu32
               " x %" PRIu32 " (fields changed without init)",
               processedWidth, processedHeight, engine->width(), engine->height());
  }
}

// The region starts at the frame's top-left corner: a processed size of 1360 x 768 gives (0, 0,
// 1360, 768), as four outputs and as a Rect.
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
  // Equal start addresses mean the call works in place and the bytes are already there.
  if (source.empty() || source.data == destination.data) return;
  source.copyTo(destination);  // same size and type: written in place
}

}  // namespace orvan
