// Sequences: YUV4MPEG2 and raw NV21 frames through one NV21 front end, each frame extended to
// multiples of 8 and cropped back (unless --library-region), blended by --strength.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "enhance_steps.h"
#include "frame.h"
#include "lumivex.h"
#include "progress.h"
#include "sequence.h"
#include "tool_error.h"
#include "y4m.h"

namespace lumivex_tool {
namespace {

// The frames a run enhances, in input numbering, checked against what the input holds.
struct FrameRange {
  uint64_t start;    // first enhanced
  uint64_t last;     // one past the last enhanced (may lie beyond the input)
  uint64_t compare;  // the frame of the --compare image
  uint64_t total;    // frames to enhance when known in advance, else 0
};

// Every check that the frame count allows is made here, before any frame is read.
FrameRange chooseFrames(const EnhanceOptions& options, const FrameReader& reader,
                        const std::string& inputName) {
  FrameRange range{options.start, std::numeric_limits<uint64_t>::max(), options.start, 0};
  if (options.framesGiven) range.last = options.start + options.frames;
  if (options.compareFrameGiven) range.compare = options.compareFrame;
  const uint64_t available = reader.frameCount();
  if (available != 0 && range.start >= available) {
    throw ToolError("--start", std::to_string(range.start) + " is past the end of " + inputName +
                                   " (" + std::to_string(available) + " frames)");
  }
  if (range.compare < range.start || range.compare >= range.last) {
    throw ToolError("--compare-frame", std::to_string(range.compare) +
                                           " is not one of the frames processed (from " +
                                           std::to_string(range.start) + ")");
  }
  if (!options.compare.empty() && available != 0 && range.compare >= available) {
    throw ToolError("--compare-frame", std::to_string(range.compare) + " is past the end of " +
                                           inputName + " (" + std::to_string(available) +
                                           " frames)");
  }
  if (available != 0) {
    range.total = std::min(range.last, available) - range.start;
  } else if (options.framesGiven) {
    range.total = options.frames;
  }
  return range;
}

void skipFrames(FrameReader& reader, uint64_t count, const std::string& inputName) {
  Nv21Frame frame;
  std::string parameters;
  for (uint64_t index = 0; index < count; ++index) {
    if (!reader.read(frame, parameters)) {
      throw ToolError("--start", std::to_string(count) + " is past the end of " + inputName + " (" +
                                     std::to_string(index) + " whole frames)");
    }
  }
}

// Throws when a run wrote no frame (`index` is one past the last read) or never reached the
// --compare frame.
void checkFramesWritten(const FrameReader& reader, const FrameRange& range, uint64_t index,
                        bool compareMissed, const std::string& inputName) {
  if (index == range.start) {
    if (reader.truncated()) throw ToolError(inputName, reader.truncationNote());
    throw ToolError(inputName, range.start == 0 ? "holds no frames"
                                                : "has no frames from --start " +
                                                      std::to_string(range.start) + " on");
  }
  if (compareMissed) {
    throw ToolError("--compare-frame", std::to_string(range.compare) + " is past the end of " +
                                           inputName + " (" + std::to_string(index) +
                                           " whole frames)");
  }
}

std::unique_ptr<FrameReader> openSequence(InputStream& input, InputKind kind,
                                          const EnhanceOptions& options, std::string& header) {
  if (kind == InputKind::Y4m) return openY4mReader(input, header);
  checkFrameSize(input.name(), options.width, options.height);
  return openRawReader(input, options.width, options.height);
}

// One frame through the front end: the whole frame, extended to multiples of 8, or only the
// library's region with --library-region; at the library's strength, turned by the library.
class FrameEnhancer {
 public:
  FrameEnhancer(uint32_t width, uint32_t height, const EnhanceOptions& options)
      : extend(!options.libraryRegion),
        rotation(options.rotation),
        mirror(options.mirror),
        wrapper(extend ? roundUpTo8(width) : width, extend ? roundUpTo8(height) : height) {
    wrapper.setStrength(static_cast<float>(options.strength));
    wrapper.setOutputRotation(rotation, mirror);
    wrapper.init();
  }
  ~FrameEnhancer() { wrapper.release(); }

  void run(const Nv21Frame& frame, Nv21Frame& enhanced) {
    const bool turned = rotation != 0 || mirror;
    if (!extend) {
      if (!turned) {
        enhanced = frame;  // same size every frame: reuses its buffer
        process(frame, enhanced);
        return;
      }
      resizeTurned(frame, enhanced);
      process(frame, enhanced);
      fillLastChroma(enhanced);
      return;
    }
    extendTo8(frame, paddedIn);
    resizeTurned(paddedIn, paddedOut);
    process(paddedIn, paddedOut);
    resizeTurned(frame, enhanced);
    const cv::Rect at = turnedRect(static_cast<int>(paddedIn.width),
                                   static_cast<int>(paddedIn.height), static_cast<int>(frame.width),
                                   static_cast<int>(frame.height), rotation, mirror);
    cropAt(paddedOut, static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y), enhanced);
  }

