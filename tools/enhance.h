// `lumivex enhance IN OUT`: photos through the RGBA front end (or, with --nv21, through the
// library's conversions and the NV21 front end), sequences through one NV21 front end.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lumivex_tool {

enum class Format { None, Png, Jpeg, Y4m, Nv21, Mp4, Mkv, Mov, Webm };

// The format named by --format (png, jpg, jpeg, y4m, nv21, mp4, mkv, mov, webm), or
// Format::None.
Format formatFromName(const std::string& name);
// The format a file's extension names, or Format::None.
Format formatFromPath(const std::string& path);

// Exit statuses of `lumivex enhance`.
constexpr int kExitSuccess = 0;
constexpr int kExitError = 2;      // a usage error, or an input that could not be enhanced
constexpr int kExitTruncated = 3;  // a sequence cut short: its complete frames were written

struct EnhanceOptions {
  std::string input;
  std::string output;
  std::vector<std::string> inputs;  // with --out-dir: every input, each written into outDir
  std::string outDir;
  Format format = Format::None;  // --format: the output's format, needed for "-"
  bool nv21 = false;             // photos: go through NV21 and LumivexWrapper
  bool quiet = false;
  bool stats = false;  // --stats: sequences end with their times per frame
  uint32_t width = 0;  // --size: raw NV21 input
  uint32_t height = 0;
  uint64_t start = 0;
  uint64_t frames = std::numeric_limits<uint64_t>::max();
  bool framesGiven = false;
  std::string compare;
  bool compareFrameGiven = false;
  uint64_t compareFrame = 0;
  int quality = 95;            // JPEG output
  double strength = 1.0;       // --strength: the library's strength
  uint32_t rotation = 0;       // --rotate: the output turned clockwise, in degrees
  bool rotationGiven = false;  // --rotate given (0 included): a video is written upright
  bool mirror = false;         // --mirror: then flipped left to right
  // Set by the sequence path, not an option: rotation and mirror include the turn a video's
  // display matrix asks for, and the output is written upright with an identity matrix.
  bool storedTurnApplied = false;
  bool libraryRegion = false;  // --library-region: no extension to multiples of 8
  // Video outputs: the encoder (--codec: h264, hevc, vp9, vp8, av1, ffv1; "" chooses), and
  // --crf and --preset handed to it (-1: a quality chosen from the input's bit rate; "": the
  // encoder's medium speed).
  std::string codec;
  unsigned jobs = 1;  // --jobs: files of an --out-dir batch enhanced at once
  // --threads: the most threads one frame or photo may use (the front ends' setThreadCount);
  // 0 is the library's choice, the caller and the worker pool.
  uint32_t threads = 0;
  bool threadsGiven = false;
  int crf = -1;
  std::string preset;
};

// Enhances one input (or, with outDir, each of inputs) and returns the exit status. A failure
// of a single input throws ToolError and leaves no output file behind; with outDir each
// failure is reported under its file's name and the others go on.
int runEnhance(const EnhanceOptions& options);

}  // namespace lumivex_tool
