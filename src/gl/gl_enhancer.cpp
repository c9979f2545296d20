// The GL enhancer: the engine's measurements on luma samples rendered by the GPU, then one
// fragment pass that does the RGBA path's per-pixel arithmetic (rows/colour_rows.h,
// rows/segment_table.h, rows/tone_rows.h scaleChromaRow, rows/output_rows.h blendTowardRow) in
// integers.
#include <GLES3/gl3.h>

#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "boundary/call_boundary.h"
#include "engine/enhance_engine.h"
#include "lumivex_gl.h"
#include "rows/output_rows.h"
#include "rows/tone_rows.h"
#include "stages/chroma_tone_stage.h"
#include "stages/luma_tone_stage.h"
#include "stages/tone_blocks.h"
#include "stages/tone_output.h"
#include "stages/tone_tables.h"

#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif
#ifndef GL_TEXTURE_BINDING_EXTERNAL_OES
#define GL_TEXTURE_BINDING_EXTERNAL_OES 0x8D67
#endif

namespace orvan {

namespace {

constexpr char kInit[] = "LumivexGlEnhancer::init";
constexpr char kProcess[] = "LumivexGlEnhancer::process";
constexpr char kRelease[] = "LumivexGlEnhancer::release";
constexpr char kSetStrength[] = "LumivexGlEnhancer::setStrength";
constexpr char kRestartTemporal[] = "LumivexGlEnhancer::restartTemporal";

constexpr uint32_t kMinimumSide = 72;  // below it, frames pass through (as the front ends)
constexpr int kSampleStep = EnhanceEngine::kLumaSampleStep;
constexpr int kSamplesPerTexel = 4;  // luma samples packed into one RGBA8 texel
constexpr int kUnits = 3;            // texture units used: frame, tone bank, block parameters
constexpr GLuint64 kSampleWaitNanos = 2000000000;  // a GPU that takes longer has hung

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

// Ends the process when the calls since the last check raised a GL error.
void checkGl(const char* call, const char* after) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    refuseCall(cv::Error::OpenGlApiCallError, call, __FILE__, __LINE__,
               "GL error 0x%x (%s) after %s", static_cast<unsigned>(error), errorName(error),
               after);
  }
}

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
// back to RGB in Q6; then the Q15 blend toward that from the input, alpha included.
constexpr char kApplyBody[] = R"(
uniform highp usampler2D toneBank;     // row t: table t's 32 bases, then its 32 slopes
uniform highp usampler2D blockParams;  // each 8 x 8 block's table index; blocksDown rows on, its gain
uniform int blocksDown;
uniform int passThrough;               // 1: no engine, the enhanced frame is the input opaque
uniform int weight;                    // Q15 share of the enhanced bytes
out vec4 colour;
int signedByte(uint b) { int v = int(b); return v >= 128 ? v - 256 : v; }
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec4 c = framePixel(p);
  ivec4 enhanced = ivec4(c.rgb, 255);
  if (passThrough == 0) {
    int y = (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8;
    ivec4 q = framePixel(ivec2(p.x & ~1, p.y & ~1));
    int v = min((32768 + 128 * q.r - 107 * q.g - 21 * q.b + 128) >> 8, 255) - 128;
    int u = min((32768 - 43 * q.r - 85 * q.g + 128 * q.b + 128) >> 8, 255) - 128;
    ivec2 block = p >> 3;
    int table = int(texelFetch(blockParams, block, 0).r);
    int gain = signedByte(texelFetch(blockParams, ivec2(block.x, block.y + blocksDown), 0).r);
    int base = int(texelFetch(toneBank, ivec2(y >> 3, table), 0).r);
    int slope = signedByte(texelFetch(toneBank, ivec2(32 + (y >> 3), table), 0).r);
    int mapped = (base + ((slope * (y & 7) + 4) >> 3)) & 255;
    int sv = clamp((v * gain + 16) >> 5, -128, 127);
    int su = clamp((u * gain + 16) >> 5, -128, 127);
    enhanced.r = clamp((64 * mapped + 90 * sv + 32) >> 6, 0, 255);
    enhanced.g = clamp((64 * mapped - 22 * su - 46 * sv + 32) >> 6, 0, 255);
    enhanced.b = clamp((64 * mapped + 113 * su + 32) >> 6, 0, 255);
  }
  ivec4 outBytes = c + ((weight * (enhanced - c) + 16384) >> 15);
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

GLuint compileShader(const char* call, GLenum kind, const std::string& source) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[512] = {0};
    glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    for (char* c = log; *c != 0; ++c)
      if (*c == '\n') *c = ' ';
    refuseCall(cv::Error::OpenGlApiCallError, call, __FILE__, __LINE__,
               "a shader does not compile: %s", log);
  }
  return shader;
}

