// Photos: decoded with their alpha, profile and camera data, extended to multiples of 8,
// enhanced through the RGBA front end (or, with --nv21, the library's conversions and the NV21
// front end) at the library's --strength and turned by --rotate and --mirror in the same call,
// cropped back and written with what they carried.
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "enhance_steps.h"
#include "frame.h"
#include "lumivex.h"
#include "tool_error.h"

namespace lumivex_tool {
namespace {

// The NV21 path a camera host takes: the largest even region goes to NV21, through the NV21
// front end, and the processed region comes back; `result` keeps the rest of the photo.
void enhanceThroughNv21(const cv::Mat& rgba, cv::Mat& result, float strength, uint32_t threads) {
  const uint32_t width = static_cast<uint32_t>(rgba.cols) & ~1u;
  const uint32_t height = static_cast<uint32_t>(rgba.rows) & ~1u;
  const size_t lumaBytes = size_t{width} * height;
  std::vector<uint8_t> planes(lumaBytes + lumaBytes / 2);
  tovacommon_rgbaToNv21(rgba.data, width, height, static_cast<uint32_t>(rgba.step), planes.data(),
                        planes.data() + lumaBytes, width, width);
  std::vector<uint8_t> enhanced = planes;
  orvan::LumivexWrapper wrapper(width, height);
  wrapper.setStrength(strength);
  wrapper.setThreadCount(threads);
  wrapper.init();
  uint32_t x, y, regionWidth, regionHeight;
  wrapper.process(planes.data(), planes.data() + lumaBytes, width, width, enhanced.data(),
                  enhanced.data() + lumaBytes, width, width, x, y, regionWidth, regionHeight);
  wrapper.release();
  tovacommon_nv21ToRgba(enhanced.data(), enhanced.data() + lumaBytes, regionWidth, regionHeight,
                        width, width, result.data, static_cast<uint32_t>(result.step));
}

// Enhances the library's region of `rgba` into `result`, a copy of it (turned as the options
// say): the whole frame when its sides are multiples of 8. The NV21 path enhances upright and
// is turned afterwards, as a camera app that rotates its RGBA preview does.
void enhanceRegion(const cv::Mat& rgba, cv::Mat& result, const EnhanceOptions& options) {
  if (options.nv21) {
    cv::Mat upright = rgba.clone();
    enhanceThroughNv21(rgba, upright, static_cast<float>(options.strength), options.threads);
    result = turnImage(upright, options.rotation, options.mirror);
    return;
  }
  orvan::LumivexAppApi api(static_cast<uint32_t>(rgba.cols), static_cast<uint32_t>(rgba.rows));
  api.setStrength(static_cast<float>(options.strength));
  api.setThreadCount(options.threads);
  api.setOutputRotation(options.rotation, options.mirror);
  api.init();
  uint32_t x, y, regionWidth, regionHeight;
  api.process(rgba.data, static_cast<uint32_t>(rgba.step), result.data,
              static_cast<uint32_t>(result.step), x, y, regionWidth, regionHeight);
  api.release();
}

// The enhanced RGBA picture of `rgba`, turned as the options say (alpha not yet restored).
cv::Mat enhancePixels(const cv::Mat& rgba, const EnhanceOptions& options, const std::string& name) {
  const uint32_t width = static_cast<uint32_t>(rgba.cols);
  const uint32_t height = static_cast<uint32_t>(rgba.rows);
  if (width < kMinEnhanceSize || height < kMinEnhanceSize) {
    notify(options, name + ": " + std::to_string(width) + "x" + std::to_string(height) +
                        " is below the " + std::to_string(kMinEnhanceSize) + "x" +
                        std::to_string(kMinEnhanceSize) +
                        " the library enhances; written unchanged");
    return turnImage(rgba, options.rotation, options.mirror);
  }
  if (options.libraryRegion) {
    notify(options, borderNotice(name, width, height));
    // Pixels outside the processed region stay as they were, turned with the rest.
    cv::Mat result = turnImage(rgba, options.rotation, options.mirror);
    enhanceRegion(rgba, result, options);
    return result;
  }
  if (width % 8 == 0 && height % 8 == 0 && !options.nv21) {
    const bool transposed = options.rotation == 90 || options.rotation == 270;
    // The library writes every pixel of a whole photo: no padding, nothing to copy first.
    cv::Mat result(static_cast<int>(transposed ? width : height),
                   static_cast<int>(transposed ? height : width), CV_8UC4);
    enhanceRegion(rgba, result, options);
    return result;
  }
  // Edge pixels repeated out to multiples of 8, so the whole photo is enhanced.
  cv::Mat padded;
  cv::copyMakeBorder(rgba, padded, 0, static_cast<int>(roundUpTo8(height) - height), 0,
                     static_cast<int>(roundUpTo8(width) - width), cv::BORDER_REPLICATE);
  cv::Mat result = turnImage(padded, options.rotation, options.mirror);
  enhanceRegion(padded, result, options);
  return result(turnedRect(padded.cols, padded.rows, rgba.cols, rgba.rows, options.rotation,
                           options.mirror))
      .clone();
}

}  // namespace

int enhancePhoto(InputStream& input, const EnhanceOptions& options, Format format,
                 const std::string& outputPath, bool) {
  const std::string shownOutput = displayName(outputPath, true);
  if (!isImage(format)) {
    throw ToolError(shownOutput, "a photo is written as PNG or JPEG (.png, .jpg)");
  }
  if (options.start != 0 || options.compareFrameGiven) {
    throw ToolError(options.start != 0 ? "--start" : "--compare-frame",
                    "applies to frame sequences (YUV4MPEG2 or raw NV21), not to a photo");
  }
  Photo photo = decodePhoto(input.readAll(), input.name());
  const uint32_t width = static_cast<uint32_t>(photo.pixels.cols);
  const uint32_t height = static_cast<uint32_t>(photo.pixels.rows);
  if (width > kMaxFrameSide || height > kMaxFrameSide) checkFrameSize(input.name(), width, height);
  const bool alpha = photo.pixels.channels() == 4;
  for (const std::string& notice : photo.notices) notify(options, input.name() + ": " + notice);
  if (photo.had16BitSamples) {
    notify(options, input.name() + ": 16-bit samples; the output is 8-bit");
  }
  if (photo.palette && format == Format::Png) {
    notify(options, input.name() + ": a palette PNG; written as " +
                        std::string(alpha ? "RGBA" : "RGB") + " (the enhanced colours are more "
                        "than a palette holds)");
  }
  if (alpha && format == Format::Jpeg) {
    notify(options, shownOutput + ": JPEG has no transparency; the alpha channel is dropped");
  }

  cv::Mat rgba;
  if (alpha) {
    rgba = photo.pixels;
  } else {
    cv::cvtColor(photo.pixels, rgba, cv::COLOR_RGB2RGBA);
  }
  cv::Mat result = enhancePixels(rgba, options, input.name());
  cv::Mat after;
  if (alpha) {
    const int alphaOnly[] = {3, 3};
    const cv::Mat turnedAlpha = turnImage(rgba, options.rotation, options.mirror);
    cv::mixChannels(&turnedAlpha, 1, &result, 1, alphaOnly, 1);  // enhance colours, keep alpha
    after = result;
  } else {
    cv::cvtColor(result, after, cv::COLOR_RGBA2RGB);
  }
  const cv::Mat colourAfter = after;  // the --compare image stays in colour
  if (photo.grey) {
    // Grey in, grey out: with equal R, G and B the conversions give chroma 128 exactly, so
    // only the luma is enhanced and the three channels come back equal; one is kept.
    const int keep[] = {1, 0, 3, 1};
    cv::Mat grey(after.rows, after.cols, alpha ? CV_8UC2 : CV_8UC1);
    cv::mixChannels(&after, 1, &grey, 1, keep, alpha ? 2 : 1);
    after = grey;
  }

  // Both outputs are opened (and checked) before either is written, and committed together.
  OutputFile output(outputPath);
  std::unique_ptr<OutputFile> compare;
  if (!options.compare.empty()) compare = std::make_unique<OutputFile>(options.compare);
  notify(options, writeImage(output, after, format, options.quality, photo.metadata));
  if (compare) {
    // The profile only: the camera data describe one picture, not two side by side.
    notify(options,
           writeImage(*compare,
                      sideBySide(turnImage(photo.pixels, options.rotation, options.mirror),
                                 colourAfter),
                      formatFromPath(options.compare), options.quality,
                      PhotoMetadata{photo.metadata.icc, {}}));
  }
  commitAll({&output, compare.get()});
  return kExitSuccess;
}

}  // namespace lumivex_tool
