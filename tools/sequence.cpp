#include "sequence.h"

#include "tool_error.h"

namespace lumivex_tool {
namespace {

class RawReader final : public FrameReader {
 public:
  RawReader(InputStream& input, uint32_t width, uint32_t height)
      : input(input), frameWidth(width), frameHeight(height) {
    const uint64_t frameBytes = Nv21Frame::byteCount(width, height);
    if (input.fileSize() < 0) return;
    const uint64_t size = static_cast<uint64_t>(input.fileSize());
    if (size == 0 || size % frameBytes != 0) {
      throw ToolError(input.name(), "size " + std::to_string(size) +
                                        " bytes is not a whole number of " + std::to_string(width) +
                                        "x" + std::to_string(height) + " NV21 frames (" +
                                        std::to_string(frameBytes) + " bytes each)");
    }
    count = size / frameBytes;
  }

  bool read(Nv21Frame& frame, std::string& parameters) override {
    frame.resize(frameWidth, frameHeight);
    parameters.clear();
    const size_t got = input.read(frame.bytes.data(), frame.bytes.size());
    if (got == 0 && index > 0) return false;
    if (got != frame.bytes.size()) {
      throw ToolError(input.name(), got == 0
                                        ? "no NV21 frame in the input"
                                        : "frame " + std::to_string(index) + " is truncated (" +
                                              std::to_string(got) + " of " +
                                              std::to_string(frame.bytes.size()) + " bytes)");
    }
    ++index;
    return true;
  }

  uint64_t frameCount() const override { return count; }
  uint32_t width() const override { return frameWidth; }
  uint32_t height() const override { return frameHeight; }

 private:
  InputStream& input;
  uint32_t frameWidth;
  uint32_t frameHeight;
  uint64_t count = 0;
  uint64_t index = 0;
};

class RawWriter final : public FrameWriter {
 public:
  explicit RawWriter(OutputFile& output) : output(output) {}
  void write(const Nv21Frame& frame, const std::string&) override {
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
