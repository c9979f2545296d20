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

#include "gl/gl_frames.h"
#include "support/headless_gl.h"

namespace orvan {
namespace {

using gl_test::Bytes;
using gl_test::GlFrame;
using testing_support::HeadlessContext;

constexpr GLenum kTextureExternal = 0x8D65;  // GL_TEXTURE_EXTERNAL_OES
// glEGLImageTargetTexture2DOES, looked up at run time.
using ImageTargetTexture = void (*)(GLenum target, void* image);

bool hasGlExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* extension =
        reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

bool hasEglExtension(EGLDisplay display, const char* name) {
  const char* list = eglQueryString(display, EGL_EXTENSIONS);
  if (list == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  }
  return false;
}

// An external texture showing the texels of a 2D texture, through an EGLImage. Empty, with the
// reason, where the context lacks what it takes.
class ExternalView {
 public:
  ExternalView(const HeadlessContext& context, GLuint texture2d) : display(context.eglDisplay()) {
    const char* needed[] = {"GL_OES_EGL_image_external", "GL_OES_EGL_image_external_essl3"};
    for (const char* name : needed) {
      if (!hasGlExtension(name)) {
        reason = std::string("the context lacks ") + name;
        return;
      }
    }
    if (!hasEglExtension(display, "EGL_KHR_gl_texture_2D_image")) {
      reason = "EGL lacks EGL_KHR_gl_texture_2D_image";
      return;
    }
    auto createImage =
        reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    destroyImage =
        reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    auto targetTexture =
        reinterpret_cast<ImageTargetTexture>(eglGetProcAddress("glEGLImageTargetTexture2DOES"));
    if (createImage == nullptr || destroyImage == nullptr || targetTexture == nullptr) {
      reason = "the EGLImage entry points are missing";
      return;
    }
    const EGLint attributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
    image = createImage(display, context.eglContext(), EGL_GL_TEXTURE_2D_KHR,
                        reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(texture2d)),
                        attributes);
    if (image == EGL_NO_IMAGE_KHR) {
      reason = "eglCreateImageKHR failed: 0x" + std::to_string(eglGetError());
      return;
    }
    glGenTextures(1, &texture);
    glBindTexture(kTextureExternal, texture);
    targetTexture(kTextureExternal, image);
    glBindTexture(kTextureExternal, 0);
    if (glGetError() != GL_NO_ERROR) {
      reason = "glEGLImageTargetTexture2DOES failed";
      return;
    }
    ready = true;
  }
  ~ExternalView() {
    if (texture != 0) glDeleteTextures(1, &texture);
    if (image != EGL_NO_IMAGE_KHR) destroyImage(display, image);
  }
  ExternalView(const ExternalView&) = delete;
  ExternalView& operator=(const ExternalView&) = delete;

  bool ready = false;
  std::string reason;
  GLuint texture = 0;

 private:
  EGLDisplay display;
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
  PFNEGLDESTROYIMAGEKHRPROC destroyImage = nullptr;
};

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
  const ExternalView external(context, gl.input);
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