 private:
  void process(const Nv21Frame& in, Nv21Frame& out) {
    uint32_t x, y, regionWidth, regionHeight;
    wrapper.process(in.luma(), in.chroma(), in.width, in.chromaStride(), out.luma(), out.chroma(),
                    out.width, out.chromaStride(), x, y, regionWidth, regionHeight);
  }
  void resizeTurned(const Nv21Frame& frame, Nv21Frame& turned) const {
    const bool transposed = rotation == 90 || rotation == 270;
    turned.resize(transposed ? frame.height : frame.width, transposed ? frame.width : frame.height);
  }
  // The library turns the truncated chroma halves; an odd side's extra pair column or row of the
  // file layout repeats its neighbour.
  static void fillLastChroma(Nv21Frame& frame) {
    const uint32_t pairs = frame.width / 2, rows = frame.height / 2;
    if (pairs == 0 || rows == 0) return;
    for (uint32_t y = 0; y < frame.chromaRows(); ++y) {
      uint8_t* row = frame.chroma() + uint64_t{y} * frame.chromaStride();
      if (y >= rows) std::memcpy(row, row - frame.chromaStride(), frame.chromaStride());
      if (frame.width % 2 != 0) std::memcpy(row + 2 * pairs, row + 2 * pairs - 2, 2);
    }
  }
  bool extend;
  uint32_t rotation;
  bool mirror;
  orvan::LumivexWrapper wrapper;
  Nv21Frame paddedIn, paddedOut;
};

}  // namespace

// Every frame goes through one NV21 front end, so its smoothed peak level carries from frame
// to frame as in a camera app.
int enhanceSequence(InputStream& input, InputKind kind, const EnhanceOptions& options,
                    Format format, const std::string& outputPath, bool showProgress) {
  std::string header;
  const std::unique_ptr<FrameReader> reader = openSequence(input, kind, options, header);
  if (isImage(format) && options.frames != 1) {
    throw ToolError(displayName(outputPath, true),
                    "a sequence is written as .y4m or .nv21; for one frame as an image add "
                    "--frames 1 (and --start N)");
  }
  const FrameRange range = chooseFrames(options, *reader, input.name());
  OutputFile output(outputPath);
  std::unique_ptr<OutputFile> compare;
  if (!options.compare.empty()) compare = std::make_unique<OutputFile>(options.compare);
  std::unique_ptr<FrameWriter> writer;
  if (format == Format::Y4m) {
    const bool transposed = options.rotation == 90 || options.rotation == 270;
    const std::string kept = kind == InputKind::Y4m ? header : "";
    writer = openY4mWriter(output, transposed ? swapY4mSize(kept) : kept);
  }
  if (format == Format::Nv21) writer = openRawWriter(output);
  skipFrames(*reader, range.start, input.name());
  if (options.libraryRegion) {
    notify(options, borderNotice(input.name(), reader->width(), reader->height()));
  }

  ProgressBar progress(
      showProgress && !options.quiet && range.total != 1 && ProgressBar::stderrIsTerminal(),
      range.total, "frame");
  FrameEnhancer enhancer(reader->width(), reader->height(), options);
  Nv21Frame frame, enhanced;
  std::string parameters;
  cv::Mat compareImage, image;
  uint64_t index = range.start;
  for (; index < range.last && reader->read(frame, parameters); ++index) {
    enhancer.run(frame, enhanced);
    if (writer) writer->write(enhanced, parameters);
    if (isImage(format)) image = nv21ToRgb(enhanced);
    if (index == range.compare && !options.compare.empty()) {
      compareImage = sideBySide(turnImage(nv21ToRgb(frame), options.rotation, options.mirror),
                                nv21ToRgb(enhanced));
    }
    progress.update(index - range.start + 1);
  }
  progress.finish();
  const uint64_t written = index - range.start;
  checkFramesWritten(*reader, range, index, !options.compare.empty() && compareImage.empty(),
                     input.name());
  if (isImage(format)) writeImage(output, image, format, options.quality);
  if (compare) writeImage(*compare, compareImage, formatFromPath(options.compare), options.quality);
  commitAll({&output, compare.get()});
  if (!reader->truncated()) return kExitSuccess;
  // Said even with --quiet: the output is shorter than the input claimed to be.
  std::fprintf(stderr, "lumivex: %s: truncated input: %s; wrote the %llu complete frame%s\n",
               input.name().c_str(), reader->truncationNote().c_str(),
               static_cast<unsigned long long>(written), written == 1 ? "" : "s");
  return kExitTruncated;
}

}  // namespace lumivex_tool
