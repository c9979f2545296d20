#include "enhance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "frame.h"
#include "io.h"
#include "lumivex.h"
#include "progress.h"
#include "sequence.h"
#include "tool_error.h"
#include "y4m.h"

namespace lumivex_tool {
namespace {

enum class InputKind { Image, Y4m, Nv21 };

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool isImage(Format format) { return format == Format::Png || format == Format::Jpeg; }

Format outputFormat(const EnhanceOptions& options) {
  if (options.format != Format::None) return options.format;
  const std::string shown = displayName(options.output, true);
  if (options.output == "-") {
    throw ToolError(shown, "give its format with --format (png, jpg, y4m or nv21)");
  }
  const Format format = formatFromPath(options.output);
  if (format == Format::None) {
    throw ToolError(shown,
                    "unknown output format: name it .png, .jpg, .y4m or .nv21, "
                    "or give --format");
  }
  return format;
}

InputKind detectInput(InputStream& input, const EnhanceOptions& options) {
  const std::string head = input.peek(9);
  const bool png = head.compare(0, 4, "\x89PNG") == 0;
  const bool jpeg = head.compare(0, 3, "\xFF\xD8\xFF") == 0;
  const bool y4m = head == kY4mMagic;
  if (options.width != 0) {
    if (y4m || png || jpeg) {
      throw ToolError(input.name(), std::string("is a ") + (y4m ? "YUV4MPEG2 stream" : "photo") +
                                        ", which carries its own size: --size is for raw NV21");
    }
    return InputKind::Nv21;
  }
  if (y4m) return InputKind::Y4m;
  if (png || jpeg) return InputKind::Image;
  if (head.empty()) throw ToolError(input.name(), "is empty");
  if (formatFromPath(options.input) == Format::Nv21) {
    throw ToolError(input.name(), "raw NV21 input needs its frame size: add --size WxH");
  }
  throw ToolError(input.name(),
                  "unknown format: not a PNG, JPEG or YUV4MPEG2 file "
                  "(for raw NV21 frames add --size WxH)");
}

void writeImage(OutputFile& output, const cv::Mat& bgr, Format format, int quality) {
  std::vector<uint8_t> encoded;
  const bool jpeg = format == Format::Jpeg;
  const std::vector<int> parameters =
      jpeg ? std::vector<int>{cv::IMWRITE_JPEG_QUALITY, quality} : std::vector<int>{};
  if (!cv::imencode(jpeg ? ".jpg" : ".png", bgr, encoded, parameters)) {
    throw ToolError(output.name(), "cannot encode the image");
  }
  output.write(encoded.data(), encoded.size());
}

// Decodes a PNG or JPEG with standard error closed: libpng and libjpeg print warnings of their
// own (a slightly wrong sRGB profile, a damaged chunk), and the tool reports in one line itself.
cv::Mat decodeQuietly(const std::vector<uint8_t>& data) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  if (saved >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
  const cv::Mat image = cv::imdecode(data, cv::IMREAD_COLOR);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (devNull >= 0) close(devNull);
  return image;
}

void notify(const EnhanceOptions& options, const std::string& text) {
  if (!options.quiet && !text.empty()) std::fprintf(stderr, "lumivex: %s\n", text.c_str());
}

// The NV21 path a camera host takes: the largest even region goes to NV21, through the NV21
// front end, and the processed region comes back; `result` keeps the rest of the photo.
void enhanceThroughNv21(const cv::Mat& rgba, cv::Mat& result) {
  const uint32_t width = static_cast<uint32_t>(rgba.cols) & ~1u;
  const uint32_t height = static_cast<uint32_t>(rgba.rows) & ~1u;
  const size_t lumaBytes = size_t{width} * height;
  std::vector<uint8_t> planes(lumaBytes + lumaBytes / 2);
  tovacommon_rgbaToNv21(rgba.data, width, height, static_cast<uint32_t>(rgba.step), planes.data(),
                        planes.data() + lumaBytes, width, width);
  std::vector<uint8_t> enhanced = planes;
  orvan::LumivexWrapper wrapper(width, height);
  wrapper.init();
  uint32_t x, y, regionWidth, regionHeight;
  wrapper.process(planes.data(), planes.data() + lumaBytes, width, width, enhanced.data(),
                  enhanced.data() + lumaBytes, width, width, x, y, regionWidth, regionHeight);
  wrapper.release();
  tovacommon_nv21ToRgba(enhanced.data(), enhanced.data() + lumaBytes, regionWidth, regionHeight,
                        width, width, result.data, static_cast<uint32_t>(result.step));
}

void enhancePhoto(InputStream& input, const EnhanceOptions& options, Format format) {
  if (!isImage(format)) {
    throw ToolError(displayName(options.output, true),
                    "a photo is written as PNG or JPEG (.png, .jpg)");
  }
  if (options.start != 0 || options.compareFrameGiven) {
    throw ToolError(options.start != 0 ? "--start" : "--compare-frame",
                    "applies to frame sequences (YUV4MPEG2 or raw NV21), not to a photo");
  }
  const cv::Mat bgr = decodeQuietly(input.readAll());
  if (bgr.empty()) throw ToolError(input.name(), "cannot decode the image: damaged or unsupported");
  const uint32_t width = static_cast<uint32_t>(bgr.cols);
  const uint32_t height = static_cast<uint32_t>(bgr.rows);
  checkFrameSize(input.name(), width, height);
  notify(options, borderNotice(input.name(), width, height));

  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  cv::Mat result = rgba.clone();  // pixels outside the processed region stay as they were
  if (options.nv21) {
    enhanceThroughNv21(rgba, result);
  } else {
    orvan::LumivexAppApi api(width, height);
    api.init();
    uint32_t x, y, regionWidth, regionHeight;
    api.process(rgba.data, static_cast<uint32_t>(rgba.step), result.data,
                static_cast<uint32_t>(result.step), x, y, regionWidth, regionHeight);
    api.release();
  }
  cv::Mat enhanced;
  cv::cvtColor(result, enhanced, cv::COLOR_RGBA2BGR);

  OutputFile output(options.output);
  writeImage(output, enhanced, format, options.quality);
  std::unique_ptr<OutputFile> compare;
  if (!options.compare.empty()) {
    cv::Mat sideBySide;
    cv::hconcat(bgr, enhanced, sideBySide);
    compare = std::make_unique<OutputFile>(options.compare);
    writeImage(*compare, sideBySide, formatFromPath(options.compare), options.quality);
  }
  output.commit();
  if (compare) compare->commit();
}

// Releases the front end however the sequence ends.
struct WrapperGuard {
  orvan::LumivexWrapper& wrapper;
  ~WrapperGuard() { wrapper.release(); }
};

// The frames a run enhances, in input numbering, checked against what the input holds.
struct FrameRange {
  uint64_t start;    // first enhanced
  uint64_t last;     // one past the last enhanced (may lie beyond the input)
  uint64_t compare;  // the frame of the --compare image
  uint64_t total;    // frames to enhance when known in advance, else 0
};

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
                                     std::to_string(index) + " frames)");
    }
  }
}

