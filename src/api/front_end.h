// What both front ends share: the processed size, the engine's life, the guard against
// overlapping calls on one object, and the plane headers over caller memory.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "common/plane_header.h"  // wrapPlane

namespace orvan {

class EnhanceEngine;

// Smallest processed width and height the engine supports; below it a front end builds no
// engine and passes frames through.
constexpr uint32_t kMinProcessedSize = 72;

// Builds an engine for a processed size (the NV21 front end's; the RGBA one adds its planes).
using EngineBuilder = EnhanceEngine* (*)(uint32_t processedWidth, uint32_t processedHeight);
EnhanceEngine* buildEnhanceEngine(uint32_t processedWidth, uint32_t processedHeight);

// Sets the processed size from the frame size (each side rounded down to a multiple of 8) and
// builds the engine for it with build, or none when a side is below kMinProcessedSize. A
// previous engine is released first.
void initFrontEnd(EnhanceEngine*& engine, uint32_t width, uint32_t height, uint32_t& processedWidth,
                  uint32_t& processedHeight, EngineBuilder build = buildEnhanceEngine);
// Destroys the engine, if any, and clears the pointer.
void releaseFrontEnd(EnhanceEngine*& engine);

// The call of a front-end object in progress. The object's layout is fixed by the public
// header, so the mark lives in the low two bits of its `engine` field (an engine is aligned to
// at least 4): set by one atomic compare-and-swap on entry and cleared by one store on exit.
// A second call that finds the mark set is refused with the fatal line naming both calls.
enum class ObjectCall : uintptr_t { kNone = 0, kProcess = 1, kInit = 2, kRelease = 3 };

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

}  // namespace orvan
