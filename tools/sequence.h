// Frame sequences: raw NV21 files and YUV4MPEG2 streams, read and written frame by frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame.h"
#include "io.h"

namespace lumivex_tool {

// What travels with a frame besides its pixels.
struct FrameTags {
  std::string parameters;  // what follows "FRAME" in a YUV4MPEG2 frame header, else ""
  int64_t timestamp = 0;   // presentation time in the reader's time base
  int64_t duration = 0;    // in the same base; 0 when unknown
};

// What every reader knows of its input: the frame size, the frame count when it can be told
// in advance, and how many frames were read. Each format supplies read().
class FrameReader {
 public:
  virtual ~FrameReader() = default;
  // The next whole frame, or false at the end of the stream. A last frame cut short (or
  // damaged) is not returned: read() gives false and truncated() tells it.
  virtual bool read(Nv21Frame& frame, FrameTags& tags) = 0;
  // Frames in the input when they can be told in advance, else 0.
  uint64_t frameCount() const { return count; }
  // Frames the input announces (a container's count or duration), for the progress bar
  // alone; 0 when unknown.
  uint64_t frameEstimate() const { return count != 0 ? count : estimate; }
  uint32_t width() const { return frameWidth; }
  uint32_t height() const { return frameHeight; }
  // Whole frames read so far.
  uint64_t framesRead() const { return index; }
  // True once read() met a frame cut short by the end of the input; `truncation` says how.
  bool truncated() const { return !truncation.empty(); }
  const std::string& truncationNote() const { return truncation; }
  // True when the samples are limited range (luma 16-235, chroma 16-240), as most video is;
  // the library works in full range.
  bool limitedRange() const { return limited; }
  // Frames per second as a fraction, and the base of FrameTags::timestamp (seconds per tick).
  uint32_t rateNumerator() const { return rate[0]; }
  uint32_t rateDenominator() const { return rate[1]; }
  uint32_t timeBaseNumerator() const { return timeBase[0]; }
  uint32_t timeBaseDenominator() const { return timeBase[1]; }
  // What one pixel of one frame took in the input, in bits: 12 for uncompressed 4:2:0, a
  // video's bit rate over its pixels a second; 0 when the input does not tell.
  double bitsPerPixel() const { return storedBits; }

 protected:
  FrameReader(InputStream& input, uint32_t width, uint32_t height)
      : input(input), frameWidth(width), frameHeight(height) {}
  // Records a frame cut short ("frame 3 is truncated (100 of 8640 bytes)") and returns false.
  bool endTruncated(size_t got, size_t wanted);

  InputStream& input;
  uint32_t frameWidth;
  uint32_t frameHeight;
  uint64_t count = 0;
  uint64_t estimate = 0;
  uint64_t index = 0;
  std::string truncation;
  bool limited = false;
  uint32_t rate[2] = {30, 1};
  uint32_t timeBase[2] = {1, 30};  // readers without timestamps number their frames
  double storedBits = 12.0;        // uncompressed 8-bit 4:2:0
};

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  virtual void write(const Nv21Frame& frame, const FrameTags& tags) = 0;
  // After the last frame: flushes what the format holds back (an encoder's delayed frames,
  // a container's index).
  virtual void finish() {}
};

// Back-to-back NV21 frames of one size; the file size must be a whole number of frames.
std::unique_ptr<FrameReader> openRawReader(InputStream& input, uint32_t width, uint32_t height);
std::unique_ptr<FrameWriter> openRawWriter(OutputFile& output);

}  // namespace lumivex_tool
