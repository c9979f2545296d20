// An external texture (GL_TEXTURE_EXTERNAL_OES) showing the texels of an RGBA8 2D texture
// through an EGLImage, as a SurfaceTexture shows a camera's buffers: external input for the GL
// tests without a camera.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace orvan {
namespace gl_test {

constexpr GLenum kTextureExternal = 0x8D65;  // GL_TEXTURE_EXTERNAL_OES
// glEGLImageTargetTexture2DOES, looked up at run time.
using ImageTargetTexture = void (*)(GLenum target, void* image);

inline bool hasGlExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* extension =
        reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

inline bool hasEglExtension(EGLDisplay display, const char* name) {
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
  // into: the external texture to bind the image to, or 0 for one of its own.
  ExternalView(EGLDisplay display, EGLContext context, GLuint texture2d, GLuint into = 0)
      : texture(into), owned(into == 0), display(display) {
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
    image = createImage(display, context, EGL_GL_TEXTURE_2D_KHR,
                        reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(texture2d)),
                        attributes);
    if (image == EGL_NO_IMAGE_KHR) {
      reason = "eglCreateImageKHR failed: 0x" + std::to_string(eglGetError());
      return;
    }
    if (owned) glGenTextures(1, &texture);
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
    if (owned && texture != 0) glDeleteTextures(1, &texture);
    if (image != EGL_NO_IMAGE_KHR) destroyImage(display, image);
  }
  ExternalView(const ExternalView&) = delete;
  ExternalView& operator=(const ExternalView&) = delete;

  bool ready = false;
  std::string reason;
  GLuint texture;

 private:
  bool owned;
  EGLDisplay display;
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
  PFNEGLDESTROYIMAGEKHRPROC destroyImage = nullptr;
};

}  // namespace gl_test
}  // namespace orvan