GLuint linkProgram(const char* call, const std::string& fragment) {
  const GLuint vertexShader = compileShader(call, GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragmentShader = compileShader(call, GL_FRAGMENT_SHADER, fragment);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  glDeleteShader(vertexShader);  // freed with the program
  glDeleteShader(fragmentShader);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    refuseCall(cv::Error::OpenGlApiCallError, call, __FILE__, __LINE__, "a program does not link");
  }
  return program;
}

// The two programs for one kind of input, with their uniforms set once.
struct Programs {
  GLuint measure = 0;
  GLuint apply = 0;
  GLint measureSize = -1;  // frameSize of the external kind
  GLint applySize = -1;
  GLint passThrough = -1;
  GLint weight = -1;

  void create(const char* call, bool external, int samplesAcross, int blocksDown,
              GLint previousProgram) {
    measure = linkProgram(call, fragmentSource(external, kMeasureBody));
    apply = linkProgram(call, fragmentSource(external, kApplyBody));
    glUseProgram(measure);
    glUniform1i(glGetUniformLocation(measure, "frame"), 0);
    glUniform1i(glGetUniformLocation(measure, "samplesAcross"), samplesAcross);
    measureSize = glGetUniformLocation(measure, "frameSize");
    glUseProgram(apply);
    glUniform1i(glGetUniformLocation(apply, "frame"), 0);
    glUniform1i(glGetUniformLocation(apply, "toneBank"), 1);
    glUniform1i(glGetUniformLocation(apply, "blockParams"), 2);
    glUniform1i(glGetUniformLocation(apply, "blocksDown"), blocksDown);
    applySize = glGetUniformLocation(apply, "frameSize");
    passThrough = glGetUniformLocation(apply, "passThrough");
    weight = glGetUniformLocation(apply, "weight");
    glUseProgram(static_cast<GLuint>(previousProgram));
  }
  void destroy() {
    if (measure != 0) glDeleteProgram(measure);
    if (apply != 0) glDeleteProgram(apply);
    *this = Programs{};
  }
  bool made() const { return apply != 0; }
};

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

// The current context must be OpenGL ES 3.0 or later.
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

