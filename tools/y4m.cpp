/*
 * Reads and writes YUV4MPEG2 streams as NV21 frames. Building the reader parses the stream header,
 * fixes the frame size and hands the header line back to the caller; each read then takes one
 * FRAME line and its planes, interleaving U and V into the frame. The writer does the reverse,
 * splitting the chroma again and putting the header line before the first frame. Per-frame
 * parameters travel between the two in FrameTags, so a copied stream keeps them. The two header
 * functions build or alter the line given to the writer.
 */
#include "y4m.h"

#include <cstdlib>
#include <vector>

#include "tool_error.h"

namespace lumivex_tool {
namespace {

constexpr size_t kMaxHeaderLength = 4096;
// Chroma tags that mean 4:2:0 8-bit; no tag means 4:2:0 too.
const char* const kChroma420Tags[] = {"420", "420jpeg", "420paldv", "420mpeg2"};

// One line without its '\n'; false at the end of the stream, with `line` holding what came
// before it (nothing at a clean end).
bool readLine(InputStream& input, std::string& line, const std::string& what) {
  line.clear();
  uint8_t c;
  while (input.read(&c, 1) == 1) {
    if (c == '\n') return true;
    // Tested after the newline, so a line of exactly 4096 bytes passes and the next byte throws.
    // The bound keeps binary input from growing the string without end.
    if (line.size() == kMaxHeaderLength) {
      throw ToolError(input.name(), "malformed YUV4MPEG2 stream: " + what + " has no end of line");
    }
    line.push_back(static_cast<char>(c));
  }
  return false;
}

uint32_t parseSide(const InputStream& input, const std::string& token) {
  char* end = nullptr;
  const long value = std::strtol(token.c_str() + 1, &end, 10);
  if (token.size() < 2 || *end != '\0' || value <= 0) {
    throw ToolError(input.name(), "malformed YUV4MPEG2 header: bad size '" + token + "'");
  }
  // A side over the limit becomes kMaxFrameSide + 1, still too large for the later size check,
  // where a plain cast could wrap: with a 64-bit long, W4294967297 would turn into 1. strtol
  // saturates on overflow, so longer numbers end here too.
  return value > long{kMaxFrameSide} ? kMaxFrameSide + 1 : static_cast<uint32_t>(value);
}

class Y4mReader final : public FrameReader {
 public:
  Y4mReader(InputStream& input, std::string& headerLine) : FrameReader(input, 0, 0) {
    if (!readLine(input, headerLine, "the header") ||
        headerLine.compare(0, 10, std::string(kY4mMagic) + " ") != 0) {
      throw ToolError(input.name(), "not a YUV4MPEG2 stream");
    }
    std::string chroma = "420jpeg";
    size_t at = 10;
    while (at < headerLine.size()) {
      size_t next = headerLine.find(' ', at);
      if (next == std::string::npos) next = headerLine.size();
      const std::string token = headerLine.substr(at, next - at);
      at = next + 1;
      // Two spaces in a row give an empty token, which has no tag letter to look at. When a tag is
      // repeated, the last one wins.
      if (token.empty()) continue;
      if (token[0] == 'W') frameWidth = parseSide(input, token);
      if (token[0] == 'H') frameHeight = parseSide(input, token);
      if (token[0] == 'C') chroma = token.substr(1);
      if (token[0] == 'F') parseRate(token);
      // Untagged streams stay full range, as camera NV21 is.
      if (token == "XCOLORRANGE=LIMITED") limited = true;
    }
    // parseSide refuses 0, so a zero here means that the tag was absent.
    if (frameWidth == 0 || frameHeight == 0) {
      throw ToolError(input.name(), "malformed YUV4MPEG2 header: no frame width (W) or height (H)");
    }
    bool is420 = false;
    for (const char* tag : kChroma420Tags) is420 = is420 || chroma == tag;
    if (!is420) {
      throw ToolError(input.name(), "chroma format C" + chroma +
                                        " is not supported: lumivex reads 4:2:0 (C420, C420jpeg, "
                                        "C420paldv, C420mpeg2)");
    }
    checkFrameSize(input.name(), frameWidth, frameHeight);
    const uint64_t frameBytes = Nv21Frame::byteCount(frameWidth, frameHeight);
    chromaPlanes.resize(frameBytes - uint64_t{frameWidth} * frameHeight);
    // With plain "FRAME\n" headers a regular file's frame count follows from its size.
    const uint64_t perFrame = frameBytes + 6;
    const uint64_t headerBytes = headerLine.size() + 1;
    if (input.fileSize() > 0) {
      const uint64_t body = static_cast<uint64_t>(input.fileSize()) - headerBytes;
      // At 640x480 a frame takes 460800 + 6 bytes, so a body of 4608060 bytes holds 10 frames. A
      // remainder means frame parameters or a cut-off frame, and the count stays unset.
      if (body % perFrame == 0) count = body / perFrame;
    }
  }

