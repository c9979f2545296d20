// Frame sequences: raw NV21 files and YUV4MPEG2 streams, read and written frame by frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame.h"
#include "io.h"

namespace lumivex_tool {

class FrameReader {
 public:
  virtual ~FrameReader() = default;
  // The next frame, or false at the end of the stream. `parameters` receives what follows
  // "FRAME" in a YUV4MPEG2 frame header ("" otherwise).
  virtual bool read(Nv21Frame& frame, std::string& parameters) = 0;
  // Frames in the input when they can be told in advance, else 0.
  virtual uint64_t frameCount() const = 0;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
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
