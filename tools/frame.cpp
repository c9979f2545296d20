/*
 * Fits NV21 frames to the sizes and levels the enhancer takes, and undoes this on what comes back.
 * A frame with a side that is not a multiple of 8 goes through extendTo8, and afterwards cropAt
 * cuts the picture out at the place turnedRect gives. Limited-range levels are expanded before and
 * compressed after, through tables built once and shared between calls. The rest turns images,
 * converts frames to RGB and moves chroma between V,U pairs and separate planes.
 */
#include "frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "lumivex.h"
#include "tool_error.h"

namespace lumivex_tool {

// Both limits are inclusive, and one side out of range is enough to throw.
void checkFrameSize(const std::string& subject, uint32_t width, uint32_t height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width > kMaxFrameSide || height > kMaxFrameSide) {
    throw ToolError(subject, size + " is too large (at most " + std::to_string(kMaxFrameSide) +
                                 " pixels a side)");
  }
  if (width < kMinEnhanceSize || height < kMinEnhanceSize) {
    throw ToolError(subject, size + " is too small to enhance (at least " +
                                 std::to_string(kMinEnhanceSize) + "x" +
                                 std::to_string(kMinEnhanceSize) + " pixels)");
  }
}

// Returns "" when no border is left over, which notify() does not print. Clearing the low three
// bits rounds down to a multiple of 8: 1085 becomes 1080.
std::string borderNotice(const std::string& subject, uint32_t width, uint32_t height) {
  if (width % 8 == 0 && height % 8 == 0) return "";
  return subject + ": " + std::to_string(width) + "x" + std::to_string(height) +
         " is not a multiple of 8: only the library's region, the top-left " +
         std::to_string(width & ~7u) + "x" + std::to_string(height & ~7u) +
         ", is enhanced; the border passes through unchanged";
}

void extendTo8(const Nv21Frame& frame, Nv21Frame& padded) {
  padded.resize(roundUpTo8(frame.width), roundUpTo8(frame.height));
  for (uint32_t y = 0; y < frame.height; ++y) {
    std::memcpy(padded.luma() + uint64_t{y} * padded.width,
                frame.luma() + uint64_t{y} * frame.width, frame.width);
  }
  lumivex_frame::extendPlane(padded.luma(), padded.width, frame.width, frame.height, padded.width,
                             padded.height, 1);
  for (uint32_t y = 0; y < frame.chromaRows(); ++y) {
    std::memcpy(padded.chroma() + uint64_t{y} * padded.chromaStride(),
                frame.chroma() + uint64_t{y} * frame.chromaStride(), frame.chromaStride());
  }
  // Chroma is counted in V,U pairs of 2 bytes, so the extension adds whole pairs: a width of 13
  // has 7 pairs and grows to the 8 pairs of width 16.
  lumivex_frame::extendPlane(padded.chroma(), padded.chromaStride(), frame.chromaStride() / 2,
                             frame.chromaRows(), padded.chromaStride() / 2, padded.chromaRows(), 2);
}

