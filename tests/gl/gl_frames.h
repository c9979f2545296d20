// The GL tests' frames: RGBA frames cut from the sample photos, the CPU front end's output of
// them over a canary, and an input texture with an output framebuffer to run the enhancer on.
#pragma once

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "api/nv21_frames.h"
#include "lumivex.h"
#include "lumivex_gl.h"

namespace orvan {
namespace gl_test {

using Bytes = std::vector<uint8_t>;

struct RgbaFrame {
  uint32_t width = 0, height = 0;
  Bytes pixels;  // packed rows
};

// A photo's top-left width x height (tiled when the photo is smaller), shifted by `shift`
// pixels and brightened by `lift` levels so that frames of a clip differ; alpha varies.
inline RgbaFrame photoFrame(const nv21_test::RgbImage& photo, uint32_t width, uint32_t height,
                            uint32_t shift = 0, int lift = 0) {
  RgbaFrame frame{width, height, Bytes(size_t{4} * width * height)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = (x + shift) % photo.width, sy = (y + shift / 2) % photo.height;
      const uint8_t* in = &photo.rgb[3 * (size_t{sy} * photo.width + sx)];
      uint8_t* out = &frame.pixels[4 * (size_t{y} * width + x)];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::clamp(in[c] + lift, 0, 255));
      out[3] = static_cast<uint8_t>(x * 7 + y * 3);
    }
  }
  return frame;
}

inline constexpr uint8_t kCanary[4] = {7, 11, 13, 17};

// The CPU front end's output over a canary-filled frame.
inline Bytes cpuOutput(LumivexAppApi& api, const RgbaFrame& frame) {
  Bytes out(frame.pixels.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = kCanary[i % 4];
  uint32_t x, y, w, h;
  api.process(frame.pixels.data(), 0, out.data(), 0, x, y, w, h);
  return out;
}

// An RGBA8 texture and a framebuffer of one size: the input and the output of a frame.
class GlFrame {
 public:
  GlFrame(uint32_t width, uint32_t height) : width(width), height(height) {
    glGenTextures(1, &input);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height));
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height));
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~GlFrame() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &target);
  }
  GlFrame(const GlFrame&) = delete;
  GlFrame& operator=(const GlFrame&) = delete;

  void upload(const RgbaFrame& frame) const {
    glBindTexture(GL_TEXTURE_2D, input);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void clearOutput() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(kCanary[0] / 255.0f, kCanary[1] / 255.0f, kCanary[2] / 255.0f,
                 kCanary[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  Bytes readOutput() const {
    Bytes out(size_t{4} * width * height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return out;
  }
  // One frame through the enhancer: upload, clear, process, read back.
  Bytes enhance(LumivexGlEnhancer& enhancer, const RgbaFrame& frame) const {
    upload(frame);
    clearOutput();
    uint32_t x = 1, y = 1, w = 0, h = 0;
    enhancer.process(input, GL_TEXTURE_2D, framebuffer, x, y, w, h);
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(w, width & ~7u);
    EXPECT_EQ(h, height & ~7u);
    return readOutput();
  }

  uint32_t width, height;
  GLuint input = 0, target = 0, framebuffer = 0;
};

// The first differing byte, as "pixel (x, y) channel c: gpu vs cpu", or empty.
inline std::string firstDifference(const Bytes& gpu, const Bytes& cpu, uint32_t width) {
  for (size_t i = 0; i < gpu.size(); ++i) {
    if (gpu[i] != cpu[i]) {
      const size_t pixel = i / 4;
      return "pixel (" + std::to_string(pixel % width) + ", " + std::to_string(pixel / width) +
             ") channel " + std::to_string(i % 4) + ": " + std::to_string(gpu[i]) + " vs " +
             std::to_string(cpu[i]);
    }
  }
  return "";
}

}  // namespace gl_test
}  // namespace orvan
