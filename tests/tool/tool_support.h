// Runs the built lumivex tool in a scratch folder and makes small inputs for it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tool_test {

using Bytes = std::vector<uint8_t>;

struct ToolRun {
  int status;          // exit status, or -1 when the tool did not exit normally
  std::string errors;  // what it wrote to standard error
};

// A fresh folder per test, removed afterwards.
class ToolTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path file(const std::string& name) const { return folder / name; }
  // Runs `lumivex ARGUMENTS` in the folder, with standard input and output redirected from
  // and to files of the folder when named.
  ToolRun lumivex(const std::string& arguments, const std::string& stdinName = "",
                  const std::string& stdoutName = "", const std::string& feed = "") const;
  // The same with standard input a pipe fed from the file `pipedName`, so its size is unknown.
  ToolRun lumivexPiped(const std::string& arguments, const std::string& pipedName) const;
  // The names in the folder, sorted.
  std::vector<std::string> listing() const;

  std::filesystem::path folder;
};

// The tool started without a shell, in a folder, with standard input a pipe the test feeds:
// for runs that are signalled, or that must be held open while the test looks at them.
class RunningTool {
 public:
  struct Setup {
    std::vector<std::string> arguments;    // after "lumivex"
    std::vector<int> ignoredSignals;       // set to SIG_IGN before the tool starts, as nohup does
    std::vector<std::string> environment;  // NAME=VALUE added to the test's own
  };
  RunningTool(const std::filesystem::path& folder, const Setup& setup);
  ~RunningTool();  // kills and reaps a tool still running
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  void feed(const Bytes& bytes);
  void closeInput();
  // Waits (up to 20 s) until the tool has a file in `folder` open for writing: its output.
  bool waitForOpenOutput();
  void signal(int number);
  // The wait status (see waitpid) once the tool has ended.
  int wait();

 private:
  std::filesystem::path folder;
  pid_t pid = -1;
  int input = -1;
};

Bytes readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const Bytes& bytes);
std::string samplePath(const std::string& name);

// Seeded noise frames in the NV21 layout the tool uses: luma, then ceil(H/2) rows of
// ceil(W/2) V,U pairs. Smooth gradients plus noise, so the engine has something to do.
Bytes nv21Frames(uint32_t width, uint32_t height, uint32_t count, uint32_t seed);
uint64_t nv21FrameBytes(uint32_t width, uint32_t height);
// The same frames as planar Y, U, V (de-interleaving V,U), the YUV4MPEG2 frame layout.
Bytes nv21ToPlanar(const Bytes& nv21, uint32_t width, uint32_t height);
// A YUV4MPEG2 stream: header line (without newline), then each frame behind its FRAME line.
Bytes y4mStream(const std::string& header, const std::vector<std::string>& frameLines,
                const Bytes& planarFrames, uint64_t frameBytes);

// Bytes of each frame that lie outside the top-left region of multiples of 8 (luma and
// chroma): the border the tool must pass through unchanged.
Bytes nv21Border(const Bytes& frames, uint32_t width, uint32_t height);

// Photo containers read byte by byte, apart from any decoder: the segments of a JPEG up to its
// image data (marker and payload) and the chunks of a PNG (type and data).
struct Segment {
  uint8_t marker;  // 0xE1 for APP1, ...
  Bytes payload;
};
std::vector<Segment> jpegSegments(const Bytes& jpeg);
struct Chunk {
  std::string type;
  Bytes data;
};
std::vector<Chunk> pngChunks(const Bytes& png);
// A JPEG with `segments` inserted right after its start marker.
Bytes withJpegSegments(const Bytes& jpeg, const std::vector<Segment>& segments);
// A PNG with an iCCP chunk holding `profile` inserted after its header chunk.
Bytes withPngProfile(const Bytes& png, const Bytes& profile);
// The profile of a PNG's iCCP chunk, inflated, or empty.
Bytes pngProfile(const Bytes& png);
// A small well-formed ICC profile (RGB display, no tags) that decoders accept.
Bytes testIccProfile();
// An APP1 EXIF payload, little-endian, with IFD0 holding Make "Cam" and the orientation.
Bytes exifPayload(uint16_t orientation);

}  // namespace tool_test
