/*
 * Reads and writes NV21 frames that lie back to back with no header, so the given width and height
 * alone tell where a frame ends. The reader checks a known input size on construction, then read()
 * fills the caller's frame and advances the shared index. Reader and writer keep references to
 * their streams, which must outlive them.
 */
#include "sequence.h"

#include "tool_error.h"

namespace lumivex_tool {

bool FrameReader::endTruncated(size_t got, size_t wanted) {
  // `index` still counts only whole frames here, so after frames 0 to 2 the cut one is named frame
  // 3.
  truncation = "frame " + std::to_string(index) + " is truncated (" + std::to_string(got) + " of " +
               std::to_string(wanted) + " bytes)";
  return false;
}

namespace {

class RawReader final : public FrameReader {
 public:
  RawReader(InputStream& input, uint32_t width, uint32_t height)
      : FrameReader(input, width, height) {
    const uint64_t frameBytes = Nv21Frame::byteCount(width, height);
    // With no known size, `count` stays 0 and a partial last frame shows up only in read().
    if (input.fileSize() < 0) return;
    const uint64_t size = static_cast<uint64_t>(input.fileSize());
    // With 8640-byte frames, 25920 bytes give a count of 3, while 26020 leave 100 over and throw.
    if (size == 0 || size % frameBytes != 0) {
      throw ToolError(input.name(), "size " + std::to_string(size) +
                                        " bytes is not a whole number of " + std::to_string(width) +
                                        "x" + std::to_string(height) + " NV21 frames (" +
                                        std::to_string(frameBytes) + " bytes each)");
    }
    count = size / frameBytes;
  }

  bool read(Nv21Frame& frame, FrameTags& tags) override {
    frame.resize(frameWidth, frameHeight);
    tags = FrameTags{"", static_cast<int64_t>(index), 1};
    const size_t got = input.read(frame.bytes.data(), frame.bytes.size());
    // No bytes after a whole frame is the normal end; before the first it is an error.
    if (got == 0 && index > 0) return false;
    if (got == 0) throw ToolError(input.name(), "no NV21 frame in the input");
    if (got != frame.bytes.size()) return endTruncated(got, frame.bytes.size());
    ++index;
    return true;
  }
};

class RawWriter final : public FrameWriter {
 public:
  explicit RawWriter(OutputFile& output) : output(output) {}
  void write(const Nv21Frame& frame, const FrameTags&) override {
    output.write(frame.bytes.data(), frame.bytes.size());
  }

 private:
  OutputFile& output;
};

}  // namespace

std::unique_ptr<FrameReader> openRawReader(InputStream& input, uint32_t width, uint32_t height) {
  return std::make_unique<RawReader>(input, width, height);
}

std::unique_ptr<FrameWriter> openRawWriter(OutputFile& output) {
  return std::make_unique<RawWriter>(output);
}

}  // namespace lumivex_tool
