#include "gl/gl_programs.h"

#include <cstring>
#include <opencv2/core.hpp>
#include <string>

#include "boundary/call_boundary.h"
#include "gl/gl_setup.h"

namespace orvan {
namespace gl {

namespace {

// A full-frame triangle from the vertex index alone: no attributes.
constexpr char kVertexShader[] = R"(#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The frame's texel at integer p as bytes, for either kind of input.
constexpr char kFetch2d[] = R"(
uniform highp sampler2D frame;
ivec4 framePixel(ivec2 p) { return ivec4(texelFetch(frame, p, 0) * 255.0 + 0.5); }
)";
constexpr char kFetchExternal[] = R"(
uniform highp samplerExternalOES frame;
uniform highp vec2 frameSize;
ivec4 framePixel(ivec2 p) { return ivec4(texture(frame, (vec2(p) + 0.5) / frameSize) * 255.0 + 0.5); }
)";

// Luma of samples (16 * (4x + k), 16y) into channel k of texel (x, y); 0 past the last one.
constexpr char kMeasureBody[] = R"(
uniform int samplesAcross;
out vec4 colour;
int lumaAt(ivec2 p) {
  ivec4 c = framePixel(p);
  return (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8;
}
void main() {
  ivec2 t = ivec2(gl_FragCoord.xy);
  vec4 samples = vec4(0.0);
  for (int k = 0; k < 4; ++k) {
    int s = 4 * t.x + k;
    if (s < samplesAcross) samples[k] = float(lumaAt(ivec2(16 * s, 16 * t.y))) / 255.0;
  }
  colour = samples;
}
)";

// One pixel of the RGBA path: its luma (77R + 150G + 29B + 128) >> 8 through its block's tone
// table, base + ((slope * f + 4) >> 3) kept modulo 256; the V, U of its 2 x 2 block's top-left
// pixel, saturated to 255, scaled about 128 by the block's gain in 1/32 and clamped; the pair
// back to RGB in Q6; then the Q7 blend toward that from the input, alpha included. The block's
// table index t and gain are its baseMap level through two segment tables, saturated to bytes;
// table t's segment is the frame's luma curve (weight t) and the fixed curve (255 - t)
// blended at its two ends in 1/256, its slope 73/64 of their difference, rounded down.
constexpr char kApplyBody[] = R"(
uniform highp usampler2D curves;  // row 0: curve ends of segment x; row 1: its weight, gain segments
uniform highp usampler2D levels;  // each 8 x 8 block's smoothed level
uniform int passThrough;          // 1: no engine, the enhanced frame is the input opaque
uniform int weight;               // Q7 share of the enhanced bytes, 0..128
out vec4 colour;
int signedByte(uint b) { int v = int(b); return v >= 128 ? v - 256 : v; }
int segment(uint base, uint slope, int f) { return int(base) + ((signedByte(slope) * f + 4) >> 3); }
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec4 c = framePixel(p);
  ivec4 enhanced = ivec4(c.rgb, 255);
  if (passThrough == 0) {
    int y = (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8;
    ivec4 q = framePixel(ivec2(p.x & ~1, p.y & ~1));
    int v = min((32768 + 128 * q.r - 107 * q.g - 21 * q.b + 128) >> 8, 255) - 128;
    int u = min((32768 - 43 * q.r - 85 * q.g + 128 * q.b + 128) >> 8, 255) - 128;
    int level = int(texelFetch(levels, p >> 3, 0).r);
    uvec4 block = texelFetch(curves, ivec2(level >> 3, 1), 0);
    int table = clamp(segment(block.r, block.g, level & 7), 0, 255);
    int gain = signedByte(uint(clamp(segment(block.b, block.a, level & 7), 0, 255)));
    ivec4 ends = ivec4(texelFetch(curves, ivec2(y >> 3, 0), 0));
    int lo = (table * ends.r + (255 - table) * ends.b) >> 8;
    int hi = (table * ends.g + (255 - table) * ends.a) >> 8;
    int slope = clamp((73 * (hi - lo)) >> 6, -128, 127);
    int mapped = (lo + ((slope * (y & 7) + 4) >> 3)) & 255;
    int sv = clamp((v * gain + 16) >> 5, -128, 127);
    int su = clamp((u * gain + 16) >> 5, -128, 127);
    enhanced.r = clamp((64 * mapped + 90 * sv + 32) >> 6, 0, 255);
    enhanced.g = clamp((64 * mapped - 22 * su - 46 * sv + 32) >> 6, 0, 255);
    enhanced.b = clamp((64 * mapped + 113 * su + 32) >> 6, 0, 255);
  }
  ivec4 outBytes = c + ((weight * (enhanced - c) + 64) >> 7);
  colour = vec4(outBytes) / 255.0;
}
)";

