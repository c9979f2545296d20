// What both front ends share: the processed size, the engine's life, the guard against
// overlapping calls on one object.
#pragma once

#include <cstdint>
#include <mutex>
#include <opencv2/core.hpp>
#include <unordered_map>

#include "engine/enhance_engine.h"
#include "engine/frame_controls.h"

namespace orvan {

// Smallest processed width and height the engine supports; below it a front end builds no
// engine and passes frames through.
constexpr uint32_t kMinProcessedSize = 72;

// Builds an engine for a processed size (the NV21 front end's; the RGBA one adds its planes).
using EngineBuilder = EnhanceEngine* (*)(uint32_t processedWidth, uint32_t processedHeight);
EnhanceEngine* buildEnhanceEngine(uint32_t processedWidth, uint32_t processedHeight);

// What tells the two front ends apart in the calls they share: the names in messages, the
// engine they build and their controls' defaults.
struct FrontEndKind {
  const char* className;        // "LumivexWrapper"
  const char* initCall;         // "LumivexWrapper::init"
  const char* releaseCall;      // "LumivexWrapper::release"
  const char* threadCountCall;  // "LumivexWrapper::setThreadCount"
  const char* strengthCall;     // "LumivexWrapper::setStrength"
  const char* rotationCall;     // "LumivexWrapper::setOutputRotation"
  const char* restartCall;      // "LumivexWrapper::restartTemporal"
  EngineBuilder build;
  FrameControls defaults;
};

// The front ends' init, release and setters, each a whole call: the guard, the object's
// call mark, the checks and the work. object is the front-end object; engine its field.
void initObject(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                uint32_t width, uint32_t height, uint32_t& processedWidth,
                uint32_t& processedHeight) noexcept;
void releaseObject(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object) noexcept;
void setObjectThreadCount(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                          uint32_t threads) noexcept;
void setObjectStrength(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                       float strength) noexcept;
void setObjectRotation(const FrontEndKind& kind, EnhanceEngine*& engine, const void* object,
                       uint32_t degreesClockwise, bool mirror) noexcept;
void restartObjectTemporal(const FrontEndKind& kind, EnhanceEngine*& engine) noexcept;

// Sets the processed size from the frame size (each side rounded down to a multiple of 8) and
// builds the engine for it with build, or none when a side is below kMinProcessedSize. A
// previous engine is released first; the object's controls (object is its address) move from
// the previous engine, or from the table of objects without one, into the new engine, or back
// into that table. An object with no controls set gets defaults.
void initFrontEnd(EnhanceEngine*& engine, const void* object, uint32_t width, uint32_t height,
                  uint32_t& processedWidth, uint32_t& processedHeight, EngineBuilder build,
                  const FrameControls& defaults);
// Destroys the engine, if any, clears the pointer and forgets the object's controls: it is back
// to its defaults.
void releaseFrontEnd(EnhanceEngine*& engine, const void* object);

// The object's controls to change: its engine's, or its entry in the table of objects without
// an engine (made from defaults). change(FrameControls&) runs under the table's lock there.
template <class Change>
void changeControls(EnhanceEngine* engine, const void* object, const FrameControls& defaults,
                    Change change);

// The most threads a caller may ask of one frame; a larger count is refused (a negative count
// through an unsigned cast lands here).
constexpr uint32_t kMaxThreadCount = 256;
// Refuses a thread count above kMaxThreadCount, naming call and the count.
void checkThreadCount(const char* call, uint32_t threads);

// Refuses a strength outside [0, 1] (NaN included) and an angle other than 0, 90, 180 or 270,
// naming call and the value.
void checkStrength(const char* call, float strength);
void checkRotation(const char* call, uint32_t degreesClockwise);

// The object's controls for this frame: its engine's, or its entry in the table (defaults if
// it has none).
FrameControls currentControls(const EnhanceEngine* engine, const void* object,
                              const FrameControls& defaults);

// The call of a front-end object in progress. The object's layout is fixed by the public
// header, so the mark lives in the low three bits of its `engine` field (an engine is aligned
// to 8): set by one atomic compare-and-swap on entry and cleared by one store on exit. A second
// call that finds the mark set is refused with the fatal line naming both calls.
enum class ObjectCall : uintptr_t {
  kNone = 0,
  kProcess = 1,
  kInit = 2,
  kRelease = 3,
  kSetThreadCount = 4,
  kSetStrength = 5,
  kSetOutputRotation = 6,
  kRestartTemporal = 7,
};

class ObjectCallMark {
 public:
  // Marks the object's engine field as used by `kind`; `call` names it in messages
  // ("LumivexWrapper::process"), `className` the class.
  ObjectCallMark(EnhanceEngine*& field, ObjectCall kind, const char* className, const char* call);
  ObjectCallMark(const ObjectCallMark&) = delete;
  ObjectCallMark& operator=(const ObjectCallMark&) = delete;
  // Leaves the field holding engine(), unmarked.
  ~ObjectCallMark();

  EnhanceEngine*& engine() { return engine_; }  // the object's engine while the call runs

 private:
  EnhanceEngine*& field_;
  EnhanceEngine* engine_;
};

// Test seam: when set, runs inside every front-end call right after the call has marked its
// object, with the call's name. Tests use it to hold a call open; the library never sets it.
extern void (*heldCallHook)(const char* call);

// Refuses a frame size OpenCV cannot take or whose RGBA bytes cannot be represented, before
// anything is allocated for it.
void checkFrameSize(const char* call, uint32_t width, uint32_t height);

// Refuses a processed size that is not within the frame, or not the size the engine was built
// for (fields changed by the host without a new init).
void checkProcessedSize(const char* call, const EnhanceEngine* engine, uint32_t width,
                        uint32_t height, uint32_t processedWidth, uint32_t processedHeight);

// Writes the processed region (0, 0, processedWidth, processedHeight) to the four
// out-parameters and returns the rectangle read back through them.
cv::Rect reportRegion(uint32_t processedWidth, uint32_t processedHeight, uint32_t& regionX,
                      uint32_t& regionY, uint32_t& regionWidth, uint32_t& regionHeight);

// Copies a region unchanged (the pass-through of frames without an engine).
void copyRegion(const cv::Mat& source, const cv::Mat& destination);

// The table of objects without an engine: their controls, set by a setter or kept by init.
// Guarded by one mutex; frames never look here.
class StoredControls {
 public:
  // Runs change on the object's entry (defaults if it has none) under the lock.
  template <class Change>
  static void change(const void* object, const FrameControls& defaults, Change change) {
    std::lock_guard<std::mutex> lock(mutex());
    auto found = table().emplace(object, defaults).first;
    change(found->second);
  }
  // Removes the object's entry; true and its controls in *controls if it had one.
  static bool take(const void* object, FrameControls* controls);
  static void put(const void* object, const FrameControls& controls);
  // The object's controls, or defaults when it has no entry.
  static FrameControls get(const void* object, const FrameControls& defaults);

 private:
  static std::mutex& mutex();
  static std::unordered_map<const void*, FrameControls>& table();
};

template <class Change>
void changeControls(EnhanceEngine* engine, const void* object, const FrameControls& defaults,
                    Change change) {
  if (engine != nullptr) {
    change(engine->controls);
  } else {
    StoredControls::change(object, defaults, change);
  }
}

}  // namespace orvan