// The host's state that process changes, and its restoration.
class SavedState {
 public:
  SavedState(GLenum inputTarget, GLuint inputTexture, bool external) : external(external) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    for (int unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures2d[unit]);
      if (external) glGetIntegerv(GL_TEXTURE_BINDING_EXTERNAL_OES, &texturesExternal[unit]);
      glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
    }
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    for (int i = 0; i < kPixelStoreCount; ++i) glGetIntegerv(kPixelStores[i], &pixelStores[i]);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    for (int i = 0; i < kSwitchCount; ++i) switches[i] = glIsEnabled(kSwitches[i]);
    // The input, bound on unit 0 from here on.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(inputTarget, inputTexture);
  }

  // Everything process needs, set on top of the saved state. The input is read through
  // inputSampler (nearest, clamped), so its own filters, which may want mipmaps it lacks and
  // then read as black, are never changed; units 1 and 2 hold the enhancer's own textures.
  void setForDraws(GLuint inputSampler) const {
    glBindSampler(0, inputSampler);
    for (int unit = 1; unit < kUnits; ++unit) glBindSampler(static_cast<GLuint>(unit), 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (int i = 0; i < kPixelStoreCount; ++i)
      glPixelStorei(
          kPixelStores[i],
          kPixelStores[i] == GL_PACK_ALIGNMENT || kPixelStores[i] == GL_UNPACK_ALIGNMENT ? 1 : 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (int i = 0; i < kSwitchCount; ++i) glDisable(kSwitches[i]);
  }

  void restore() const {
    for (int unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures2d[unit]));
      if (external)
        glBindTexture(GL_TEXTURE_EXTERNAL_OES, static_cast<GLuint>(texturesExternal[unit]));
      glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    for (int i = 0; i < kPixelStoreCount; ++i) glPixelStorei(kPixelStores[i], pixelStores[i]);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    for (int i = 0; i < kSwitchCount; ++i) {
      if (switches[i] == GL_TRUE)
        glEnable(kSwitches[i]);
      else
        glDisable(kSwitches[i]);
    }
  }

  GLint currentProgram() const { return program; }

 private:
  static constexpr int kPixelStoreCount = 8;
  static constexpr GLenum kPixelStores[kPixelStoreCount] = {
      GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_PIXELS,   GL_PACK_SKIP_ROWS,
      GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS};
  static constexpr int kSwitchCount = 7;
  static constexpr GLenum kSwitches[kSwitchCount] = {
      GL_BLEND,     GL_SCISSOR_TEST, GL_DEPTH_TEST,        GL_STENCIL_TEST,
      GL_CULL_FACE, GL_DITHER,       GL_RASTERIZER_DISCARD};

  bool external;
  GLint activeUnit = GL_TEXTURE0;
  GLint textures2d[kUnits] = {};
  GLint texturesExternal[kUnits] = {};
  GLint samplers[kUnits] = {};
  GLint readFramebuffer = 0, drawFramebuffer = 0, program = 0, vertexArray = 0;
  GLint viewport[4] = {};
  GLint packBuffer = 0, unpackBuffer = 0;
  GLint pixelStores[kPixelStoreCount] = {};
  GLboolean colourMask[4] = {};
  GLboolean switches[kSwitchCount] = {};
};

GLuint makeTexture(GLenum internalFormat, GLsizei width, GLsizei height) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, width, height);
  return texture;
}

}  // namespace

// Everything an initialised enhancer owns.
class GlEnhancerState {
 public:
  GlEnhancerState(uint32_t width, uint32_t height)
      : processedWidth(width), processedHeight(height) {
    if (width >= kMinimumSide && height >= kMinimumSide) {
      engine = std::make_unique<EnhanceEngine>(width, height);
      // The measurements read only rows 0, 16, ... and in them only columns 0, 16, ...: the
      // plane is full size so the engine's stages see the frame's geometry, and only those
      // bytes are ever written.
      luma = cv::Mat::zeros(static_cast<int>(height), static_cast<int>(width), CV_8UC1);
      engine->bindPorts(luma, cv::Mat(), luma, cv::Mat());
      computeBlendWeightSegments(blendWeights);
      samplesAcross = (static_cast<int>(width) + kSampleStep - 1) / kSampleStep;
      samplesDown = (static_cast<int>(height) + kSampleStep - 1) / kSampleStep;
      sampleTexelsAcross = (samplesAcross + kSamplesPerTexel - 1) / kSamplesPerTexel;
      sampleBytes = size_t{4} * static_cast<uint32_t>(sampleTexelsAcross * samplesDown);
      blocksAcross = static_cast<int>(width) / kBlockSize;
      blocksDown = static_cast<int>(height) / kBlockSize;
      blockBytes.resize(size_t{2} * static_cast<uint32_t>(blocksAcross * blocksDown));
    }
  }

