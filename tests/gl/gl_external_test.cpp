// GL_TEXTURE_EXTERNAL_OES input without a camera: an RGBA8 2D texture wrapped in an EGLImage
// and bound as an external texture, as a SurfaceTexture's buffer is, so the enhancer's external
// shaders run on known texels. Their output must equal the 2D input's and the CPU front end's.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "gl/external_view.h"
#include "gl/gl_frames.h"
#include "support/headless_gl.h"

namespace orvan {
namespace {

using gl_test::Bytes;
using gl_test::GlFrame;
using testing_support::HeadlessContext;

using gl_test::ExternalView;
using gl_test::kTextureExternal;

struct ExternalCase {
  const char* name;
  uint32_t width, height;
  uint32_t frames;
  float strength;
};

void PrintTo(const ExternalCase& c, std::ostream* out) { *out << c.name; }

class GlExternalInputTest : public ::testing::TestWithParam<ExternalCase> {};

// Frame after frame, the external view of the input texture gives the bytes of the 2D texture
// itself (a second enhancer, so each keeps its own smoothed level) and of the CPU front end:
// the external shaders read each texel where the 2D ones fetch it, with the same arithmetic.
TEST_P(GlExternalInputTest, OutputEqualsThe2dInputAndTheRgbaFrontEnd) {
  HeadlessContext context;
  if (!context.ready) GTEST_SKIP() << "no headless OpenGL ES 3 here: " << context.reason;
  const ExternalCase& c = GetParam();
  const GlFrame gl(c.width, c.height);
  const ExternalView external(context.eglDisplay(), context.eglContext(), gl.input);
  if (!external.ready) GTEST_SKIP() << "no external textures here: " << external.reason;
  const nv21_test::RgbImage photo = nv21_test::readPng(nv21_test::samplePath("coffee_hazy.png"));
  ASSERT_GT(photo.width, 0u);
  LumivexAppApi api(c.width, c.height);
  api.init();
  api.setStrength(c.strength);
  LumivexGlEnhancer fromExternal(c.width, c.height), from2d(c.width, c.height);
  for (LumivexGlEnhancer* enhancer : {&fromExternal, &from2d}) {
    enhancer->init();
    enhancer->setStrength(c.strength);
  }
  for (uint32_t f = 0; f < c.frames; ++f) {
    const gl_test::RgbaFrame frame =
        gl_test::photoFrame(photo, c.width, c.height, 7 * f, f % 2 == 0 ? 0 : -25);
    const Bytes cpu = gl_test::cpuOutput(api, frame);
    gl.upload(frame);
    gl.clearOutput();
    uint32_t x, y, w, h;
    fromExternal.process(external.texture, kTextureExternal, gl.framebuffer, x, y, w, h);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const Bytes viaExternal = gl.readOutput();
    const Bytes via2d = gl.enhance(from2d, frame);
    ASSERT_EQ(gl_test::firstDifference(viaExternal, via2d, c.width), "") << "frame " << f;
    ASSERT_EQ(gl_test::firstDifference(viaExternal, cpu, c.width), "") << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, GlExternalInputTest,
                         ::testing::Values(ExternalCase{"Clip", 320, 240, 4, 1.0f},
                                           ExternalCase{"OddBorder", 333, 205, 2, 1.0f},
                                           ExternalCase{"HalfStrength", 256, 144, 2, 0.5f},
                                           ExternalCase{"PassThrough", 64, 80, 1, 1.0f},
                                           ExternalCase{"FullHd", 1920, 1080, 2, 1.0f}),
                         [](const ::testing::TestParamInfo<ExternalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orvan
