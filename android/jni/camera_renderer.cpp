/*
 * Enhances each camera image into one frame texture on the GPU and draws that texture into any
 * number of output surfaces. The constructor sets up EGL and the two shader programs and keeps a
 * context only if all of that succeeds. After that, createInput sizes the enhancer and frame
 * texture for a stream, enhance fills the texture, and draw reads it, so one enhance serves
 * several draws. Everything relies on this context being current: draw leaves its output's surface
 * current, and the idle pbuffer takes over when that output is removed.
 */
#include "camera_renderer.h"

#include <cstring>
#include <vector>

#include "gl/gl_setup.h"

namespace orvan {

namespace {

constexpr GLenum kTextureExternal = 0x8D65;  // GL_TEXTURE_EXTERNAL_OES
constexpr EGLint kRecordable = 0x3142;       // EGL_RECORDABLE_ANDROID

// The border copy and the output draw: a quad over the viewport from the vertex index alone.
// The output draw's texture coordinates go through the stream's matrix.
constexpr char kQuadVertex[] = R"(#version 300 es
uniform mat4 transform;
out vec2 coordinate;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  coordinate = (transform * vec4(corner, 0.0, 1.0)).xy;
  gl_Position = vec4(2.0 * corner - 1.0, 0.0, 1.0);
}
)";

// The camera's texel under each fragment, as it is: the frame's pixels outside the processed
// region, which the enhancer does not draw.
constexpr char kBorderFragment[] = R"(#version 300 es
#extension GL_OES_EGL_image_external_essl3 : require
precision highp float;
uniform samplerExternalOES camera;
uniform vec2 frameSize;
out vec4 colour;
void main() { colour = texture(camera, gl_FragCoord.xy / frameSize); }
)";

constexpr char kDrawFragment[] = R"(#version 300 es
precision highp float;
uniform sampler2D frame;
in vec2 coordinate;
out vec4 colour;
void main() { colour = texture(frame, coordinate); }
)";