  void createObjects(const char* call) {
    GLint previousTexture = 0, previousFramebuffer = 0, previousArray = 0, previousProgram = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGenVertexArrays(1, &vertexArray);
    glGenSamplers(1, &inputSampler);
    glSamplerParameteri(inputSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(inputSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(inputSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(inputSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (engine) {
      bankTexture = makeTexture(GL_R8UI, sizeof(SegmentTable), kToneBankSize);
      blockTexture = makeTexture(GL_R8UI, blocksAcross, 2 * blocksDown);
      sampleTexture = makeTexture(GL_RGBA8, sampleTexelsAcross, samplesDown);
      glGenBuffers(1, &sampleBuffer);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, sampleBuffer);
      glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(sampleBytes), nullptr,
                   GL_STREAM_READ);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      glGenFramebuffers(1, &sampleFramebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, sampleFramebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sampleTexture, 0);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        refuseCall(cv::Error::OpenGlApiCallError, call, __FILE__, __LINE__,
                   "the samples' framebuffer is not complete");
      }
    }
    programs2d.create(call, false, samplesAcross, blocksDown, previousProgram);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glBindVertexArray(static_cast<GLuint>(previousArray));
    checkGl(call, "creating the GL objects");
  }

  void destroyObjects() {
    programs2d.destroy();
    programsExternal.destroy();
    if (sampleFramebuffer != 0) glDeleteFramebuffers(1, &sampleFramebuffer);
    if (sampleBuffer != 0) glDeleteBuffers(1, &sampleBuffer);
    const GLuint textures[] = {bankTexture, blockTexture, sampleTexture};
    for (GLuint texture : textures)
      if (texture != 0) glDeleteTextures(1, &texture);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    if (inputSampler != 0) glDeleteSamplers(1, &inputSampler);
    inputSampler = sampleBuffer = 0;
    sampleFramebuffer = bankTexture = blockTexture = sampleTexture = vertexArray = 0;
  }

  void process(GLuint inputTexture, GLenum inputTarget, GLuint outputFramebuffer, float strength,
               uint32_t frameWidth, uint32_t frameHeight) {
    const bool external = inputTarget == GL_TEXTURE_EXTERNAL_OES;
    if (inputTarget != GL_TEXTURE_2D && !external) {
      refuseCall(cv::Error::StsBadArg, kProcess, __FILE__, __LINE__,
                 "inputTarget 0x%x is neither GL_TEXTURE_2D nor GL_TEXTURE_EXTERNAL_OES",
                 static_cast<unsigned>(inputTarget));
    }
    if (external && !programsExternal.made() && !hasExtension("GL_OES_EGL_image_external_essl3")) {
      refuseCall(cv::Error::OpenGlNotSupported, kProcess, __FILE__, __LINE__,
                 "GL_TEXTURE_EXTERNAL_OES input needs GL_OES_EGL_image_external_essl3, which "
                 "this context lacks");
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    const SavedState saved(inputTarget, inputTexture, external);
    checkGl(kProcess, "binding the input texture");
    if (external && !programsExternal.made())
      programsExternal.create(kProcess, true, samplesAcross, blocksDown, saved.currentProgram());
    const Programs& programs = external ? programsExternal : programs2d;
    saved.setForDraws(inputSampler);
    glBindVertexArray(vertexArray);
    readback = 0;
    if (engine) {
      measure(programs, external, frameWidth, frameHeight);
      uploadParameters();
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputFramebuffer);
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      saved.restore();
      refuseCall(cv::Error::StsBadArg, kProcess, __FILE__, __LINE__,
                 "outputFramebuffer %u is not complete", outputFramebuffer);
    }
    glViewport(0, 0, static_cast<GLsizei>(processedWidth), static_cast<GLsizei>(processedHeight));
    glUseProgram(programs.apply);
    if (external)
      glUniform2f(programs.applySize, static_cast<float>(frameWidth),
                  static_cast<float>(frameHeight));
    glUniform1i(programs.passThrough, engine ? 0 : 1);
    glUniform1i(programs.weight, blendWeight(strength));
    if (engine) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, bankTexture);
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, blockTexture);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    const GLenum error = glGetError();
    saved.restore();
    if (error != GL_NO_ERROR) {
      refuseCall(cv::Error::OpenGlApiCallError, kProcess, __FILE__, __LINE__,
                 "GL error 0x%x (%s) after the apply draw", static_cast<unsigned>(error),
                 errorName(error));
    }
  }

  std::unique_ptr<EnhanceEngine> engine;
  uint32_t processedWidth;
  uint32_t processedHeight;
  uint64_t readback = 0;

 private:
  // Draws the samples and reads them into the pixel pack buffer, waits on a fence for the GPU to
  // have written them (asleep, not polling, where the driver can), places them where the
  // engine's measurements read them and runs those.
  void measure(const Programs& programs, bool external, uint32_t frameWidth, uint32_t frameHeight) {
    glBindFramebuffer(GL_FRAMEBUFFER, sampleFramebuffer);
    glViewport(0, 0, sampleTexelsAcross, samplesDown);
    glUseProgram(programs.measure);
    if (external) {
      glUniform2f(programs.measureSize, static_cast<float>(frameWidth),
                  static_cast<float>(frameHeight));
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, sampleBuffer);
    glReadPixels(0, 0, sampleTexelsAcross, samplesDown, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLsync written = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    checkGl(kProcess, "reading the luma samples back");
    const GLenum waited = glClientWaitSync(written, GL_SYNC_FLUSH_COMMANDS_BIT, kSampleWaitNanos);
    glDeleteSync(written);
    if (waited != GL_ALREADY_SIGNALED && waited != GL_CONDITION_SATISFIED) {
      refuseCall(cv::Error::OpenGlApiCallError, kProcess, __FILE__, __LINE__,
                 "the luma samples were not drawn within %u ms (wait result 0x%x)",
                 static_cast<unsigned>(kSampleWaitNanos / 1000000), static_cast<unsigned>(waited));
    }
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                          static_cast<GLsizeiptr>(sampleBytes), GL_MAP_READ_BIT);
    if (mapped == nullptr) checkGl(kProcess, "mapping the luma samples");
    const uint8_t* texels = static_cast<const uint8_t*>(mapped);
    for (int r = 0; r < samplesDown; ++r) {
      const uint8_t* in = texels + size_t{4} * static_cast<uint32_t>(r * sampleTexelsAcross);
      uint8_t* row = luma.ptr<uint8_t>(r * kSampleStep);
      for (int s = 0; s < samplesAcross; ++s) row[s * kSampleStep] = in[s];
    }
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    readback = sampleBytes;
    engine->measure();
  }

  // The frame's 256 tone tables and each block's table index and chroma gain, as the tone
  // stages derive them from the measurements.
  void uploadParameters() {
    LumaToneStage& lumaTone = engine->lumaTone();
    buildToneBank(*lumaTone.toneTable(), lumaTone.fixedCurve(), toneBank);
    SegmentTable gainSegments;
    buildSegmentTable(engine->chromaTone().toneTable()->data(), gainSegments);
    // Rows of indexes, then rows of gains: each written where it is uploaded from.
    const cv::Mat& baseMap = lumaTone.baseMapImage();
    const uint32_t across = static_cast<uint32_t>(blocksAcross);
    uint8_t* gains = blockBytes.data() + size_t{across} * static_cast<uint32_t>(blocksDown);
    for (int b = 0; b < blocksDown; ++b) {
      const uint8_t* levels = baseMap.ptr<uint8_t>(b);
      const size_t row = size_t{across} * static_cast<uint32_t>(b);
      mapSegmentRow(levels, across, blendWeights, blockBytes.data() + row);
      mapSegmentRow(levels, across, gainSegments, gains + row);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bankTexture);
    // A SegmentTable is its 32 bases and then its 32 slopes: the bank is uploaded as it lies.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizeof(SegmentTable), kToneBankSize, GL_RED_INTEGER,
                    GL_UNSIGNED_BYTE, toneBank);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, blockTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, blocksAcross, 2 * blocksDown, GL_RED_INTEGER,
                    GL_UNSIGNED_BYTE, blockBytes.data());
    glActiveTexture(GL_TEXTURE0);
    checkGl(kProcess, "uploading the block parameters");
  }

  cv::Mat luma;
  SegmentTable blendWeights{};
  SegmentTable toneBank[kToneBankSize];
  int samplesAcross = 0, samplesDown = 0, sampleTexelsAcross = 0;
  int blocksAcross = 0, blocksDown = 0;
  size_t sampleBytes = 0;           // the samples' texels, as read back
  std::vector<uint8_t> blockBytes;  // the blocks' table indexes, then their gains
  Programs programs2d, programsExternal;
  GLuint inputSampler = 0;  // nearest and clamped, bound with the input on unit 0
  GLuint vertexArray = 0, bankTexture = 0, blockTexture = 0, sampleTexture = 0;
  GLuint sampleFramebuffer = 0;
  GLuint sampleBuffer = 0;  // pixel pack buffer the samples are read into
};

