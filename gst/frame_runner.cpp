/*
 * Runs one stream's video frames through the engine object that fits their layout: rgba for Rgba,
 * yuv for the others. The constructor settles which path run takes. Either the caller's planes go
 * straight to the engine and, out of place, the border it leaves is copied, or the frame is padded
 * in a buffer held here, enhanced there and cropped back. Frames under 72 on a side leave both
 * engines uninitialised, so a caller must check enhances before run. The scratch buffers are
 * reused from frame to frame, so one object handles one frame at a time.
 */
#include "frame_runner.h"

#include <algorithm>
#include <cstring>

#include "whole_frame.h"

namespace lumivex_gst {
namespace {

constexpr uint32_t kSmallestSide = 72;  // the library builds no engine below it

// Rows of `bytes` bytes from one plane to another.
void copyRows(const Plane& from, const Plane& to, uint32_t rows, size_t bytes) {
  // Rows are copied one by one because the two strides may differ; padding after a row is neither
  // read nor written.
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(to.data + y * to.stride, from.data + y * from.stride, bytes);
  }
}

// Pairs V,U of the planar u and v rows: pairs[2p] = v[p], pairs[2p + 1] = u[p].
void interleaveRow(const uint8_t* u, const uint8_t* v, uint32_t count, uint8_t* pairs) {
  for (uint32_t p = 0; p < count; ++p) {
    pairs[2 * p] = v[p];
    pairs[2 * p + 1] = u[p];
  }
}

// Undoes interleaveRow, so V is again the first byte of each pair.
void splitRow(const uint8_t* pairs, uint32_t count, uint8_t* u, uint8_t* v) {
  for (uint32_t p = 0; p < count; ++p) {
    v[p] = pairs[2 * p];
    u[p] = pairs[2 * p + 1];
  }
}

}  // namespace

size_t FrameShape::rowBytes(uint32_t plane) const {
  // Odd widths round up, as the last column still has its chroma: width 101 gives 51 samples, so
  // an I420 chroma row is 51 bytes and a pair row 102, one more than the luma row.
  const size_t chromaSamples = (width + 1) / 2;
  switch (layout) {
    case Layout::Rgba:
      return size_t{4} * width;
    case Layout::I420:
      return plane == 0 ? width : chromaSamples;
    default:
      return plane == 0 ? width : 2 * chromaSamples;
  }
}

bool FrameRunner::enhances(uint32_t width, uint32_t height) {
  return width >= kSmallestSide && height >= kSmallestSide;
}

// Member order in the class matters here: extendToWhole must be set before the engine sizes, and
// those before yuv and rgba. With wholeFrame, a 1366x768 frame gets a 1368x768 engine, while
// 1920x1080 already has multiples of 8 on both sides and is not extended.
FrameRunner::FrameRunner(FrameShape shape, bool wholeFrame, uint32_t threads)
    : frameShape(shape),
      wholeFrameSetting(wholeFrame),
      extendToWhole(wholeFrame && (shape.width % 8 != 0 || shape.height % 8 != 0)),
      engineWidth(extendToWhole ? lumivex_frame::roundUpTo8(shape.width) : shape.width),
      engineHeight(extendToWhole ? lumivex_frame::roundUpTo8(shape.height) : shape.height),
      threads(threads),
      yuv(engineWidth, engineHeight),
      rgba(engineWidth, engineHeight) {
  if (!enhances(shape.width, shape.height)) return;
  if (shape.layout == Layout::Rgba) {
    rgba.init();
    rgba.setThreadCount(threads);
  } else {
    yuv.init();
    yuv.setThreadCount(threads);
  }
  const size_t engineBytes = size_t{engineWidth} * engineHeight;
  if (extendToWhole) {
    // RGBA takes 4 bytes a pixel; the others take a luma plane followed by pairs of half that
    // size, so 1368x768 needs 1050624 + 525312 bytes.
    extended.resize(shape.layout == Layout::Rgba ? 4 * engineBytes : engineBytes + engineBytes / 2);
  } else if (shape.layout == Layout::I420) {
    // Only the direct I420 path needs this buffer, since runExtended keeps its pairs inside
    // `extended`.
    pairs.resize(std::max<size_t>(1, size_t{shape.width / 2} * 2 * (shape.height / 2)));
  }
}

