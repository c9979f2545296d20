// Frame sequences: raw NV21 files and YUV4MPEG2 streams, read and written frame by frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame.h"
#include "io.h"

namespace lumivex_tool {

// What every reader knows of its input: the frame size, the frame count when it can be told
// in advance, and how many frames were read. Each format supplies read().
class FrameReader {
 public:
  virtual ~FrameReader() = default;
  // The next whole frame, or false at the end of the stream. `parameters` receives what
  // follows "FRAME" in a YUV4MPEG2 frame header ("" otherwise). A last frame cut short is
  // not returned: read() gives false and truncated() tells it.
  virtual bool read(Nv21Frame& frame, std::string& parameters) = 0;
  // Frames in the input when they can be told in advance, else 0.
  uint64_t frameCount() const { return count; }
  uint32_t width() const { return frameWidth; }
  uint32_t height() const { return frameHeight; }
  // Whole frames read so far.
  uint64_t framesRead() const { return index; }
  // True once read() met a frame cut short by the end of the input; `truncation` says how.
  bool truncated() const { return !truncation.empty(); }
  const std::string& truncationNote() const { return truncation; }

 protected:
  FrameReader(InputStream& input, uint32_t width, uint32_t height)
      : input(input), frameWidth(width), frameHeight(height) {}
  // Records a frame cut short ("frame 3 is truncated (100 of 8640 bytes)") and returns false.
  bool endTruncated(size_t got, size_t wanted);

  InputStream& input;
  uint32_t frameWidth;
  uint32_t frameHeight;
  uint64_t count = 0;
  uint64_t index = 0;
  std::string truncation;
};

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  virtual void write(const Nv21Frame& frame, const std::string& parameters) = 0;
};

// Back-to-back NV21 frames of one size; the file size must be a whole number of frames.
std::unique_ptr<FrameReader> openRawReader(InputStream& input, uint32_t width, uint32_t height);
std::unique_ptr<FrameWriter> openRawWriter(OutputFile& output);

}  // namespace lumivex_tool
