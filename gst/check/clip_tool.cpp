// The pipeline test's helper:
//   clip_tool write OUT WIDTH HEIGHT FRAMES   a YUV4MPEG2 clip of hazy frames (4:2:0, packed
//                                             planes, odd sizes too)
//   clip_tool compare A B WIDTH HEIGHT        two files of raw I420 frames, each in GStreamer's
//                                             default layout or packed: equal in every visible
//                                             byte, row padding aside
#include <gst/video/video.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "element_frames.h"

namespace {

int writeClip(const char* path, uint32_t width, uint32_t height, int frames) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::fprintf(out, "YUV4MPEG2 W%u H%u F25:1 Ip A1:1 C420jpeg\n", width, height);
  for (int i = 0; i < frames; ++i) {
    // Brightness rising and falling, so the smoothing carries something from frame to frame.
    const element_test::Frame frame =
        element_test::hazyFrame(width, height, false, uint32_t(i), (i % 6) * 15 - 30);
    std::fputs("FRAME\n", out);
    for (const element_test::Bytes& plane :
         element_test::planesOf(frame, element_test::Format::I420)) {
      std::fwrite(plane.data(), 1, plane.size(), out);
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

element_test::Bytes readAll(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return element_test::Bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
}

// Where a file's frames keep plane p's row y: GStreamer's default I420 layout (y4mdec's own
// buffers), or packed planes (y4mdec's buffers with a GstVideoMeta, which the element keeps).
struct RawLayout {
  size_t frameSize;
  size_t offsets[3];
  size_t strides[3];
};

RawLayout packedLayout(uint32_t width, uint32_t height) {
  const size_t luma = size_t{width} * height, chroma = size_t{(width + 1) / 2} * ((height + 1) / 2);
  return {luma + 2 * chroma, {0, luma, luma + chroma}, {width, (width + 1) / 2, (width + 1) / 2}};
}

RawLayout defaultLayout(uint32_t width, uint32_t height) {
  GstVideoInfo info;
  gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, width, height);
  RawLayout layout{GST_VIDEO_INFO_SIZE(&info), {}, {}};
  for (uint32_t p = 0; p < 3; ++p) {
    layout.offsets[p] = GST_VIDEO_INFO_PLANE_OFFSET(&info, p);
    layout.strides[p] = size_t(GST_VIDEO_INFO_PLANE_STRIDE(&info, p));
  }
  return layout;
}

bool layoutOf(size_t fileSize, uint32_t width, uint32_t height, RawLayout& layout) {
  for (const RawLayout& candidate : {defaultLayout(width, height), packedLayout(width, height)}) {
    if (fileSize != 0 && fileSize % candidate.frameSize == 0) {
      layout = candidate;
      return true;
    }
  }
  return false;
}

int compareFrames(const char* pathA, const char* pathB, uint32_t width, uint32_t height) {
  const element_test::Bytes a = readAll(pathA), b = readAll(pathB);
  RawLayout layoutA, layoutB;
  if (!layoutOf(a.size(), width, height, layoutA) || !layoutOf(b.size(), width, height, layoutB) ||
      a.size() / layoutA.frameSize != b.size() / layoutB.frameSize) {
    std::printf("%s (%zu bytes) and %s (%zu bytes) do not hold the same number of %ux%u frames\n",
                pathA, a.size(), pathB, b.size(), width, height);
    return 1;
  }
  for (size_t frame = 0; frame < a.size() / layoutA.frameSize; ++frame) {
    for (uint32_t p = 0; p < 3; ++p) {
      const uint32_t rows = p == 0 ? height : (height + 1) / 2;
      const uint32_t bytes = p == 0 ? width : (width + 1) / 2;
      for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* rowA =
            &a[frame * layoutA.frameSize + layoutA.offsets[p] + layoutA.strides[p] * y];
        const uint8_t* rowB =
            &b[frame * layoutB.frameSize + layoutB.offsets[p] + layoutB.strides[p] * y];
        for (uint32_t x = 0; x < bytes; ++x) {
          if (rowA[x] != rowB[x]) {
            std::printf("frame %zu, plane %u, row %u, byte %u: %d and %d\n", frame, p, y, x,
                        rowA[x], rowB[x]);
            return 1;
          }
        }
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 6) {
    return writeClip(argv[2], uint32_t(std::atoi(argv[3])), uint32_t(std::atoi(argv[4])),
                     std::atoi(argv[5]));
  }
  if (command == "compare" && argc == 6) {
    return compareFrames(argv[2], argv[3], uint32_t(std::atoi(argv[4])),
                         uint32_t(std::atoi(argv[5])));
  }
  std::fprintf(stderr,
               "usage: clip_tool write OUT WIDTH HEIGHT FRAMES | compare A B WIDTH HEIGHT\n");
  return 2;
}