void FrameRunner::restart() {
  if (!enhances(frameShape.width, frameShape.height)) return;
  if (frameShape.layout == Layout::Rgba) {
    rgba.restartTemporal();
  } else {
    yuv.restartTemporal();
  }
}

void FrameRunner::setThreadCount(uint32_t count) {
  // Stored even for frames too small to enhance, so threadCount reports it and the element does
  // not set it again for each buffer.
  threads = count;
  if (!enhances(frameShape.width, frameShape.height)) return;
  if (frameShape.layout == Layout::Rgba) {
    rgba.setThreadCount(threads);
  } else {
    yuv.setThreadCount(threads);
  }
}

void FrameRunner::run(const FramePlanes& in, const FramePlanes& out, bool inPlace) {
  if (extendToWhole) {
    // inPlace makes no difference here: the input is read completely before any output byte is
    // written, and the whole visible frame is written.
    runExtended(in, out);
  } else {
    runDirect(in, out, inPlace);
  }
}

void FrameRunner::setStrength(float value) {
  // The constructor sends no strength, so a first call with 1 is dropped too and relies on the
  // engine starting at 1.
  if (value == strength) return;
  strength = value;
  if (!enhances(frameShape.width, frameShape.height)) return;
  if (frameShape.layout == Layout::Rgba) {
    rgba.setStrength(strength);
  } else {
    yuv.setStrength(strength);
  }
}

void FrameRunner::runDirect(const FramePlanes& in, const FramePlanes& out, bool inPlace) {
  uint32_t x, y, regionWidth, regionHeight;
  const FramePlanes& i = in;
  const FramePlanes& o = out;
  switch (frameShape.layout) {
    case Layout::Rgba:
      rgba.process(i.plane[0].data, uint32_t(i.plane[0].stride), o.plane[0].data,
                   uint32_t(o.plane[0].stride), x, y, regionWidth, regionHeight);
      break;
    case Layout::Nv21:
    case Layout::Nv12:
      yuv.process(i.plane[0].data, i.plane[1].data, uint32_t(i.plane[0].stride),
                  uint32_t(i.plane[1].stride), o.plane[0].data, o.plane[1].data,
                  uint32_t(o.plane[0].stride), uint32_t(o.plane[1].stride), x, y, regionWidth,
                  regionHeight);
      break;
    case Layout::I420: {
      // Only the region's pairs move: the engine reads and writes no others.
      const size_t pairStride = size_t{frameShape.width / 2} * 2;
      const uint32_t regionPairs = yuv.processedWidth / 2, regionRows = yuv.processedHeight / 2;
      for (uint32_t r = 0; r < regionRows; ++r) {
        interleaveRow(i.plane[1].data + r * i.plane[1].stride,
                      i.plane[2].data + r * i.plane[2].stride, regionPairs,
                      pairs.data() + r * pairStride);
      }
      // Chroma is enhanced in place inside `pairs`, while luma goes from the input to the output.
      yuv.process(i.plane[0].data, pairs.data(), uint32_t(i.plane[0].stride), uint32_t(pairStride),
                  o.plane[0].data, pairs.data(), uint32_t(o.plane[0].stride), uint32_t(pairStride),
                  x, y, regionWidth, regionHeight);
      for (uint32_t r = 0; r < regionRows; ++r) {
        splitRow(pairs.data() + r * pairStride, regionPairs,
                 o.plane[1].data + r * o.plane[1].stride, o.plane[2].data + r * o.plane[2].stride);
      }
      break;
    }
  }
  if (!inPlace) copyBorder(in, out);
}

