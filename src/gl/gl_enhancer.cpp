// The GL enhancer: the engine's measurements on luma samples rendered by the GPU, then one
// fragment pass that does the RGBA path's per-pixel arithmetic (rows/colour_rows.h,
// rows/segment_table.h, rows/tone_rows.h scaleChromaRow, rows/toward.h blendToward) in
// integers.
#include <GLES3/gl3.h>

#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "boundary/call_boundary.h"
#include "engine/enhance_engine.h"
#include "gl/gl_programs.h"
#include "gl/gl_setup.h"
#include "gl/saved_state.h"
#include "lumivex_gl.h"
#include "rows/output_rows.h"
#include "stages/chroma_tone_stage.h"
#include "stages/luma_tone_stage.h"
#include "stages/tone_blocks.h"
#include "stages/tone_output.h"
#include "stages/tone_tables.h"

namespace orvan {

using gl::checkContext;
using gl::checkGl;
using gl::errorName;
using gl::hasExtension;
using gl::kTextureExternal;
using gl::Programs;
using gl::SavedState;

namespace {

constexpr char kInit[] = "LumivexGlEnhancer::init";
constexpr char kProcess[] = "LumivexGlEnhancer::process";
constexpr char kRelease[] = "LumivexGlEnhancer::release";
constexpr char kSetStrength[] = "LumivexGlEnhancer::setStrength";
constexpr char kRestartTemporal[] = "LumivexGlEnhancer::restartTemporal";

constexpr uint32_t kMinimumSide = 72;  // below it, frames pass through (as the front ends)
constexpr int kSamplesPerTexel = 4;    // luma samples packed into one RGBA8 texel
constexpr int kSegments = 32;          // of a SegmentTable, 8 levels each
constexpr int kCurveRows = 2;          // of the curves' texture: the ends, then the segments
constexpr GLuint64 kSampleWaitNanos = 2000000000;  // a GPU that takes longer has hung

GLuint makeTexture(GLenum internalFormat, GLsizei width, GLsizei height) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  gl::setFilterAndClamp(GL_TEXTURE_2D, GL_NEAREST);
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
      // The engine measures the read-back samples themselves: its ports stay unbound.
      engine = std::make_unique<EnhanceEngine>(width, height);
      computeBlendWeightSegments(blendWeights);
      samplesAcross = engine->sampleSize().width;
      samplesDown = engine->sampleSize().height;
      sampleTexelsAcross = (samplesAcross + kSamplesPerTexel - 1) / kSamplesPerTexel;
      sampleBytes = size_t{4} * static_cast<uint32_t>(sampleTexelsAcross * samplesDown);
      blocksAcross = static_cast<int>(width) / kBlockSize;
      blocksDown = static_cast<int>(height) / kBlockSize;
    }
  }

  // frameWidth x frameHeight: the input's size, which the external input's programs sample by.
  void createObjects(const char* call, uint32_t frameWidth, uint32_t frameHeight) {
    GLint previousTexture = 0, previousFramebuffer = 0, previousArray = 0, previousProgram = 0;
    GLint previousReadFramebuffer = 0, previousPackBuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousReadFramebuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previousPackBuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGenVertexArrays(1, &vertexArray);
    glGenSamplers(1, &inputSampler);
    glSamplerParameteri(inputSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(inputSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(inputSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(inputSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (engine) {
      curveTexture = makeTexture(GL_RGBA8UI, kSegments, kCurveRows);
      levelTexture = makeTexture(GL_R8UI, blocksAcross, blocksDown);
      sampleTexture = makeTexture(GL_RGBA8, sampleTexelsAcross, samplesDown);
      glGenBuffers(1, &sampleBuffer);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, sampleBuffer);
      glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(sampleBytes), nullptr,
                   GL_STREAM_READ);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previousPackBuffer));
      glGenFramebuffers(1, &sampleFramebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, sampleFramebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sampleTexture, 0);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        refuseCall(cv::Error::OpenGlApiCallError, call, __FILE__, __LINE__,
                   "the samples' framebuffer is not complete");
      }
    }
    programs2d.create(call, false, samplesAcross, frameWidth, frameHeight, !engine,
                      previousProgram);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousReadFramebuffer));
    glBindVertexArray(static_cast<GLuint>(previousArray));
    checkGl(call, "creating the GL objects");
  }

  void destroyObjects() {
    programs2d.destroy();
    programsExternal.destroy();
    if (sampleFramebuffer != 0) glDeleteFramebuffers(1, &sampleFramebuffer);
    if (sampleBuffer != 0) glDeleteBuffers(1, &sampleBuffer);
    const GLuint textures[] = {curveTexture, levelTexture, sampleTexture};
    for (GLuint texture : textures)
      if (texture != 0) glDeleteTextures(1, &texture);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    if (inputSampler != 0) glDeleteSamplers(1, &inputSampler);
    inputSampler = sampleBuffer = 0;
    sampleFramebuffer = curveTexture = levelTexture = sampleTexture = vertexArray = 0;
  }

  void process(GLuint inputTexture, GLenum inputTarget, GLuint outputFramebuffer, float strength,
               uint32_t frameWidth, uint32_t frameHeight) {
    const bool external = inputTarget == kTextureExternal;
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
      programsExternal.create(kProcess, true, samplesAcross, frameWidth, frameHeight, !engine,
                              saved.currentProgram());
    Programs& programs = external ? programsExternal : programs2d;
    saved.setForDraws(inputSampler);
    glBindVertexArray(vertexArray);
    readback = 0;
    if (engine) {
      measure(programs);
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
    programs.setWeight(toneBlendWeight(strength));
    if (engine) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, curveTexture);
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, levelTexture);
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
  // have written them (asleep, not polling, where the driver can) and measures the frame on
  // them where they lie.
  void measure(const Programs& programs) {
    glBindFramebuffer(GL_FRAMEBUFFER, sampleFramebuffer);
    glViewport(0, 0, sampleTexelsAcross, samplesDown);
    glUseProgram(programs.measure);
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
    if (mapped == nullptr) {
      checkGl(kProcess, "mapping the luma samples");
      refuseCall(cv::Error::OpenGlApiCallError, kProcess, __FILE__, __LINE__,
                 "the luma samples' buffer could not be mapped");
    }
    // Texel x of a row holds samples 4x to 4x + 3 in its channels: the row is the samples in
    // order, padded to whole texels.
    const cv::Mat samples(samplesDown, samplesAcross, CV_8UC1, const_cast<void*>(mapped),
                          size_t{4} * static_cast<uint32_t>(sampleTexelsAcross));
    engine->measureSamples(samples);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    readback = sampleBytes;
  }

  // What the tone stages derive their tables from, for the apply pass to derive them per
  // pixel: the baseMap (one smoothed level per 8 x 8 block) as it lies, and the curves' texels.
  // Row 0, texel k: the frame's luma curve and the fixed curve at 8k and 8k + 7 (the ends that
  // buildToneBank blends); row 1, texel k: segment k's base and slope of the blend weights
  // (a block's table index) and of the chroma gains (computeBlendWeightSegments,
  // buildSegmentTable).
  void uploadParameters() {
    LumaToneStage& lumaTone = engine->lumaTone();
    const ToneTable& lumaCurve = *lumaTone.toneTable();
    const ToneTable& fixedCurve = lumaTone.fixedCurve();
    SegmentTable gainSegments;
    buildSegmentTable(engine->chromaTone().toneTable()->data(), gainSegments);
    for (int k = 0; k < kSegments; ++k) {
      uint8_t* ends = curveTexels[0][k];
      ends[0] = lumaCurve[8 * k];
      ends[1] = lumaCurve[8 * k + 7];
      ends[2] = fixedCurve[8 * k];
      ends[3] = fixedCurve[8 * k + 7];
      uint8_t* segments = curveTexels[1][k];
      segments[0] = blendWeights.base[k];
      segments[1] = static_cast<uint8_t>(blendWeights.slope[k]);
      segments[2] = gainSegments.base[k];
      segments[3] = static_cast<uint8_t>(gainSegments.slope[k]);
    }
    const cv::Mat& baseMap = lumaTone.baseMapImage();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, curveTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSegments, kCurveRows, GL_RGBA_INTEGER,
                    GL_UNSIGNED_BYTE, curveTexels);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, levelTexture);
    // The rows as they lie: the unpack alignment is 1, and a row length only for a padded map.
    const int rowLength = static_cast<int>(baseMap.step[0]);
    if (rowLength != blocksAcross) glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, blocksAcross, blocksDown, GL_RED_INTEGER,
                    GL_UNSIGNED_BYTE, baseMap.data);
    if (rowLength != blocksAcross) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glActiveTexture(GL_TEXTURE0);
    checkGl(kProcess, "uploading the block parameters");
  }

  SegmentTable blendWeights{};
  uint8_t curveTexels[kCurveRows][kSegments][4] = {};
  int samplesAcross = 0, samplesDown = 0, sampleTexelsAcross = 0;
  int blocksAcross = 0, blocksDown = 0;
  size_t sampleBytes = 0;  // the samples' texels, as read back
  Programs programs2d, programsExternal;
  GLuint inputSampler = 0;  // nearest and clamped, bound with the input on unit 0
  GLuint vertexArray = 0, curveTexture = 0, levelTexture = 0, sampleTexture = 0;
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
    made->createObjects(kInit, width, height);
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
