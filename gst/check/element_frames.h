// Frames for the element's tests: synthetic hazy frames in NV21 or RGBA, their GStreamer
// layouts (NV12 and I420 made from NV21, padded planes described by GstVideoMeta), and what the
// C++ front ends make of them, written plainly here: the whole-frame rule repeats the last
// column and row out to multiples of 8, enhances, and crops back.
#pragma once

#include <gst/video/video.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lumivex.h"

namespace element_test {

using Bytes = std::vector<uint8_t>;

enum class Format { Nv21, Nv12, I420, Rgba, Rgbx };

inline const char* formatName(Format format) {
  switch (format) {
    case Format::Nv21:
      return "NV21";
    case Format::Nv12:
      return "NV12";
    case Format::I420:
      return "I420";
    case Format::Rgba:
      return "RGBA";
    default:
      return "RGBx";
  }
}
inline bool isRgb(Format format) { return format == Format::Rgba || format == Format::Rgbx; }

// A frame as the tests keep it: NV21 (W x H luma, then ceil(H/2) rows of ceil(W/2) V,U pairs)
// or RGBA (W x H pixels), packed.
struct Frame {
  uint32_t width = 0, height = 0;
  bool rgba = false;
  Bytes bytes;
  uint32_t pairs() const { return (width + 1) / 2; }
  uint32_t chromaRows() const { return (height + 1) / 2; }
  uint8_t* chroma() { return bytes.data() + size_t{width} * height; }
  const uint8_t* chroma() const { return bytes.data() + size_t{width} * height; }
};

// A hazy scene: a soft diagonal gradient under a grey veil, with noise and a dark square;
// `level` moves its brightness, so frames of a sequence differ for the smoothing.
inline Frame hazyFrame(uint32_t width, uint32_t height, bool rgba, uint32_t seed, int level) {
  Frame frame{width, height, rgba, {}};
  uint32_t state = seed * 2654435761u + 1;
  auto noise = [&state]() {
    state = state * 1664525u + 1013904223u;
    return int(state >> 27) - 16;
  };
  auto sample = [&](uint32_t x, uint32_t y, int channel) {
    int value = 90 + level + int(60 * x / width) + int(40 * y / height) + 10 * channel + noise();
    if (x > width / 3 && x < width / 2 && y > height / 3 && y < height / 2) value -= 60;
    return uint8_t(std::clamp(value, 0, 255));
  };
  if (rgba) {
    frame.bytes.resize(size_t{4} * width * height);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = &frame.bytes[(size_t{y} * width + x) * 4];
        p[0] = sample(x, y, 0), p[1] = sample(x, y, 1), p[2] = sample(x, y, 2);
        p[3] = uint8_t(x * 7 + y);
      }
    }
    return frame;
  }
  frame.bytes.resize(size_t{width} * height + size_t{2} * frame.pairs() * frame.chromaRows());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) frame.bytes[size_t{y} * width + x] = sample(x, y, 0);
  }
  for (uint32_t r = 0; r < frame.chromaRows(); ++r) {
    for (uint32_t p = 0; p < frame.pairs(); ++p) {
      uint8_t* pair = frame.chroma() + (size_t{r} * frame.pairs() + p) * 2;
      pair[0] = uint8_t(128 + (int(p) - int(frame.pairs() / 2)) / 4 + noise() / 4);
      pair[1] = uint8_t(120 + (int(r) % 17) + noise() / 4);
    }
  }
  return frame;
}

// The frame extended to multiples of 8: every sample past the last column or row is that
// column's or row's.
inline Frame extendedTo8(const Frame& frame) {
  Frame out{(frame.width + 7) / 8 * 8, (frame.height + 7) / 8 * 8, frame.rgba, {}};
  if (frame.rgba) {
    out.bytes.resize(size_t{4} * out.width * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        const size_t from =
            (size_t{std::min(y, frame.height - 1)} * frame.width + std::min(x, frame.width - 1)) *
            4;
        std::memcpy(&out.bytes[(size_t{y} * out.width + x) * 4], &frame.bytes[from], 4);
      }
    }
    return out;
  }
  out.bytes.resize(size_t{out.width} * out.height + size_t{2} * out.pairs() * out.chromaRows());
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      out.bytes[size_t{y} * out.width + x] =
          frame.bytes[size_t{std::min(y, frame.height - 1)} * frame.width +
                      std::min(x, frame.width - 1)];
    }
  }
  for (uint32_t r = 0; r < out.chromaRows(); ++r) {
    for (uint32_t p = 0; p < out.pairs(); ++p) {
      const size_t from = (size_t{std::min(r, frame.chromaRows() - 1)} * frame.pairs() +
                           std::min(p, frame.pairs() - 1)) *
                          2;
      std::memcpy(out.chroma() + (size_t{r} * out.pairs() + p) * 2, frame.chroma() + from, 2);
    }
  }
  return out;
}