std::string fragmentSource(bool external, const char* body) {
  std::string source = "#version 300 es\n";
  if (external) source += "#extension GL_OES_EGL_image_external_essl3 : require\n";
  source += "precision highp float;\nprecision highp int;\n";
  source += external ? kFetchExternal : kFetch2d;
  source += body;
  return source;
}

GLuint linkOrRefuse(const char* call, const std::string& fragment) {
  std::string failure;
  const GLuint program = linkProgram(kVertexShader, fragment.c_str(), &failure);
  if (program == 0) {
    refuseCall(cv::Error::OpenGlApiCallError, call, __FILE__, __LINE__, "%s", failure.c_str());
  }
  return program;
}

}  // namespace

const char* errorName(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM:
      return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
      return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
      return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
      return "GL_OUT_OF_MEMORY";
    default:
      return "unknown";
  }
}

void checkGl(const char* call, const char* after) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    refuseCall(cv::Error::OpenGlApiCallError, call, __FILE__, __LINE__,
               "GL error 0x%x (%s) after %s", static_cast<unsigned>(error), errorName(error),
               after);
  }
}

void Programs::create(const char* call, bool external, int samplesAcross, uint32_t frameWidth,
                      uint32_t frameHeight, bool passThrough, GLint previousProgram) {
  measure = linkOrRefuse(call, fragmentSource(external, kMeasureBody));
  apply = linkOrRefuse(call, fragmentSource(external, kApplyBody));
  const GLfloat frameSize[2] = {static_cast<float>(frameWidth), static_cast<float>(frameHeight)};
  glUseProgram(measure);
  glUniform1i(glGetUniformLocation(measure, "frame"), 0);
  glUniform1i(glGetUniformLocation(measure, "samplesAcross"), samplesAcross);
  if (external) glUniform2fv(glGetUniformLocation(measure, "frameSize"), 1, frameSize);
  glUseProgram(apply);
  glUniform1i(glGetUniformLocation(apply, "frame"), 0);
  glUniform1i(glGetUniformLocation(apply, "curves"), 1);
  glUniform1i(glGetUniformLocation(apply, "levels"), 2);
  glUniform1i(glGetUniformLocation(apply, "passThrough"), passThrough ? 1 : 0);
  if (external) glUniform2fv(glGetUniformLocation(apply, "frameSize"), 1, frameSize);
  weightLocation = glGetUniformLocation(apply, "weight");
  weight = -1;
  glUseProgram(static_cast<GLuint>(previousProgram));
}

void Programs::setWeight(int q7) {
  if (q7 == weight) return;
  glUniform1i(weightLocation, q7);
  weight = q7;
}

void Programs::destroy() {
  if (measure != 0) glDeleteProgram(measure);
  if (apply != 0) glDeleteProgram(apply);
  *this = Programs{};
}

bool hasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const GLubyte* extension = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (extension != nullptr && std::strcmp(reinterpret_cast<const char*>(extension), name) == 0)
      return true;
  }
  return false;
}

void checkContext(const char* call) {
  const GLubyte* version = glGetString(GL_VERSION);
  if (version == nullptr) {
    refuseCall(cv::Error::OpenGlNotSupported, call, __FILE__, __LINE__,
               "no current OpenGL ES context on this thread");
  }
  const char* text = reinterpret_cast<const char*>(version);
  const char prefix[] = "OpenGL ES ";
  if (std::strncmp(text, prefix, sizeof(prefix) - 1) != 0 || text[sizeof(prefix) - 1] < '3' ||
      text[sizeof(prefix)] != '.') {
    refuseCall(cv::Error::OpenGlNotSupported, call, __FILE__, __LINE__,
               "the current context is \"%s\", not OpenGL ES 3.0 or later", text);
  }
}

}  // namespace gl
}  // namespace orvan
