// The tool built without FFmpeg's libraries: video files are recognised by their signature and
// refused with what the build lacks.
#include "tool_error.h"
#include "video.h"

namespace lumivex_tool {
namespace {

const char kMissing[] =
    "this lumivex was built without FFmpeg's libraries, so it reads and writes no video files "
    "(install libavformat-dev, libavcodec-dev, libavutil-dev and libswscale-dev and rebuild; "
    "or pipe YUV4MPEG2 through ffmpeg)";

}  // namespace

bool videoSupportBuilt() { return false; }

bool isVideoFile(InputStream& input) {
  const std::string head = input.peek(12);
  // An ISO media file starts with a four-byte box size, so its type sits at offset 4. The length
  // test comes first because compare() throws when the offset lies past the end of a short input.
  const bool isoMedia = head.size() >= 8 && head.compare(4, 4, "ftyp") == 0;
  const bool matroska = head.compare(0, 4, "\x1A\x45\xDF\xA3") == 0;
  const bool riff = head.compare(0, 4, "RIFF") == 0;
  return isoMedia || matroska || riff;
}

// Throws on every call, so no reader from here reaches the two functions below.
std::unique_ptr<FrameReader> openVideoReader(InputStream& input, const EnhanceOptions&) {
  throw ToolError(input.name(), kMissing);
}

// The options pass through unchanged, as no stored turn is read here.
EnhanceOptions withStoredTurn(const FrameReader&, const EnhanceOptions& options,
                              const std::string&) {
  return options;
}

std::unique_ptr<FrameWriter> openVideoWriter(OutputFile& output, Format, FrameReader&,
                                             const EnhanceOptions&) {
  // Names the output, not the input, as the subject.
  throw ToolError(output.name(), kMissing);
}

}  // namespace lumivex_tool