// 0 when it does not compile or link (a context without external textures, for the border).
GLuint linkProgram(const char* fragment) { return gl::linkProgram(kQuadVertex, fragment); }

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Each failure sets reason and returns with context still EGL_NO_CONTEXT, which is what ready()
// tests. The new context stays in a local until it has been made current.
CameraRenderer::CameraRenderer(EGLDisplay display, bool windowSurfaces) : eglDisplay(display) {
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    eglDisplay = EGL_NO_DISPLAY;
    reason = "no EGL display";
    return;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  // The pbuffer bit is needed even with windows, because the idle surface is created from this
  // same config.
  const EGLint surfaceTypes = EGL_PBUFFER_BIT | (windowSurfaces ? EGL_WINDOW_BIT : 0);
  std::vector<EGLint> attributes = {EGL_RED_SIZE,        8,
                                    EGL_GREEN_SIZE,      8,
                                    EGL_BLUE_SIZE,       8,
                                    EGL_ALPHA_SIZE,      8,
                                    EGL_SURFACE_TYPE,    surfaceTypes,
                                    EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT};
  if (windowSurfaces) attributes.insert(attributes.end(), {kRecordable, EGL_TRUE});
  // EGL reads the list up to EGL_NONE, so the terminator goes in after the optional recordable
  // pair.
  attributes.push_back(EGL_NONE);
  EGLint count = 0;
  // eglChooseConfig also succeeds when nothing matches, hence the check of count.
  if (!eglChooseConfig(display, attributes.data(), &eglConfig, 1, &count) || count < 1) {
    reason = "no EGL config for OpenGL ES 3 with 8-bit RGBA";
    return;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  EGLContext made = eglCreateContext(display, eglConfig, EGL_NO_CONTEXT, contextAttributes);
  if (made == EGL_NO_CONTEXT) {
    reason = "no OpenGL ES 3 context";
    return;
  }
  const EGLint idleAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  idleSurface = eglCreatePbufferSurface(display, eglConfig, idleAttributes);
  if (idleSurface == EGL_NO_SURFACE || !eglMakeCurrent(display, idleSurface, idleSurface, made)) {
    eglDestroyContext(display, made);
    reason = "the context cannot be made current";
    return;
  }
  context = made;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // The extension string is checked first because eglGetProcAddress may return a non-null pointer
  // for a function the display does not support.
  if (extensions != nullptr && std::strstr(extensions, "EGL_ANDROID_presentation_time")) {
    presentationTime =
        reinterpret_cast<PresentationTime>(eglGetProcAddress("eglPresentationTimeANDROID"));
  }
  borderProgram = linkProgram(kBorderFragment);
  drawProgram = linkProgram(kDrawFragment);
  if (drawProgram == 0 || borderProgram == 0) {
    reason = "the context lacks external textures (GL_OES_EGL_image_external_essl3)";
    // The context is released from the thread before it is destroyed, since EGL defers destroying
    // one that is current. A program that did link goes with it.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    context = EGL_NO_CONTEXT;
    return;
  }
  glUseProgram(borderProgram);
  // Sampler uniforms keep their value in the program, so unit 0 is set once here; enhance and draw
  // bind their textures to GL_TEXTURE0 to match.
  glUniform1i(glGetUniformLocation(borderProgram, "camera"), 0);
  glUniformMatrix4fv(glGetUniformLocation(borderProgram, "transform"), 1, GL_FALSE, kIdentity);
  borderSize = glGetUniformLocation(borderProgram, "frameSize");
  glUseProgram(drawProgram);
  glUniform1i(glGetUniformLocation(drawProgram, "frame"), 0);
  drawTransform = glGetUniformLocation(drawProgram, "transform");
  glUseProgram(0);
  // Stays empty: the quad comes from gl_VertexID, and binding this object keeps vertex arrays
  // enabled elsewhere out of the draws.
  glGenVertexArrays(1, &vertexArray);
}

CameraRenderer::~CameraRenderer() {
  // A constructor that failed late can leave the idle surface behind without a context.
  if (context == EGL_NO_CONTEXT) {
    if (idleSurface != EGL_NO_SURFACE) eglDestroySurface(eglDisplay, idleSurface);
    return;
  }
  eglMakeCurrent(eglDisplay, idleSurface, idleSurface, context);
  // Released by hand while the context is current; the unique_ptr itself is destroyed after this
  // body, when the context is gone.
  if (enhancer) enhancer->release();
  deleteFrameTexture();
  glDeleteProgram(borderProgram);
  glDeleteProgram(drawProgram);
  glDeleteVertexArrays(1, &vertexArray);
  for (const auto& output : outputs) eglDestroySurface(eglDisplay, output.second);
  eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(eglDisplay, idleSurface);
  eglDestroyContext(eglDisplay, context);
}

GLuint CameraRenderer::createInput(uint32_t width, uint32_t height) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(kTextureExternal, texture);
  gl::setFilterAndClamp(kTextureExternal, GL_NEAREST);
  glBindTexture(kTextureExternal, 0);
  // A second 1920 x 1080 stream reuses the enhancer and frame texture; a change to 1280 x 720
  // rebuilds both, and the new enhancer is given the stored strength again.
  if (!enhancer || width != frameWidth || height != frameHeight) {
    if (enhancer) enhancer->release();
    enhancer = std::make_unique<LumivexGlEnhancer>(width, height);
    enhancer->init();
    enhancer->setStrength(strength);
    makeFrameTexture(width, height);
  } else {
    enhancer->restartTemporal();  // a new stream: no brightness carried from the last one
  }
  return texture;
}

// The enhancer and frame texture stay, ready for a next stream of the same size.
void CameraRenderer::deleteInput(GLuint texture) { glDeleteTextures(1, &texture); }

void CameraRenderer::setStrength(float newStrength) {
  strength = newStrength;
  if (enhancer) enhancer->setStrength(newStrength);
}

uint32_t CameraRenderer::addOutput(EGLSurface surface) {
  // Incremented before use, so the first id is 1 and 0 can mean failure in nativeAddOutput.
  outputs[++lastId] = surface;
  return lastId;
}

