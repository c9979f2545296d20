// The C++ side of the Python sequence tests: runs the frames of a raw clip through one front
// end object, as a C++ host does, and writes each output frame to a file. Every output starts
// as a copy of its input frame, so bytes outside the region are the input's. STRENGTH (default
// 1) is set before the first frame; RESTART (default none) is the frame before which the
// smoothed brightness is restarted.
//   python_reference_clip nv21|rgba WIDTH HEIGHT FRAMES IN OUT [STRENGTH [RESTART]]
// An NV21 frame is H rows of W luma bytes, then H/2 rows of W/2 V,U pairs; an RGBA frame is H
// rows of 4 * W bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lumivex.h"

int main(int argc, char** argv) {
  if (argc < 7 || argc > 9) {
    std::fprintf(stderr, "usage: %s nv21|rgba WIDTH HEIGHT FRAMES IN OUT [STRENGTH [RESTART]]\n",
                 argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const uint32_t width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const uint32_t height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const int frames = std::atoi(argv[4]);
  const float strength = argc > 7 ? std::strtof(argv[7], nullptr) : 1.0f;
  const int restart = argc > 8 ? std::atoi(argv[8]) : -1;
  const size_t lumaBytes = size_t{width} * height;
  const size_t chromaBytes = size_t{width / 2} * 2 * (height / 2);
  const size_t frameBytes = kind == "nv21" ? lumaBytes + chromaBytes : 4 * lumaBytes;
  std::ifstream in(argv[5], std::ios::binary);
  std::ofstream out(argv[6], std::ios::binary);
  std::vector<uint8_t> input(frameBytes), output(frameBytes);
  orvan::LumivexWrapper wrapper(width, height);
  orvan::LumivexAppApi api(width, height);
  wrapper.init();
  api.init();
  wrapper.setStrength(strength);
  api.setStrength(strength);
  for (int i = 0; i < frames; ++i) {
    if (!in.read(reinterpret_cast<char*>(input.data()), std::streamsize(frameBytes))) {
      std::fprintf(stderr, "frame %d: input too short\n", i);
      return 1;
    }
    output = input;
    if (i == restart) {
      wrapper.restartTemporal();
      api.restartTemporal();
    }
    uint32_t x, y, regionWidth, regionHeight;
    if (kind == "nv21") {
      wrapper.process(input.data(), input.data() + lumaBytes, 0, 0, output.data(),
                      output.data() + lumaBytes, 0, 0, x, y, regionWidth, regionHeight);
    } else {
      api.process(input.data(), 0, output.data(), 0, x, y, regionWidth, regionHeight);
    }
    out.write(reinterpret_cast<const char*>(output.data()), std::streamsize(frameBytes));
  }
  return out ? 0 : 1;
}
