// Frames for the stage and frame benchmarks: a sample photo resized to a camera size, as NV21
// (one buffer, the luma plane followed by the V,U plane, the way cameras deliver it) and as
// RGBA; and rings of such frames larger than the last-level cache, for cold-memory figures.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

namespace orvan {
namespace bench_support {

using Bytes = std::vector<uint8_t>;

// The hazy photo: the content the library is for.
inline const cv::Mat& samplePhotoRgb() {
  static const cv::Mat photo = [] {
    const std::string path = std::string(LUMIVEX_SOURCE_DIR) + "/samples/coffee_hazy.png";
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty()) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      std::abort();
    }
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
  }();
  return photo;
}

// One frame of width x height (both even) in both layouts, packed rows.
struct PhotoFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  Bytes nv21;  // width * height luma bytes, then height / 2 rows of width V,U bytes
  Bytes rgba;  // bytes R, G, B, A

  const uint8_t* luma() const { return nv21.data(); }
  const uint8_t* chroma() const { return nv21.data() + size_t{width} * height; }
  size_t nv21Bytes() const { return nv21.size(); }
};

inline PhotoFrame makePhotoFrame(uint32_t width, uint32_t height) {
  PhotoFrame frame;
  frame.width = width;
  frame.height = height;
  cv::Mat rgb;
  cv::resize(samplePhotoRgb(), rgb, cv::Size(static_cast<int>(width), static_cast<int>(height)), 0,
             0, cv::INTER_LINEAR);
  cv::Mat rgba;
  cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
  frame.rgba.assign(rgba.datastart, rgba.dataend);
  // I420 (luma, U plane, V plane) interleaved to NV21's V,U pairs.
  cv::Mat i420;
  cv::cvtColor(rgb, i420, cv::COLOR_RGB2YUV_I420);
  const size_t lumaBytes = size_t{width} * height, quarter = lumaBytes / 4;
  const uint8_t* yuv = i420.ptr<uint8_t>(0);
  frame.nv21.resize(lumaBytes + 2 * quarter);
  std::memcpy(frame.nv21.data(), yuv, lumaBytes);
  for (size_t i = 0; i < quarter; ++i) {
    frame.nv21[lumaBytes + 2 * i] = yuv[lumaBytes + quarter + i];  // V
    frame.nv21[lumaBytes + 2 * i + 1] = yuv[lumaBytes + i];        // U
  }
  return frame;
}

// Built once per size and kept: benchmark functions run several times per size.
inline const PhotoFrame& photoFrame(uint32_t width, uint32_t height) {
  static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<PhotoFrame>> frames;
  auto& slot = frames[{width, height}];
  if (!slot) slot = std::make_unique<PhotoFrame>(makePhotoFrame(width, height));
  return *slot;
}

// Size of the last-level cache in bytes; 64 MiB when the system does not say.
inline size_t lastLevelCacheBytes() {
  long bytes = sysconf(_SC_LEVEL3_CACHE_SIZE);
  if (bytes <= 0) bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
  if (bytes <= 0) {
    if (FILE* file = std::fopen("/sys/devices/system/cpu/cpu0/cache/index3/size", "r")) {
      long kib = 0;
      if (std::fscanf(file, "%ldK", &kib) == 1) bytes = kib * 1024;
      std::fclose(file);
    }
  }
  return bytes > 0 ? static_cast<size_t>(bytes) : size_t{64} << 20;
}

// Source and destination copies of one NV21 frame, enough of them that one pass over the ring
// moves twice the last-level cache: each frame is cold when its turn comes again.
class FrameRing {
 public:
  explicit FrameRing(const PhotoFrame& frame)
      : frameBytes(frame.nv21Bytes()),
        count(std::max<size_t>(4, 2 * lastLevelCacheBytes() / (2 * frameBytes) + 1)),
        sources(count * frameBytes),
        destinations(count * frameBytes, 0) {
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(&sources[i * frameBytes], frame.nv21.data(), frameBytes);
    }
  }
  const uint8_t* source(size_t i) const { return &sources[(i % count) * frameBytes]; }
  uint8_t* destination(size_t i) { return &destinations[(i % count) * frameBytes]; }
  size_t frames() const { return count; }

 private:
  size_t frameBytes;
  size_t count;
  Bytes sources;
  Bytes destinations;
};

inline FrameRing& frameRing(uint32_t width, uint32_t height) {
  static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<FrameRing>> rings;
  auto& slot = rings[{width, height}];
  if (!slot) slot = std::make_unique<FrameRing>(photoFrame(width, height));
  return *slot;
}

}  // namespace bench_support
}  // namespace orvan