void CameraRenderer::removeOutput(uint32_t id) {
  const auto found = outputs.find(id);
  if (found == outputs.end()) return;
  // draw leaves its surface current, and EGL would put off destroying a current surface, so the
  // idle one replaces it first.
  if (eglGetCurrentSurface(EGL_DRAW) == found->second) {
    eglMakeCurrent(eglDisplay, idleSurface, idleSurface, context);
  }
  eglDestroySurface(eglDisplay, found->second);
  outputs.erase(found);
}

void CameraRenderer::makeFrameTexture(uint32_t width, uint32_t height) {
  // glTexStorage2D storage cannot be resized, so a new size needs a new texture.
  deleteFrameTexture();
  frameWidth = width;
  frameHeight = height;
  glGenTextures(1, &frameTexture);
  glBindTexture(GL_TEXTURE_2D, frameTexture);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height));
  // Linear, so that an output of another size than the camera's is scaled smoothly; at equal
  // sizes every fragment samples a texel's centre and gets that texel.
  gl::setFilterAndClamp(GL_TEXTURE_2D, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &frameFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, frameFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameTexture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void CameraRenderer::deleteFrameTexture() {
  if (frameFramebuffer != 0) glDeleteFramebuffers(1, &frameFramebuffer);
  if (frameTexture != 0) glDeleteTextures(1, &frameTexture);
  // Zeroing makes a repeated call harmless and lets draw see that there is no frame.
  frameFramebuffer = frameTexture = 0;
}

void CameraRenderer::enhance(GLuint input) {
  if (!enhancer) return;
  uint32_t x, y, width, height;
  enhancer->process(input, kTextureExternal, frameFramebuffer, x, y, width, height);
  if (width == frameWidth && height == frameHeight) return;
  // The strips right of and above the processed region, straight from the camera.
  glBindFramebuffer(GL_FRAMEBUFFER, frameFramebuffer);
  glViewport(0, 0, static_cast<GLsizei>(frameWidth), static_cast<GLsizei>(frameHeight));
  glUseProgram(borderProgram);
  glUniform2f(borderSize, static_cast<float>(frameWidth), static_cast<float>(frameHeight));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(kTextureExternal, input);
  glBindVertexArray(vertexArray);
  glEnable(GL_SCISSOR_TEST);
  // For a 1920 x 1080 frame with a 1904 x 1072 region, the strips are 16 x 1080 at (1904, 0) and
  // 1904 x 8 at (0, 1072). The corner belongs to the first alone. Both take the region to start at
  // (0, 0).
  const GLint strips[2][4] = {{static_cast<GLint>(width), 0, static_cast<GLint>(frameWidth - width),
                               static_cast<GLint>(frameHeight)},
                              {0, static_cast<GLint>(height), static_cast<GLint>(width),
                               static_cast<GLint>(frameHeight - height)}};
  for (const GLint* strip : strips) {
    if (strip[2] == 0 || strip[3] == 0) continue;
    glScissor(strip[0], strip[1], strip[2], strip[3]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  // Scissoring is context state and would clip later draws, including those to the outputs.
  glDisable(GL_SCISSOR_TEST);
  glBindTexture(kTextureExternal, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool CameraRenderer::draw(uint32_t id, const float matrix[16], int64_t timestampNanos) {
  const auto found = outputs.find(id);
  if (found == outputs.end() || frameTexture == 0) return false;
  EGLSurface surface = found->second;
  if (!eglMakeCurrent(eglDisplay, surface, surface, context)) return false;
  EGLint width = 0, height = 0;
  // Queried for each draw, as a window's surface can change size.
  eglQuerySurface(eglDisplay, surface, EGL_WIDTH, &width);
  eglQuerySurface(eglDisplay, surface, EGL_HEIGHT, &height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glUseProgram(drawProgram);
  glUniformMatrix4fv(drawTransform, 1, GL_FALSE, matrix);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, frameTexture);
  glBindVertexArray(vertexArray);
  // Vertices 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), a strip of two triangles
  // covering the viewport.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The time applies to the next swap, so it must be set before eglSwapBuffers.
  if (presentationTime != nullptr) presentationTime(eglDisplay, surface, timestampNanos);
  return eglSwapBuffers(eglDisplay, surface) == EGL_TRUE;
}

}  // namespace orvan