void FrameRunner::runExtended(const FramePlanes& in, const FramePlanes& out) {
  const uint32_t width = frameShape.width, height = frameShape.height;
  uint32_t x, y, regionWidth, regionHeight;
  if (frameShape.layout == Layout::Rgba) {
    const Plane whole{extended.data(), size_t{4} * engineWidth};
    copyRows(in.plane[0], whole, height, frameShape.rowBytes(0));
    lumivex_frame::extendPlane(whole.data, whole.stride, width, height, engineWidth, engineHeight,
                               4);
    rgba.process(whole.data, uint32_t(whole.stride), whole.data, uint32_t(whole.stride), x, y,
                 regionWidth, regionHeight);
    copyRows(whole, out.plane[0], height, frameShape.rowBytes(0));
    return;
  }
  const Plane luma{extended.data(), engineWidth};
  // The pairs follow the luma at the same stride, since engineWidth / 2 pairs fill engineWidth
  // bytes.
  const Plane chroma{extended.data() + size_t{engineWidth} * engineHeight, engineWidth};
  const uint32_t chromaSamples = (width + 1) / 2, chromaRows = frameShape.rows(1);
  copyRows(in.plane[0], luma, height, width);
  if (frameShape.layout == Layout::I420) {
    for (uint32_t r = 0; r < chromaRows; ++r) {
      interleaveRow(in.plane[1].data + r * in.plane[1].stride,
                    in.plane[2].data + r * in.plane[2].stride, chromaSamples,
                    chroma.data + r * chroma.stride);
    }
  } else {
    copyRows(in.plane[1], chroma, chromaRows, frameShape.rowBytes(1));
  }
  lumivex_frame::extendPlane(luma.data, luma.stride, width, height, engineWidth, engineHeight, 1);
  // Counted in pairs of 2 bytes, so V and U stay together: a width of 101 has 51 pairs, extended
  // to the 52 of a 104 wide engine.
  lumivex_frame::extendPlane(chroma.data, chroma.stride, chromaSamples, chromaRows, engineWidth / 2,
                             engineHeight / 2, 2);
  yuv.process(luma.data, chroma.data, engineWidth, engineWidth, luma.data, chroma.data, engineWidth,
              engineWidth, x, y, regionWidth, regionHeight);
  copyRows(luma, out.plane[0], height, width);
  if (frameShape.layout == Layout::I420) {
    for (uint32_t r = 0; r < chromaRows; ++r) {
      splitRow(chroma.data + r * chroma.stride, chromaSamples,
               out.plane[1].data + r * out.plane[1].stride,
               out.plane[2].data + r * out.plane[2].stride);
    }
  } else {
    copyRows(chroma, out.plane[1], chromaRows, frameShape.rowBytes(1));
  }
}

// Out of place, the bytes outside the library's region are the input's.
void FrameRunner::copyBorder(const FramePlanes& in, const FramePlanes& out) const {
  const uint32_t regionWidth =
      frameShape.layout == Layout::Rgba ? rgba.processedWidth : yuv.processedWidth;
  const uint32_t regionHeight =
      frameShape.layout == Layout::Rgba ? rgba.processedHeight : yuv.processedHeight;
  for (uint32_t p = 0; p < frameShape.planeCount(); ++p) {
    size_t regionBytes = regionWidth;  // luma, and a pair plane (regionWidth/2 pairs)
    if (frameShape.layout == Layout::Rgba) regionBytes = size_t{4} * regionWidth;
    if (frameShape.layout == Layout::I420 && p > 0) regionBytes = regionWidth / 2;
    const uint32_t regionRows = p == 0 ? regionHeight : regionHeight / 2;
    const size_t rowBytes = frameShape.rowBytes(p);
    for (uint32_t y = 0; y < frameShape.rows(p); ++y) {
      // For 100x100 NV12 with a 96x96 region, luma rows 0 to 95 get bytes 96 to 99 and rows 96 to
      // 99 get all 100; the pair plane changes over at row 48.
      const size_t from = y < regionRows ? regionBytes : 0;
      // Nothing lies to the right of the region in this row, as when the width is a multiple of 8.
      if (from >= rowBytes) continue;
      std::memcpy(out.plane[p].data + y * out.plane[p].stride + from,
                  in.plane[p].data + y * in.plane[p].stride + from, rowBytes - from);
    }
  }
}

}  // namespace lumivex_gst