inline Frame croppedTo(const Frame& frame, uint32_t width, uint32_t height) {
  Frame out{width, height, frame.rgba, {}};
  const size_t bytesPerPixel = frame.rgba ? 4 : 1;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &frame.bytes[size_t{y} * frame.width * bytesPerPixel];
    out.bytes.insert(out.bytes.end(), row, row + width * bytesPerPixel);
  }
  if (frame.rgba) return out;
  for (uint32_t r = 0; r < out.chromaRows(); ++r) {
    const uint8_t* row = frame.chroma() + size_t{r} * frame.pairs() * 2;
    out.bytes.insert(out.bytes.end(), row, row + size_t{2} * out.pairs());
  }
  return out;
}

// One stream through the C++ front end, frame after frame, as the element should run it.
class Reference {
 public:
  Reference(uint32_t width, uint32_t height, bool rgba, bool wholeFrame)
      : width(width),
        height(height),
        extend(wholeFrame && (width % 8 || height % 8)),
        wrapper(extend ? (width + 7) / 8 * 8 : width, extend ? (height + 7) / 8 * 8 : height),
        api(extend ? (width + 7) / 8 * 8 : width, extend ? (height + 7) / 8 * 8 : height),
        rgba(rgba) {
    if (rgba)
      api.init();
    else
      wrapper.init();
  }
  // The front end's strength from the next frame on.
  void setStrength(float strength) {
    if (rgba)
      api.setStrength(strength);
    else
      wrapper.setStrength(strength);
  }
  Frame run(const Frame& frame) {
    const Frame in = extend ? extendedTo8(frame) : frame;
    Frame out = in;
    uint32_t x, y, w, h;
    if (rgba) {
      api.process(in.bytes.data(), 0, out.bytes.data(), 0, x, y, w, h);
    } else {
      wrapper.process(in.bytes.data(), in.chroma(), in.width, 2 * in.pairs(), out.bytes.data(),
                      out.chroma(), out.width, 2 * out.pairs(), x, y, w, h);
    }
    return extend ? croppedTo(out, width, height) : out;
  }

 private:
  uint32_t width, height;
  bool extend;
  orvan::LumivexWrapper wrapper;
  orvan::LumivexAppApi api;
  bool rgba;
};

// Padding of a buffer's planes: extra bytes after each row and a gap before each plane.
struct Padding {
  uint32_t rowExtra = 0;
  uint32_t planeGap = 0;
};

// The frame's planes in GStreamer's format (NV12's pairs U,V; I420 planar), each packed.
inline std::vector<Bytes> planesOf(const Frame& frame, Format format) {
  if (frame.rgba) return {frame.bytes};
  Bytes luma(frame.bytes.begin(), frame.bytes.begin() + size_t{frame.width} * frame.height);
  const size_t pairs = size_t{frame.pairs()} * frame.chromaRows();
  Bytes vu(frame.chroma(), frame.chroma() + 2 * pairs);
  if (format == Format::Nv21) return {luma, vu};
  if (format == Format::Nv12) {
    for (size_t i = 0; i < pairs; ++i) std::swap(vu[2 * i], vu[2 * i + 1]);
    return {luma, vu};
  }
  Bytes u(pairs), v(pairs);
  for (size_t i = 0; i < pairs; ++i) v[i] = vu[2 * i], u[i] = vu[2 * i + 1];
  return {luma, u, v};
}

inline size_t planeRowBytes(const Frame& frame, Format format, uint32_t plane) {
  if (frame.rgba) return size_t{4} * frame.width;
  if (plane == 0) return frame.width;
  return format == Format::I420 ? frame.pairs() : 2 * size_t{frame.pairs()};
}
inline uint32_t planeRows(const Frame& frame, uint32_t plane) {
  return plane == 0 ? frame.height : frame.chromaRows();
}

