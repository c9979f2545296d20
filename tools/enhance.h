// `lumivex enhance IN OUT`: photos through the RGBA front end (or, with --nv21, through the
// library's conversions and the NV21 front end), sequences through one NV21 front end.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace lumivex_tool {

enum class Format { None, Png, Jpeg, Y4m, Nv21 };

// The format named by --format (png, jpg, jpeg, y4m, nv21), or Format::None.
Format formatFromName(const std::string& name);
// The format a file's extension names, or Format::None.
Format formatFromPath(const std::string& path);

struct EnhanceOptions {
  std::string input;
  std::string output;
  Format format = Format::None;  // --format: the output's format, needed for "-"
  bool nv21 = false;             // photos: go through NV21 and LumivexWrapper
  bool quiet = false;
  uint32_t width = 0;  // --size: raw NV21 input
  uint32_t height = 0;
  uint64_t start = 0;
  uint64_t frames = std::numeric_limits<uint64_t>::max();
  bool framesGiven = false;
  std::string compare;
  bool compareFrameGiven = false;
  uint64_t compareFrame = 0;
  int quality = 95;  // JPEG output
};

// Throws ToolError on every failure; no output file is left behind then.
void runEnhance(const EnhanceOptions& options);

}  // namespace lumivex_tool
