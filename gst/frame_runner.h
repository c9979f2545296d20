// One stream's frames through one front end, the way the element gets them from GStreamer:
// planes with their own strides (from GstVideoMeta), in place or into another buffer.
//   NV21, NV12  luma and one pair plane straight to LumivexWrapper; NV12's U,V pairs go as
//               they are, since the engine gives both bytes of a pair the same gain
//   I420        luma straight, U and V gathered into pairs this object holds, and back
//   RGBA, RGBx  straight to LumivexAppApi (every processed pixel's fourth byte becomes 255)
// Whole frame (the tool's rule): a frame whose sides are not multiples of 8 is extended into
// buffers of this object, enhanced there and cropped back; otherwise only the library's region
// is enhanced and the border keeps the input's bytes. Knows nothing of GStreamer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumivex.h"

namespace lumivex_gst {

enum class Layout { Nv21, Nv12, I420, Rgba };

struct Plane {
  uint8_t* data;
  size_t stride;  // bytes between row starts, at least the row's bytes
};

// A frame's planes in GStreamer's order: Y then UV (NV12), VU (NV21) or U then V (I420); RGBA
// uses plane[0] alone.
struct FramePlanes {
  Plane plane[3];
};

// The frame geometry of one layout and size: the planes, their rows and row bytes.
struct FrameShape {
  Layout layout;
  uint32_t width;
  uint32_t height;

  uint32_t planeCount() const {
    return layout == Layout::Rgba ? 1 : layout == Layout::I420 ? 3 : 2;
  }
  uint32_t rows(uint32_t plane) const { return plane == 0 ? height : (height + 1) / 2; }
  size_t rowBytes(uint32_t plane) const;
};

class FrameRunner {
 public:
  // Builds the front end (init) for this size; `wholeFrame` as above; `threads` as the front
  // ends' setThreadCount (0: the library's choice).
  FrameRunner(FrameShape shape, bool wholeFrame, uint32_t threads);
  FrameRunner(const FrameRunner&) = delete;
  FrameRunner& operator=(const FrameRunner&) = delete;

  // Frames below the library's smallest side (72) have no engine and pass through.
  static bool enhances(uint32_t width, uint32_t height);
  const FrameShape& shape() const { return frameShape; }
  bool wholeFrame() const { return wholeFrameSetting; }

  // Enhances `in` into `out`; inPlace means they are the same planes.
  void run(const FramePlanes& in, const FramePlanes& out, bool inPlace);
  // The front end's strength (0 the input, 1 the enhanced frame), from the next frame on.
  void setStrength(float value);
  // The next frame starts the smoothed brightness afresh, as a new object's first frame
  // (restartTemporal: the engine and the settings stay).
  void restart();
  // The most threads one frame may use (at most 256), from the next frame on.
  void setThreadCount(uint32_t threads);
  uint32_t threadCount() const { return threads; }

 private:
  void runDirect(const FramePlanes& in, const FramePlanes& out, bool inPlace);
  void runExtended(const FramePlanes& in, const FramePlanes& out);
  void copyBorder(const FramePlanes& in, const FramePlanes& out) const;

  FrameShape frameShape;
  bool wholeFrameSetting;  // as constructed
  bool extendToWhole;      // the frame is extended to multiples of 8 (sides not multiples of 8)
  uint32_t engineWidth;    // the front end's frame size
  uint32_t engineHeight;
  uint32_t threads;
  float strength = 1.0f;
  orvan::LumivexWrapper yuv;
  orvan::LumivexAppApi rgba;
  std::vector<uint8_t> extended;  // the frame extended to engineWidth x engineHeight
  std::vector<uint8_t> pairs;     // I420's V,U pairs, width/2 x height/2
};

}  // namespace lumivex_gst
