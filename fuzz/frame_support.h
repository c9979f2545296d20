// Frames for the front-end harnesses: caller planes of random shape and content, and the
// checks both front ends share (region reported, bytes outside the region kept).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>

#include "fuzz_support.h"

namespace orvan {
namespace fuzzing {

constexpr uint32_t kMaxSide = 600;
constexpr uint32_t kMinProcessedSide = 72;  // below it a front end passes frames through

// How one plane is laid out in caller memory.
struct Layout {
  uint32_t padding;
  bool packed;  // stride parameter 0
};

inline Layout consumeLayout(FuzzedDataProvider& input) {
  Layout layout;
  layout.padding = input.ConsumeIntegralInRange<uint32_t>(0, 67);
  layout.packed = input.ConsumeBool();
  return layout;
}

// The order of calls a harness makes on one front end, read from the input: optionally a first
// frame before init, optionally init twice, 1 to 4 frames, in place or not. A reference object
// of the same size is initialised with it and fed the same frames out of place.
struct FrontEndRun {
  FrontEndRun(FuzzedDataProvider& input, uint32_t width, uint32_t height)
      : width(width),
        height(height),
        inPlace(input.ConsumeBool()),
        processBeforeInit(input.ConsumeBool()),
        initTwice(input.ConsumeBool()),
        frames(input.ConsumeIntegralInRange<uint32_t>(1, 4)),
        passThrough((width & ~7u) < kMinProcessedSide || (height & ~7u) < kMinProcessedSide) {}

  bool beforeInit(uint32_t frame) const { return frame == 0 && processBeforeInit; }
  // Before init the processed size is the constructed one: the whole frame, passed through.
  uint32_t processedWidth(uint32_t frame) const { return beforeInit(frame) ? width : width & ~7u; }
  uint32_t processedHeight(uint32_t frame) const {
    return beforeInit(frame) ? height : height & ~7u;
  }

  // Initialises both objects before the first frame that comes after init.
  template <class FrontEnd>
  void initOnce(uint32_t frame, FrontEnd& frontEnd, FrontEnd& reference) {
    if (beforeInit(frame) || initialised) return;
    frontEnd.init();
    if (initTwice) frontEnd.init();  // the second init releases the first engine
    reference.init();
    initialised = true;
  }

  const uint32_t width, height;
  const bool inPlace, processBeforeInit, initTwice;
  const uint32_t frames;
  const bool passThrough;  // a processed side below kMinProcessedSide: no engine

 private:
  bool initialised = false;
};

inline Plane makePlane(uint32_t rows, uint32_t rowBytes, Layout layout) {
  return Plane(rows, rowBytes, layout.padding, layout.packed);
}

// Content of one plane: noise, flat, a gradient with noise, or hazy (bright and flat).
inline void fillContent(Plane& plane, uint32_t mode, Rng& rng, uint32_t channels) {
  const uint8_t level = rng.byte();
  for (uint32_t y = 0; y < plane.rows(); ++y) {
    uint8_t* row = plane.row(y);
    for (uint32_t x = 0; x < plane.rowBytes(); ++x) {
      const uint32_t pixel = x / channels;
      switch (mode) {
        case 0:
          row[x] = rng.byte();
          break;
        case 1:
          row[x] = level;
          break;
        case 2:
          row[x] = static_cast<uint8_t>(pixel + 2 * y + (rng.byte() & 15));
          break;
        default:
          row[x] = static_cast<uint8_t>(170 + (rng.byte() % 50));
          break;
      }
    }
  }
}

// Whether the bytes of `after` outside the top-left region of regionRows x regionBytes are
// those of `before`.
inline bool outsideRegionKept(const Plane& before, const Plane& after, uint32_t regionRows,
                              uint32_t regionBytes) {
  for (uint32_t y = 0; y < after.rows(); ++y) {
    const uint32_t from = y < regionRows ? regionBytes : 0;
    if (from < after.rowBytes() &&
        std::memcmp(before.row(y) + from, after.row(y) + from, after.rowBytes() - from) != 0)
      return false;
  }
  return true;
}

// Whether two planes have the same bytes in the top-left region.
inline bool sameRegion(const Plane& a, const Plane& b, uint32_t regionRows, uint32_t regionBytes) {
  for (uint32_t y = 0; y < regionRows; ++y)
    if (regionBytes > 0 && std::memcmp(a.row(y), b.row(y), regionBytes) != 0) return false;
  return true;
}

inline bool samePlane(const Plane& a, const Plane& b) {
  return sameRegion(a, b, a.rows(), a.rowBytes());
}

// A copy of plane's rows with the same layout.
inline Plane copyPlane(const Plane& plane, Layout layout) {
  Plane copy = makePlane(plane.rows(), plane.rowBytes(), layout);
  copy.copyRowsFrom(plane);
  return copy;
}

// The controls a harness sets on both objects before a frame, read from the input: a strength
// (the ends, the values next to them and any between), a turn with or without the mirror, a
// temporal restart and a thread count. Only valid values: a bad one ends the process by design.
// An in-place run never turns a quarter (the output cannot be the input then).
struct FrameControlsChoice {
  bool setStrength = false, setRotation = false, restart = false, setThreads = false;
  float strength = 1.0f;
  uint32_t rotation = 0;
  bool mirror = false;
  uint32_t threads = 1;

  static FrameControlsChoice consume(FuzzedDataProvider& input, bool inPlace) {
    FrameControlsChoice choice;
    const uint8_t which = input.ConsumeIntegral<uint8_t>();
    choice.setStrength = (which & 1) != 0;
    choice.setRotation = (which & 2) != 0;
    choice.restart = (which & 4) != 0;
    choice.setThreads = (which & 8) != 0;
    static const float kStrengths[] = {0.0f, 1.0f, 0.5f, 1e-6f, 0.99999994f, 1.0f / 65536};
    const uint32_t pick = input.ConsumeIntegralInRange<uint32_t>(0, 6);
    choice.strength = pick < 6 ? kStrengths[pick] : input.ConsumeProbability<float>();
    choice.rotation = 90 * input.ConsumeIntegralInRange<uint32_t>(0, 3);
    if (inPlace && (choice.rotation == 90 || choice.rotation == 270)) choice.rotation -= 90;
    choice.mirror = input.ConsumeBool();
    choice.threads = input.ConsumeIntegralInRange<uint32_t>(0, 4);
    return choice;
  }

  template <class FrontEnd>
  void apply(FrontEnd& frontEnd) const {
    if (setStrength) frontEnd.setStrength(strength);
    if (setRotation) frontEnd.setOutputRotation(rotation, mirror);
    if (restart) frontEnd.restartTemporal();
    if (setThreads) frontEnd.setThreadCount(threads);
  }
};

// What the controls set so far make of a frame's output: how far it turns.
struct OutputTurn {
  uint32_t rotation = 0;
  bool mirror = false;

  void follow(const FrameControlsChoice& choice) {
    if (choice.setRotation) rotation = choice.rotation, mirror = choice.mirror;
  }
  bool turned() const { return rotation != 0 || mirror; }
  bool transposed() const { return rotation == 90 || rotation == 270; }
};

}  // namespace fuzzing
}  // namespace orvan
