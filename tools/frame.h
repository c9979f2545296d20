// An NV21 frame as the tool keeps it: W x H luma bytes, then ceil(H/2) rows of ceil(W/2) V,U
// pairs (the usual file layout, which odd sizes also fit). The library reads and writes only
// the truncated halves it works on; the extra column and row of odd sizes ride along.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "whole_frame.h"

namespace lumivex_tool {

constexpr uint32_t kMinEnhanceSize = 72;  // the engine's smallest processed side
constexpr uint32_t kMaxFrameSide = 16384;

struct Nv21Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;

  static uint64_t byteCount(uint32_t width, uint32_t height) {
    return uint64_t{width} * height + 2ull * ((width + 1) / 2) * ((height + 1) / 2);
  }
  void resize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    bytes.resize(byteCount(width, height));
  }
  uint32_t chromaStride() const { return 2 * ((width + 1) / 2); }
  uint32_t chromaRows() const { return (height + 1) / 2; }
  uint64_t lumaBytes() const { return uint64_t{width} * height; }
  uint64_t chromaBytes() const { return uint64_t{chromaStride()} * chromaRows(); }
  uint8_t* luma() { return bytes.data(); }
  const uint8_t* luma() const { return bytes.data(); }
  uint8_t* chroma() { return bytes.data() + lumaBytes(); }
  const uint8_t* chroma() const { return bytes.data() + lumaBytes(); }
};

// Throws when the frame cannot be enhanced (a side below kMinEnhanceSize or above
// kMaxFrameSide); `subject` names the file in the message.
void checkFrameSize(const std::string& subject, uint32_t width, uint32_t height);

// The notice for --library-region at sizes that are not multiples of 8, or "" when both are.
std::string borderNotice(const std::string& subject, uint32_t width, uint32_t height);

using lumivex_frame::roundUpTo8;

// `padded` becomes `frame` extended to multiples of 8 by repeating its last column and row
// (luma and V,U pairs alike); cropTo() takes the original size back out of it.
void extendTo8(const Nv21Frame& frame, Nv21Frame& padded);
void cropTo(const Nv21Frame& padded, Nv21Frame& frame);
// frame's size out of padded from luma column x, row y (chroma from pair x / 2, row y / 2).
void cropAt(const Nv21Frame& padded, uint32_t x, uint32_t y, Nv21Frame& frame);

// `image` turned clockwise by rotation degrees (0, 90, 180, 270), then flipped left to right if
// mirror; a copy when neither.
cv::Mat turnImage(const cv::Mat& image, uint32_t rotation, bool mirror);
// Where the rectangle (0, 0, w, h) of a width x height picture lies once the picture is turned.
cv::Rect turnedRect(int width, int height, int w, int h, uint32_t rotation, bool mirror);

// Limited-range samples (luma 16-235, chroma 16-240 about 128) stretched to full range before
// the library, and the library's full-range result compressed back: each rounds to the
// nearest level and clamps, so the output stays within the limited levels. Frame bytes only;
// the extra chroma of odd sizes is chroma too.
void expandLimitedRange(const Nv21Frame& frame, Nv21Frame& full);
void compressToLimitedRange(Nv21Frame& frame);

// RGB image of an NV21 frame through the library's NV21-to-RGBA export. Odd sizes are
// padded to even ones by repeating the last column and row, then cropped back.
cv::Mat nv21ToRgb(const Nv21Frame& frame);

// The chroma of planar Y, U, V (4:2:0, chroma planes ceil(W/2) x ceil(H/2)): the U plane
// followed by the V plane, to and from the frame's V,U pairs.
void interleaveChroma(const uint8_t* uThenV, Nv21Frame& frame);
void deinterleaveChroma(const Nv21Frame& frame, uint8_t* uThenV);

}  // namespace lumivex_tool