cv::Mat turnImage(const cv::Mat& image, uint32_t rotation, bool mirror) {
  cv::Mat turned;
  switch (rotation) {
    case 90:
      cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
      break;
    case 180:
      cv::rotate(image, turned, cv::ROTATE_180);
      break;
    case 270:
      cv::rotate(image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      // A deep copy, because the flip below works in place and would otherwise change the caller's
      // pixels.
      turned = image.clone();
      break;
  }
  // The mirror comes after the rotation; turnedRect counts on this order.
  if (mirror) cv::flip(turned, turned, 1);
  return turned;
}

// Finds where the top-left w x h part of a width x height image lands after turnImage. For 13x6 in
// 16x8, a turn of 90 moves that corner to the top right of an 8x16 image: x = 8 - 6 = 2, y = 0,
// size 6x13. Mirroring then brings it to x = 0.
cv::Rect turnedRect(int width, int height, int w, int h, uint32_t rotation, bool mirror) {
  switch (rotation) {
    case 90:
      return cv::Rect(mirror ? 0 : height - h, 0, h, w);
    case 180:
      return cv::Rect(mirror ? 0 : width - w, height - h, w, h);
    case 270:
      return cv::Rect(mirror ? height - h : 0, width - w, h, w);
    default:
      return cv::Rect(mirror ? width - w : 0, 0, w, h);
  }
}

// The caller sizes `frame` first, as its sides decide how much is copied. Halving x before
// doubling it keeps the chroma offset on a V byte: x = 3 gives byte 2, the pair covering columns 2
// and 3.
void cropAt(const Nv21Frame& padded, uint32_t x, uint32_t y, Nv21Frame& frame) {
  for (uint32_t row = 0; row < frame.height; ++row) {
    std::memcpy(frame.luma() + uint64_t{row} * frame.width,
                padded.luma() + uint64_t{y + row} * padded.width + x, frame.width);
  }
  for (uint32_t row = 0; row < frame.chromaRows(); ++row) {
    std::memcpy(frame.chroma() + uint64_t{row} * frame.chromaStride(),
                padded.chroma() + uint64_t{y / 2 + row} * padded.chromaStride() + 2 * (x / 2),
                frame.chromaStride());
  }
}

// The upright counterpart of extendTo8: the picture sits at the top left, so rows are copied from
// offset 0 into a `frame` already sized by the caller.
void cropTo(const Nv21Frame& padded, Nv21Frame& frame) {
  for (uint32_t y = 0; y < frame.height; ++y) {
    std::memcpy(frame.luma() + uint64_t{y} * frame.width,
                padded.luma() + uint64_t{y} * padded.width, frame.width);
  }
  for (uint32_t y = 0; y < frame.chromaRows(); ++y) {
    std::memcpy(frame.chroma() + uint64_t{y} * frame.chromaStride(),
                padded.chroma() + uint64_t{y} * padded.chromaStride(), frame.chromaStride());
  }
}

namespace {

using LevelTable = std::array<uint8_t, 256>;

// Level v of the range [low, high] about `centre` mapped to the range [toLow, toHigh] about
// the matching centre: (v - centre) * (toHigh - toLow) / (high - low) + toCentre, rounded
// (halves away from zero) and clamped to [toLow, toHigh].
LevelTable makeTable(double low, double high, double centre, double toLow, double toHigh,
                     double toCentre) {
  LevelTable table{};
  const double scale = (toHigh - toLow) / (high - low);
  for (int v = 0; v < 256; ++v) {
    const double mapped = std::round((v - centre) * scale + toCentre);
    // Levels outside the source range need the clamp to fit a byte: limited luma 255 maps to 278
    // and is held at 255, and luma 0 maps to -19 and becomes 0.
    table[v] = static_cast<uint8_t>(std::clamp(mapped, toLow, toHigh));
  }
  return table;
}

// Chroma keeps 128 fixed both ways, so neutral colours stay neutral. Luma 126 expands to (126 -
// 16) * 255 / 219 = 128 after rounding, and 128 compresses back to 126.
struct RangeTables {
  LevelTable lumaToFull = makeTable(16, 235, 16, 0, 255, 0);
  LevelTable chromaToFull = makeTable(16, 240, 128, 0, 255, 128);
  LevelTable lumaToLimited = makeTable(0, 255, 0, 16, 235, 16);
  LevelTable chromaToLimited = makeTable(0, 255, 128, 16, 240, 128);
};

const RangeTables& rangeTables() {
  // Built on the first call; the language makes this initialisation thread-safe, and the tables
  // are constant from then on.
  static const RangeTables tables;
  return tables;
}

// `in` and `out` may be the same buffer, since each byte is read before it is replaced;
// compressToLimitedRange relies on this.
void mapBytes(const uint8_t* in, uint64_t count, const LevelTable& table, uint8_t* out) {
  for (uint64_t i = 0; i < count; ++i) out[i] = table[in[i]];
}

}  // namespace

// Leaves `frame` untouched, so its original levels remain available to the caller.
void expandLimitedRange(const Nv21Frame& frame, Nv21Frame& full) {
  full.resize(frame.width, frame.height);
  const uint64_t lumaBytes = uint64_t{frame.width} * frame.height;
  mapBytes(frame.luma(), lumaBytes, rangeTables().lumaToFull, full.luma());
  mapBytes(frame.chroma(), frame.chromaBytes(), rangeTables().chromaToFull, full.chroma());
}

void compressToLimitedRange(Nv21Frame& frame) {
  const uint64_t lumaBytes = uint64_t{frame.width} * frame.height;
  mapBytes(frame.luma(), lumaBytes, rangeTables().lumaToLimited, frame.luma());
  mapBytes(frame.chroma(), frame.chromaBytes(), rangeTables().chromaToLimited, frame.chroma());
}

cv::Mat nv21ToRgb(const Nv21Frame& frame) {
  const uint32_t evenWidth = frame.width + (frame.width & 1);
  // An odd side gains one: 13x7 is converted as 14x8 and cropped at the end.
  const uint32_t evenHeight = frame.height + (frame.height & 1);
  const uint8_t* luma = frame.luma();
  uint32_t lumaStride = frame.width;
  std::vector<uint8_t> padded;
  if (evenWidth != frame.width || evenHeight != frame.height) {
    padded.resize(uint64_t{evenWidth} * evenHeight);
    for (uint32_t y = 0; y < evenHeight; ++y) {
      // The extra row reads the last real row again instead of running past the luma plane.
      const uint8_t* source = frame.luma() + uint64_t{std::min(y, frame.height - 1)} * frame.width;
      uint8_t* row = padded.data() + uint64_t{y} * evenWidth;
      std::memcpy(row, source, frame.width);
      if (evenWidth != frame.width) row[frame.width] = source[frame.width - 1];
    }
    luma = padded.data();
    lumaStride = evenWidth;
  }
  // The chroma plane already has ceil(W/2) pairs and ceil(H/2) rows: the even size's halves.
  cv::Mat rgba(static_cast<int>(evenHeight), static_cast<int>(evenWidth), CV_8UC4);
  tovacommon_nv21ToRgba(luma, frame.chroma(), evenWidth, evenHeight, lumaStride,
                        frame.chromaStride(), rgba.data, static_cast<uint32_t>(rgba.step));
  cv::Mat rgb;
  // The crop is only a view into `rgba`; the conversion writes a new matrix, so the result owns
  // its pixels.
  cv::cvtColor(rgba(cv::Rect(0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height))),
               rgb, cv::COLOR_RGBA2RGB);
  return rgb;
}

