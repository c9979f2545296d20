// An OpenGL ES 3 context without a window or display, for the GL enhancer's tests and
// benchmark: EGL's surfaceless platform where it has one (Mesa), else the default display, with
// a small pbuffer. Where neither works, ready is false and reason says why.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string>

namespace orvan {
namespace testing_support {

// Current on the thread that made it while it lives.
class HeadlessContext {
 public:
  HeadlessContext() {
    display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
      reason = "no EGL display (surfaceless or default)";
      return;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
      reason = "no EGL config for OpenGL ES 3 with a pbuffer";
      return;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
      reason = "no OpenGL ES 3 context";
      return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (!eglMakeCurrent(display, surface, surface, context)) {
      reason = "the context cannot be made current";
      return;
    }
    ready = true;
  }
  ~HeadlessContext() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  bool ready = false;
  std::string reason;

  EGLDisplay eglDisplay() const { return display; }
  EGLContext eglContext() const { return context; }

  // The display these contexts are made on.
  static EGLDisplay surfacelessDisplay() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (extensions != nullptr && std::strstr(extensions, "EGL_MESA_platform_surfaceless") &&
        getPlatformDisplay != nullptr) {
      EGLDisplay found =
          getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (found != EGL_NO_DISPLAY) return found;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
  }

 private:
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
};

}  // namespace testing_support
}  // namespace orvan
