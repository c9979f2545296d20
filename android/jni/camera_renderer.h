// The GL side of LumivexSurfaceProcessor, used on its one GL thread: an OpenGL ES 3 context of
// its own, the camera's external textures, a LumivexGlEnhancer that draws each camera image
// into a frame texture of the camera's size, and the output surfaces (preview, recording) that
// the frame texture is drawn into, each through its own texture-coordinate matrix. It knows
// neither JNI nor Android windows: the JNI layer makes their EGL surfaces with display() and
// config(), and the tests give it pbuffers.
#pragma once

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "lumivex_gl.h"

namespace orvan {

class CameraRenderer {
 public:
  // Initialises display and makes a context there, current on the calling thread with a 1 x 1
  // pbuffer. windowSurfaces: the config must also draw into windows and feed an encoder
  // (EGL_RECORDABLE_ANDROID). On failure ready() is false and failure() says why.
  CameraRenderer(EGLDisplay display, bool windowSurfaces);
  ~CameraRenderer();  // on the thread that made it: destroys every output and the context
  CameraRenderer(const CameraRenderer&) = delete;
  CameraRenderer& operator=(const CameraRenderer&) = delete;

  bool ready() const { return context != EGL_NO_CONTEXT; }
  const std::string& failure() const { return reason; }
  EGLDisplay display() const { return eglDisplay; }
  EGLConfig config() const { return eglConfig; }

  // A new external texture for a camera stream of width x height (for a SurfaceTexture), and
  // the enhancer and frame texture for that size, which replace those of an earlier stream.
  GLuint createInput(uint32_t width, uint32_t height);
  void deleteInput(GLuint texture);
  // As LumivexGlEnhancer::setStrength, kept across streams.
  void setStrength(float strength);

  // Takes over an EGL surface of display() and config(); returns its id (never 0).
  uint32_t addOutput(EGLSurface surface);
  // Destroys the output's surface; an unknown id is ignored.
  void removeOutput(uint32_t id);

  // The input's current image (SurfaceTexture.updateTexImage done) enhanced into the frame
  // texture, the pixels outside the processed region copied as they are.
  void enhance(GLuint input);
  // The frame texture drawn over the whole output, its texture coordinates (0..1 across the
  // output, origin at the bottom left) transformed by matrix (4 x 4, column-major, as
  // SurfaceTexture.getTransformMatrix gives it), stamped with timestampNanos where EGL has
  // EGL_ANDROID_presentation_time, and presented. False when EGL refused the surface.
  bool draw(uint32_t id, const float matrix[16], int64_t timestampNanos);

 private:
  void makeFrameTexture(uint32_t width, uint32_t height);
  void deleteFrameTexture();

  EGLDisplay eglDisplay;
  EGLConfig eglConfig = nullptr;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface idleSurface = EGL_NO_SURFACE;  // current while no output is drawn
  std::string reason;
  using PresentationTime = EGLBoolean (*)(EGLDisplay, EGLSurface, int64_t);
  PresentationTime presentationTime = nullptr;

  std::unique_ptr<LumivexGlEnhancer> enhancer;
  float strength = 1.0f;
  GLuint frameTexture = 0, frameFramebuffer = 0;
  uint32_t frameWidth = 0, frameHeight = 0;
  GLuint borderProgram = 0, drawProgram = 0, vertexArray = 0;
  GLint borderSize = -1, drawTransform = -1;
  std::map<uint32_t, EGLSurface> outputs;
  uint32_t lastId = 0;
};

}  // namespace orvan