LumivexGlEnhancer::LumivexGlEnhancer(uint32_t frameWidth, uint32_t frameHeight) noexcept
    : width(frameWidth),
      height(frameHeight),
      processedWidth(frameWidth),
      processedHeight(frameHeight),
      state(nullptr),
      strength(1.0f) {}

LumivexGlEnhancer::~LumivexGlEnhancer() { release(); }

void LumivexGlEnhancer::init() noexcept {
  guardedCall(kInit, [this] {
    checkContext(kInit);
    if (state != nullptr) {
      state->destroyObjects();
      delete state;
      state = nullptr;
    }
    processedWidth = width & ~7u;
    processedHeight = height & ~7u;
    std::unique_ptr<GlEnhancerState> made(new GlEnhancerState(processedWidth, processedHeight));
    made->createObjects(kInit);
    state = made.release();
  });
}

int LumivexGlEnhancer::process(uint32_t inputTexture, uint32_t inputTarget,
                               uint32_t outputFramebuffer, uint32_t& regionX, uint32_t& regionY,
                               uint32_t& regionWidth, uint32_t& regionHeight) noexcept {
  return guardedCall(kProcess, [&] {
    if (state == nullptr) {
      refuseCall(cv::Error::StsError, kProcess, __FILE__, __LINE__, "called before init");
    }
    checkContext(kProcess);
    state->process(inputTexture, inputTarget, outputFramebuffer, strength, width, height);
    regionX = 0;
    regionY = 0;
    regionWidth = processedWidth;
    regionHeight = processedHeight;
    return 1;
  });
}

void LumivexGlEnhancer::release() noexcept {
  guardedCall(kRelease, [this] {
    if (state == nullptr) return;
    state->destroyObjects();
    delete state;
    state = nullptr;
    strength = 1.0f;
  });
}

void LumivexGlEnhancer::setStrength(float newStrength) noexcept {
  guardedCall(kSetStrength, [&] {
    if (!(newStrength >= 0.0f && newStrength <= 1.0f)) {  // NaN fails both
      refuseCall(cv::Error::StsOutOfRange, kSetStrength, __FILE__, __LINE__,
                 "strength %g is not within 0 to 1", static_cast<double>(newStrength));
    }
    strength = newStrength;
  });
}

void LumivexGlEnhancer::restartTemporal() noexcept {
  guardedCall(kRestartTemporal, [this] {
    if (state != nullptr && state->engine) state->engine->restartTemporal();
  });
}

uint64_t LumivexGlEnhancer::lastReadbackBytes() const noexcept {
  return state == nullptr ? 0 : state->readback;
}

}  // namespace orvan