  bool read(Nv21Frame& frame, FrameTags& tags) override {
    const std::string what = "the header of frame " + std::to_string(index);
    std::string line;
    if (!readLine(input, line, what)) {
      // No bytes before the end is a clean finish between frames. A partial line is recorded as a
      // truncation and not thrown, so it ends the sequence like a normal end.
      if (line.empty()) return false;
      truncation = what + " is cut short";
      return false;
    }
    if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
      throw ToolError(input.name(), "malformed YUV4MPEG2 stream: " + what + " is not FRAME");
    }
    // The leading space stays in: "FRAME Ip" gives " Ip" and plain "FRAME" gives "", so the writer
    // can append the text directly to "FRAME".
    tags.parameters = line.substr(5);
    tags.timestamp = static_cast<int64_t>(index);
    tags.duration = 1;
    // Luma straight into the frame; U and V beside it, to be interleaved.
    frame.resize(frameWidth, frameHeight);
    const size_t lumaBytes = size_t{frameWidth} * frameHeight;
    size_t got = input.read(frame.luma(), lumaBytes);
    // Chroma is read only after complete luma, so got is the length of the unbroken run of bytes
    // received.
    if (got == lumaBytes) got += input.read(chromaPlanes.data(), chromaPlanes.size());
    if (got != frame.bytes.size()) return endTruncated(got, frame.bytes.size());
    interleaveChroma(chromaPlanes.data(), frame);
    ++index;
    return true;
  }

 private:
  // "F30000:1001": frames number from 0, one tick of the time base each. A malformed rate
  // keeps 30 frames a second; it only times a video output.
  void parseRate(const std::string& token) {
    const size_t colon = token.find(':');
    if (colon == std::string::npos) return;
    const unsigned long numerator = std::strtoul(token.c_str() + 1, nullptr, 10);
    const unsigned long denominator = std::strtoul(token.c_str() + colon + 1, nullptr, 10);
    // Text that is no number parses as 0 and is refused here; the upper bound also makes the casts
    // to 32 bits lossless.
    if (numerator == 0 || denominator == 0 || numerator > 1u << 30 || denominator > 1u << 30) {
      return;
    }
    rate[0] = static_cast<uint32_t>(numerator);
    rate[1] = static_cast<uint32_t>(denominator);
    // The time base is the inverse of the rate: F30000:1001 gives ticks of 1001/30000 second,
    // matching timestamps that count frames.
    timeBase[0] = rate[1];
    timeBase[1] = rate[0];
  }

  std::vector<uint8_t> chromaPlanes;  // the U plane, then the V plane
};

class Y4mWriter final : public FrameWriter {
 public:
  // The output is held by reference and must outlive the writer; the header line is copied.
  Y4mWriter(OutputFile& output, const std::string& headerLine)
      : output(output), headerLine(headerLine) {}

  void write(const Nv21Frame& frame, const FrameTags& tags) override {
    std::string header;
    // The stream header waits for the first frame and goes out in the same write, so a run with no
    // frames writes nothing.
    if (!headerWritten) header = headerLine + "\n";
    headerWritten = true;
    header += "FRAME" + tags.parameters + "\n";
    chroma.resize(frame.chromaBytes());
    deinterleaveChroma(frame, chroma.data());
    const struct iovec parts[] = {
        {const_cast<char*>(header.data()), header.size()},
        {const_cast<uint8_t*>(frame.luma()), frame.lumaBytes()},
        {chroma.data(), chroma.size()},
    };
    output.write(parts, 3);
  }

 private:
  OutputFile& output;
  std::string headerLine;
  bool headerWritten = false;
  std::vector<uint8_t> chroma;
};

}  // namespace

std::unique_ptr<FrameReader> openY4mReader(InputStream& input, std::string& headerLine) {
  return std::make_unique<Y4mReader>(input, headerLine);
}

std::unique_ptr<FrameWriter> openY4mWriter(OutputFile& output, const std::string& headerLine) {
  return std::make_unique<Y4mWriter>(output, headerLine);
}

std::string y4mHeaderFor(const FrameReader& reader) {
  // Camera NV21 is full range with centred chroma, as JPEG is; a video keeps its rate and range.
  return std::string(kY4mMagic) + " W" + std::to_string(reader.width()) + " H" +
         std::to_string(reader.height()) + " F" + std::to_string(reader.rateNumerator()) + ":" +
         std::to_string(reader.rateDenominator()) + " Ip A1:1 C420jpeg" +
         (reader.limitedRange() ? " XCOLORRANGE=LIMITED" : "");
}

std::string swapY4mSize(const std::string& headerLine) {
  std::string swapped;
  size_t at = 0;
  while (at < headerLine.size()) {
    size_t next = headerLine.find(' ', at);
    if (next == std::string::npos) next = headerLine.size();
    std::string token = headerLine.substr(at, next - at);
    // Only the letters change places: "YUV4MPEG2 W640 H480" becomes "YUV4MPEG2 H640 W480", which
    // reads the same in either tag order. The test on at leaves the magic word alone.
    if (at > 0 && !token.empty() && (token[0] == 'W' || token[0] == 'H')) {
      token[0] = token[0] == 'W' ? 'H' : 'W';
    }
    swapped += (at > 0 ? " " : "") + token;
    at = next + 1;
  }
  return swapped;
}

}  // namespace lumivex_tool