std::unique_ptr<FrameReader> openSequence(InputStream& input, InputKind kind,
                                          const EnhanceOptions& options, std::string& header) {
  if (kind == InputKind::Y4m) return openY4mReader(input, header);
  checkFrameSize(input.name(), options.width, options.height);
  return openRawReader(input, options.width, options.height);
}

// Every frame goes through one NV21 front end, so its smoothed peak level carries from frame
// to frame as in a camera app.
void enhanceSequence(InputStream& input, InputKind kind, const EnhanceOptions& options,
                     Format format) {
  std::string header;
  const std::unique_ptr<FrameReader> reader = openSequence(input, kind, options, header);
  if (isImage(format) && options.frames != 1) {
    throw ToolError(displayName(options.output, true),
                    "a sequence is written as .y4m or .nv21; for one frame as an image add "
                    "--frames 1 (and --start N)");
  }
  const FrameRange range = chooseFrames(options, *reader, input.name());
  OutputFile output(options.output);
  std::unique_ptr<FrameWriter> writer;
  if (format == Format::Y4m) writer = openY4mWriter(output, kind == InputKind::Y4m ? header : "");
  if (format == Format::Nv21) writer = openRawWriter(output);
  skipFrames(*reader, range.start, input.name());
  notify(options, borderNotice(input.name(), reader->width(), reader->height()));

  ProgressBar progress(!options.quiet && range.total != 1 && ProgressBar::stderrIsTerminal(),
                       range.total);
  orvan::LumivexWrapper wrapper(reader->width(), reader->height());
  wrapper.init();
  WrapperGuard guard{wrapper};
  Nv21Frame frame, enhanced;
  std::string parameters;
  cv::Mat compareImage, image;
  uint64_t index = range.start;
  for (; index < range.last && reader->read(frame, parameters); ++index) {
    enhanced = frame;  // same size every frame: reuses its buffer
    uint32_t x, y, regionWidth, regionHeight;
    wrapper.process(frame.luma(), frame.chroma(), frame.width, frame.chromaStride(),
                    enhanced.luma(), enhanced.chroma(), enhanced.width, enhanced.chromaStride(), x,
                    y, regionWidth, regionHeight);
    if (writer) writer->write(enhanced, parameters);
    if (isImage(format)) image = nv21ToBgr(enhanced);
    if (index == range.compare && !options.compare.empty()) {
      cv::hconcat(nv21ToBgr(frame), nv21ToBgr(enhanced), compareImage);
    }
    progress.update(index - range.start + 1);
  }
  progress.finish();
  if (index == range.start) {
    throw ToolError(input.name(), range.start == 0 ? "holds no frames"
                                                   : "has no frames from --start " +
                                                         std::to_string(range.start) + " on");
  }
  if (!options.compare.empty() && compareImage.empty()) {
    throw ToolError("--compare-frame", std::to_string(range.compare) + " is past the end of " +
                                           input.name() + " (" + std::to_string(index) +
                                           " frames)");
  }
  if (isImage(format)) writeImage(output, image, format, options.quality);
  std::unique_ptr<OutputFile> compare;
  if (!compareImage.empty()) {
    compare = std::make_unique<OutputFile>(options.compare);
    writeImage(*compare, compareImage, formatFromPath(options.compare), options.quality);
  }
  output.commit();
  if (compare) compare->commit();
}

}  // namespace

Format formatFromName(const std::string& name) {
  if (name == "png") return Format::Png;
  if (name == "jpg" || name == "jpeg") return Format::Jpeg;
  if (name == "y4m") return Format::Y4m;
  if (name == "nv21" || name == "yuv") return Format::Nv21;
  return Format::None;
}

Format formatFromPath(const std::string& path) { return formatFromName(lowerExtension(path)); }

void runEnhance(const EnhanceOptions& options) {
  const Format format = outputFormat(options);
  if (options.output == "-" && isatty(1) == 1) {
    throw ToolError("standard output", "is a terminal; redirect it to a file or a pipe");
  }
  if (!options.compare.empty()) {
    if (!isImage(formatFromPath(options.compare))) {
      throw ToolError(options.compare, "a --compare image is named .png or .jpg");
    }
    if (options.compare == options.output) {
      throw ToolError(options.compare, "is both the output and the --compare image");
    }
  }
  InputStream input(options.input);
  const InputKind kind = detectInput(input, options);
  if (kind == InputKind::Image) {
    enhancePhoto(input, options, format);
  } else {
    enhanceSequence(input, kind, options, format);
  }
}

}  // namespace lumivex_tool
