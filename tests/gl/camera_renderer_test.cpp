// The Android surface processor's renderer with pbuffers for the preview and recording windows
// and an EGLImage of a 2D texture for the camera's buffer: what it presents, frame after frame,
// against the CPU front end's output of the same frame.
#include "camera_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gl/external_view.h"
#include "gl/gl_frames.h"
#include "support/headless_gl.h"

namespace orvan {
namespace {

using gl_test::Bytes;
using gl_test::RgbaFrame;

// What the renderer presents for a frame: the RGBA front end's output with the pixels outside
// the processed region taken from the input (the renderer copies them, the front end leaves
// them), row 0 first.
Bytes presentedFrame(LumivexAppApi& api, const RgbaFrame& frame) {
  Bytes out = frame.pixels;
  uint32_t x, y, w, h;
  api.process(frame.pixels.data(), 0, out.data(), 0, x, y, w, h);
  return out;
}

Bytes rowsReversed(const Bytes& pixels, uint32_t width, uint32_t height) {
  Bytes out(pixels.size());
  const size_t row = size_t{4} * width;
  for (uint32_t r = 0; r < height; ++r)
    std::memcpy(&out[row * r], &pixels[row * (height - 1 - r)], row);
  return out;
}

// The output's pixels, made current to read them.
Bytes readSurface(const CameraRenderer& renderer, EGLSurface surface, uint32_t width,
                  uint32_t height) {
  eglMakeCurrent(renderer.display(), surface, surface, eglGetCurrentContext());
  Bytes out(size_t{4} * width * height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
               GL_UNSIGNED_BYTE, out.data());
  return out;
}

struct StreamCase {
  const char* name;
  uint32_t width, height;
  float strength;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class CameraRendererTest : public ::testing::TestWithParam<StreamCase> {};

// Two outputs of the camera's size, one drawn straight and one through a matrix that turns the
// frame upside down (as a SurfaceTexture's matrix does), three frames of a clip.
TEST_P(CameraRendererTest, PresentsTheFrontEndsFrameThroughEachOutputsMatrix) {
  const StreamCase& c = GetParam();
  CameraRenderer renderer(testing_support::HeadlessContext::surfacelessDisplay(), false);
  if (!renderer.ready()) GTEST_SKIP() << "no renderer here: " << renderer.failure();
  renderer.setStrength(c.strength);
  const GLuint input = renderer.createInput(c.width, c.height);
  GLuint camera = 0;  // the 2D texture behind the camera's buffer
  glGenTextures(1, &camera);
  glBindTexture(GL_TEXTURE_2D, camera);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(c.width),
                 static_cast<GLsizei>(c.height));
  const gl_test::ExternalView view(renderer.display(), eglGetCurrentContext(), camera, input);
  if (!view.ready) GTEST_SKIP() << "no external textures here: " << view.reason;

  const EGLint size[] = {EGL_WIDTH, static_cast<EGLint>(c.width), EGL_HEIGHT,
                         static_cast<EGLint>(c.height), EGL_NONE};
  EGLSurface straight = eglCreatePbufferSurface(renderer.display(), renderer.config(), size);
  EGLSurface turned = eglCreatePbufferSurface(renderer.display(), renderer.config(), size);
  ASSERT_NE(straight, EGL_NO_SURFACE);
  ASSERT_NE(turned, EGL_NO_SURFACE);
  const uint32_t straightId = renderer.addOutput(straight);
  const uint32_t turnedId = renderer.addOutput(turned);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float upsideDown[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};  // t -> 1 - t

  const nv21_test::RgbImage photo = nv21_test::readPng(nv21_test::samplePath("coffee.png"));
  ASSERT_GT(photo.width, 0u);
  LumivexAppApi api(c.width, c.height);
  api.init();
  api.setStrength(c.strength);
  for (uint32_t f = 0; f < 3; ++f) {
    const RgbaFrame frame = gl_test::photoFrame(photo, c.width, c.height, 9 * f, f == 1 ? -30 : 10);
    const Bytes expected = presentedFrame(api, frame);
    glBindTexture(GL_TEXTURE_2D, camera);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(c.width),
                    static_cast<GLsizei>(c.height), GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    renderer.enhance(input);
    ASSERT_TRUE(renderer.draw(straightId, identity, 1000 * f));
    ASSERT_TRUE(renderer.draw(turnedId, upsideDown, 1000 * f));
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(gl_test::firstDifference(readSurface(renderer, straight, c.width, c.height), expected,
                                       c.width),
              "")
        << "straight, frame " << f;
    EXPECT_EQ(gl_test::firstDifference(readSurface(renderer, turned, c.width, c.height),
                                       rowsReversed(expected, c.width, c.height), c.width),
              "")
        << "upside down, frame " << f;
  }
  renderer.removeOutput(turnedId);
  EXPECT_FALSE(renderer.draw(turnedId, identity, 0)) << "a removed output is drawn no more";
  renderer.removeOutput(straightId);
  glDeleteTextures(1, &camera);
  renderer.deleteInput(input);
}

INSTANTIATE_TEST_SUITE_P(Streams, CameraRendererTest,
                         ::testing::Values(StreamCase{"Camera", 320, 240, 1.0f},
                                           StreamCase{"OddBorder", 333, 205, 1.0f},
                                           StreamCase{"HalfStrength", 176, 144, 0.5f}),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orvan