// `frame` must already have its size, and `uThenV` must hold as many bytes as its chroma plane:
// 13x7 has 7 * 4 = 28 pairs, so U fills bytes 0 to 27 and V 28 to 55. NV21 stores V first in each
// pair.
void interleaveChroma(const uint8_t* uThenV, Nv21Frame& frame) {
  const uint64_t pairs = uint64_t{frame.chromaStride() / 2} * frame.chromaRows();
  const uint8_t* u = uThenV;
  const uint8_t* v = u + pairs;
  uint8_t* vu = frame.chroma();
  for (uint64_t i = 0; i < pairs; ++i) {
    vu[2 * i] = v[i];
    vu[2 * i + 1] = u[i];
  }
}

// The exact inverse of interleaveChroma, with the same buffer size; the two buffers must not
// overlap.
void deinterleaveChroma(const Nv21Frame& frame, uint8_t* uThenV) {
  const uint64_t pairs = uint64_t{frame.chromaStride() / 2} * frame.chromaRows();
  uint8_t* u = uThenV;
  uint8_t* v = u + pairs;
  const uint8_t* vu = frame.chroma();
  for (uint64_t i = 0; i < pairs; ++i) {
    v[i] = vu[2 * i];
    u[i] = vu[2 * i + 1];
  }
}

}  // namespace lumivex_tool