// A buffer holding the frame in `format`: without padding in GStreamer's default layout
// (strides rounded up to 4 bytes, no meta); with padding, its layout given by a GstVideoMeta.
inline GstBuffer* bufferOf(const Frame& frame, Format format, Padding padding) {
  const std::vector<Bytes> planes = planesOf(frame, format);
  const bool meta = padding.rowExtra != 0 || padding.planeGap != 0;
  GstVideoInfo info;
  gst_video_info_set_format(&info, gst_video_format_from_string(formatName(format)), frame.width,
                            frame.height);
  gsize offsets[GST_VIDEO_MAX_PLANES] = {};
  gint strides[GST_VIDEO_MAX_PLANES] = {};
  size_t size = GST_VIDEO_INFO_SIZE(&info);
  for (uint32_t p = 0; p < planes.size(); ++p) {
    offsets[p] = GST_VIDEO_INFO_PLANE_OFFSET(&info, p);
    strides[p] = GST_VIDEO_INFO_PLANE_STRIDE(&info, p);
  }
  if (meta) {
    size = 0;
    for (uint32_t p = 0; p < planes.size(); ++p) {
      size += padding.planeGap;
      offsets[p] = size;
      strides[p] = gint(planeRowBytes(frame, format, p) + padding.rowExtra);
      size += size_t(strides[p]) * planeRows(frame, p);
    }
  }
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  std::memset(map.data, 0xA5, size);
  for (uint32_t p = 0; p < planes.size(); ++p) {
    const size_t rowBytes = planeRowBytes(frame, format, p);
    for (uint32_t y = 0; y < planeRows(frame, p); ++y) {
      std::memcpy(map.data + offsets[p] + size_t(strides[p]) * y, &planes[p][rowBytes * y],
                  rowBytes);
    }
  }
  gst_buffer_unmap(buffer, &map);
  if (meta) {
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
                                   frame.width, frame.height, guint(planes.size()), offsets,
                                   strides);
  }
  return buffer;
}

// The visible bytes of each plane of a buffer in `format` (through its GstVideoMeta if any),
// back in the tests' frame form; RGBx's fourth bytes are kept as they are.
inline Frame frameOf(GstBuffer* buffer, Format format, uint32_t width, uint32_t height) {
  GstVideoInfo info;
  gst_video_info_set_format(&info, gst_video_format_from_string(formatName(format)), width, height);
  GstVideoFrame video;
  Frame frame{width, height, isRgb(format), {}};
  if (!gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) return frame;
  std::vector<Bytes> planes(GST_VIDEO_FRAME_N_PLANES(&video));
  for (uint32_t p = 0; p < planes.size(); ++p) {
    const size_t rowBytes = planeRowBytes(frame, format, p);
    const uint8_t* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, p));
    for (uint32_t y = 0; y < planeRows(frame, p); ++y) {
      const uint8_t* row = data + size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&video, p)) * y;
      planes[p].insert(planes[p].end(), row, row + rowBytes);
    }
  }
  gst_video_frame_unmap(&video);
  frame.bytes = planes[0];
  if (frame.rgba) return frame;
  const size_t pairs = size_t{frame.pairs()} * frame.chromaRows();
  frame.bytes.resize(size_t{width} * height + 2 * pairs);
  uint8_t* vu = frame.chroma();
  for (size_t i = 0; i < pairs; ++i) {
    if (format == Format::Nv21) vu[2 * i] = planes[1][2 * i], vu[2 * i + 1] = planes[1][2 * i + 1];
    if (format == Format::Nv12) vu[2 * i] = planes[1][2 * i + 1], vu[2 * i + 1] = planes[1][2 * i];
    if (format == Format::I420) vu[2 * i] = planes[2][i], vu[2 * i + 1] = planes[1][i];
  }
  return frame;
}

inline std::string capsOf(Format format, uint32_t width, uint32_t height) {
  return std::string("video/x-raw,format=") + formatName(format) +
         ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
         ",framerate=30/1";
}

// Where two frames first differ, for a message; "" when they are equal.
inline std::string firstDifference(const Frame& expected, const Frame& actual) {
  if (expected.bytes.size() != actual.bytes.size()) {
    return "sizes " + std::to_string(expected.bytes.size()) + " and " +
           std::to_string(actual.bytes.size());
  }
  for (size_t i = 0; i < expected.bytes.size(); ++i) {
    if (expected.bytes[i] != actual.bytes[i]) {
      return "byte " + std::to_string(i) + ": expected " + std::to_string(expected.bytes[i]) +
             ", got " + std::to_string(actual.bytes[i]);
    }
  }
  return "";
}

}  // namespace element_test
