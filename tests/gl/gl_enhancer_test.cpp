// The GL enhancer on a headless OpenGL ES 3 context (Mesa's software renderer through EGL, no
// display): its output read back against LumivexAppApi on the same RGBA frames, the host's
// state around process, the objects' lives, the size of the readback and the fatal lines.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gl/gl_frames.h"
#include "support/fatal_line.h"
#include "support/headless_gl.h"

namespace orvan {
namespace {

using gl_test::Bytes;
using gl_test::cpuOutput;
using gl_test::firstDifference;
using gl_test::GlFrame;
using gl_test::photoFrame;
using gl_test::RgbaFrame;
using testing_support::HeadlessContext;

#define REQUIRE_CONTEXT(context) \
  if (!(context).ready) GTEST_SKIP() << "no headless OpenGL ES 3 here: " << (context).reason

struct BytesCase {
  const char* name;
  const char* photo;
  uint32_t width, height;
  uint32_t frames;  // a clip: each frame shifted and brightened a little more
  float strength;
};

void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.name; }

class GlBytesTest : public ::testing::TestWithParam<BytesCase> {};

// The whole output framebuffer, border and canary included, equals the CPU front end's output
// over the same canary, frame after frame (the smoothed brightness carried alike).
TEST_P(GlBytesTest, OutputEqualsTheRgbaFrontEnd) {
  HeadlessContext context;
  REQUIRE_CONTEXT(context);
  const BytesCase& c = GetParam();
  const nv21_test::RgbImage photo = nv21_test::readPng(nv21_test::samplePath(c.photo));
  ASSERT_GT(photo.width, 0u) << c.photo;
  LumivexAppApi api(c.width, c.height);
  api.init();
  api.setStrength(c.strength);
  LumivexGlEnhancer enhancer(c.width, c.height);
  enhancer.init();
  enhancer.setStrength(c.strength);
  ASSERT_EQ(enhancer.processedWidth, api.processedWidth);
  ASSERT_EQ(enhancer.processedHeight, api.processedHeight);
  const GlFrame gl(c.width, c.height);
  for (uint32_t f = 0; f < c.frames; ++f) {
    const RgbaFrame frame =
        photoFrame(photo, c.width, c.height, 5 * f, f % 2 == 0 ? 6 * static_cast<int>(f) : -20);
    const Bytes cpu = cpuOutput(api, frame);
    const Bytes gpu = gl.enhance(enhancer, frame);
    ASSERT_EQ(firstDifference(gpu, cpu, c.width), "") << "frame " << f;
  }
  enhancer.release();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GlBytesTest,
    ::testing::Values(BytesCase{"Chelsea", "chelsea.png", 451, 300, 1, 1.0f},
                      BytesCase{"AstronautClip", "astronaut.png", 512, 512, 6, 1.0f},
                      BytesCase{"CoffeeOddBorder", "coffee.png", 333, 205, 3, 1.0f},
                      BytesCase{"HazyCoffee", "coffee_hazy.png", 600, 400, 2, 1.0f},
                      BytesCase{"SmallestEngine", "chelsea.png", 79, 75, 2, 1.0f},
                      BytesCase{"PassThrough", "chelsea.png", 70, 90, 1, 1.0f},
                      BytesCase{"HalfStrengthClip", "coffee.png", 250, 170, 3, 0.5f},
                      BytesCase{"ZeroStrength", "astronaut.png", 160, 120, 1, 0.0f},
                      BytesCase{"FourK", "astronaut.png", 3840, 2160, 2, 1.0f}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

// restartTemporal starts the smoothed level afresh on both sides alike.
TEST(GlEnhancerTest, RestartTemporalMatchesTheFrontEnd) {
  HeadlessContext context;
  REQUIRE_CONTEXT(context);
  const nv21_test::RgbImage photo = nv21_test::readPng(nv21_test::samplePath("coffee.png"));
  LumivexAppApi api(200, 144);
  api.init();
  LumivexGlEnhancer enhancer(200, 144);
  enhancer.init();
  const GlFrame gl(200, 144);
  const RgbaFrame dark = photoFrame(photo, 200, 144, 0, -60);
  const RgbaFrame bright = photoFrame(photo, 200, 144, 0, 50);
  ASSERT_EQ(gl.enhance(enhancer, dark), cpuOutput(api, dark));
  api.restartTemporal();
  enhancer.restartTemporal();
  const Bytes gpu = gl.enhance(enhancer, bright);
  EXPECT_EQ(gpu, cpuOutput(api, bright));
  // And without the restart the bright frame would have come out otherwise.
  LumivexAppApi carried(200, 144);
  carried.init();
  cpuOutput(carried, dark);
  EXPECT_NE(gpu, cpuOutput(carried, bright));
}

// A host's bindings and switches are as it left them after init and process: those the
// enhancer must change for its draws, and the defaults it leaves alone.
TEST(GlEnhancerTest, HostStateIsRestored) {
  HeadlessContext context;
  REQUIRE_CONTEXT(context);
  const nv21_test::RgbImage photo = nv21_test::readPng(nv21_test::samplePath("chelsea.png"));
  const GlFrame gl(160, 96);
  gl.upload(photoFrame(photo, 160, 96));
  LumivexGlEnhancer enhancer(160, 96);
  enhancer.init();

  // The host's own objects, bound where the enhancer works.
  GLuint hostTextures[3], hostFramebuffers[2], hostArray, hostSampler;
  glGenTextures(3, hostTextures);
  for (GLuint t : hostTextures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
  }
  glGenFramebuffers(2, hostFramebuffers);
  for (int i = 0; i < 2; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffers[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hostTextures[i], 0);
  }
  glGenVertexArrays(1, &hostArray);
  glGenSamplers(1, &hostSampler);
  const GLuint hostProgram = glCreateProgram();  // unlinked: only its name is bound... so link:
  const char* vs = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fs =
      "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
  glShaderSource(shaders[0], 1, &vs, nullptr);
  glShaderSource(shaders[1], 1, &fs, nullptr);
  for (GLuint s : shaders) {
    glCompileShader(s);
    glAttachShader(hostProgram, s);
  }
  glLinkProgram(hostProgram);

  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, hostTextures[unit]);
  }
  glBindSampler(1, hostSampler);
  glActiveTexture(GL_TEXTURE2);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, hostFramebuffers[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostFramebuffers[1]);
  glUseProgram(hostProgram);
  glBindVertexArray(hostArray);
  glViewport(3, 5, 7, 11);
  glEnable(GL_BLEND);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelStorei(GL_PACK_ROW_LENGTH, 300);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
  glEnable(GL_CULL_FACE);  // with the default front face, the enhancer's triangles are back faces
  glCullFace(GL_FRONT_AND_BACK);
  // The host's pixel buffers, where the enhancer binds its own to read the samples.
  GLuint hostBuffers[2];
  glGenBuffers(2, hostBuffers);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, hostBuffers[0]);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, hostBuffers[1]);
  // The input texture with a minifying filter that needs mipmaps it has not got.
  glBindTexture(GL_TEXTURE_2D, gl.input);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glBindTexture(GL_TEXTURE_2D, hostTextures[2]);

  uint32_t x, y, w, h;
  enhancer.init();  // a second init, over the host's state
  enhancer.process(gl.input, GL_TEXTURE_2D, gl.framebuffer, x, y, w, h);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  auto integer = [](GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
  };
  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(hostTextures[unit])) << unit;
    EXPECT_EQ(integer(GL_SAMPLER_BINDING), unit == 1 ? static_cast<GLint>(hostSampler) : 0) << unit;
  }
  EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(hostFramebuffers[0]));
  EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(hostFramebuffers[1]));
  EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(hostProgram));
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(hostArray));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 5, 7, 11}));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DITHER));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4),
            (std::vector<GLboolean>{GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE}));
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 8);
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 2);
  EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 300);
  EXPECT_EQ(integer(GL_UNPACK_SKIP_ROWS), 3);
  EXPECT_EQ(integer(GL_PACK_SKIP_ROWS), 0);
  EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 0);
  EXPECT_EQ(integer(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(hostBuffers[0]));
  EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(hostBuffers[1]));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);  // the reads and uploads below are into client memory
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, gl.input);
  GLint minFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);

  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);

  // With the host's switches on (blend, scissor, culling, a colour mask) the frame still comes
  // out whole.
  LumivexAppApi api(160, 96);
  api.init();
  Bytes cpu = cpuOutput(api, photoFrame(photo, 160, 96));
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  gl.clearOutput();
  glEnable(GL_CULL_FACE);
  glEnable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  enhancer.release();
  enhancer.init();  // a fresh smoothed level, as the fresh front end's
  enhancer.process(gl.input, GL_TEXTURE_2D, gl.framebuffer, x, y, w, h);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  EXPECT_EQ(firstDifference(gl.readOutput(), cpu, 160), "");

  enhancer.release();
  glDeleteProgram(hostProgram);
  for (GLuint s : shaders) glDeleteShader(s);
  glDeleteTextures(3, hostTextures);
  glDeleteFramebuffers(2, hostFramebuffers);
  glDeleteVertexArrays(1, &hostArray);
  glDeleteSamplers(1, &hostSampler);
  glDeleteBuffers(2, hostBuffers);
}

// What one frame reads back from the GPU: at most 1/200 of the frame's bytes.
TEST(GlEnhancerTest, ReadbackIsASmallShareOfTheFrame) {
  HeadlessContext context;
  REQUIRE_CONTEXT(context);
  const nv21_test::RgbImage photo = nv21_test::readPng(nv21_test::samplePath("chelsea.png"));
  const std::pair<uint32_t, uint32_t> sizes[] = {{1920, 1080}, {640, 480}, {72, 72}, {333, 205}};
  for (const auto& [width, height] : sizes) {
    LumivexGlEnhancer enhancer(width, height);
    enhancer.init();
    EXPECT_EQ(enhancer.lastReadbackBytes(), 0u);
    const GlFrame gl(width, height);
    gl.enhance(enhancer, photoFrame(photo, width, height));
    const uint64_t frameBytes = uint64_t{4} * width * height;
    EXPECT_GT(enhancer.lastReadbackBytes(), 0u) << width << "x" << height;
    EXPECT_LE(enhancer.lastReadbackBytes() * 200, frameBytes) << width << "x" << height;
  }
}

// init and release again and again, two enhancers in one context, one per context on two
// threads: each keeps its own bytes.
TEST(GlEnhancerTest, Lifecycle) {
  const nv21_test::RgbImage photo = nv21_test::readPng(nv21_test::samplePath("astronaut.png"));
  const RgbaFrame first = photoFrame(photo, 240, 160, 0, 0);
  const RgbaFrame second = photoFrame(photo, 176, 136, 9, -30);
  LumivexAppApi apiFirst(240, 160), apiSecond(176, 136);
  apiFirst.init();
  apiSecond.init();
  const Bytes expectedFirst = cpuOutput(apiFirst, first);
  const Bytes expectedSecond = cpuOutput(apiSecond, second);
  {
    HeadlessContext context;
    REQUIRE_CONTEXT(context);
    const GlFrame glFirst(240, 160), glSecond(176, 136);
    LumivexGlEnhancer a(240, 160), b(176, 136);
    for (int round = 0; round < 4; ++round) {
      a.init();
      if (round % 2 == 0) a.init();  // a second init releases the first
      b.init();
      EXPECT_EQ(glFirst.enhance(a, first), expectedFirst) << round;
      EXPECT_EQ(glSecond.enhance(b, second), expectedSecond) << round;
      a.release();
      a.release();  // again: nothing
      b.release();
    }
  }
  bool skipped = false;
  auto worker = [&](const RgbaFrame& frame, const Bytes& expected, bool& matched) {
    HeadlessContext context;
    if (!context.ready) {
      skipped = true;
      return;
    }
    const GlFrame gl(frame.width, frame.height);
    LumivexGlEnhancer enhancer(frame.width, frame.height);
    enhancer.init();
    matched = true;
    for (int i = 0; i < 3; ++i) {
      enhancer.restartTemporal();
      matched = matched && gl.enhance(enhancer, frame) == expected;
    }
    enhancer.release();
  };
  bool matchedFirst = false, matchedSecond = false;
  std::thread one(worker, std::cref(first), std::cref(expectedFirst), std::ref(matchedFirst));
  std::thread two(worker, std::cref(second), std::cref(expectedSecond), std::ref(matchedSecond));
  one.join();
  two.join();
  if (skipped) GTEST_SKIP() << "no headless context on a second thread";
  EXPECT_TRUE(matchedFirst);
  EXPECT_TRUE(matchedSecond);
}

std::string glFatalLine(const std::string& call, const std::string& message) {
  return testing_support::wholeOutput("veld-2\\.6\\.1\\.rc1-45-gf1f9842: OpenCV Error: [^\n]+ \\(" +
                                      call + ": " + message +
                                      "\\) in [^\n]+, file [^\n]+, line [0-9]+");
}

// The misuses, each in a death test's child.
void processBeforeInit() {
  LumivexGlEnhancer enhancer(128, 128);
  uint32_t x = 0, y = 0, w = 0, h = 0;
  enhancer.process(1, GL_TEXTURE_2D, 0, x, y, w, h);
}
void processWithTarget(GLenum target, bool cubeMapInput) {
  HeadlessContext context;
  if (!context.ready) abort();
  LumivexGlEnhancer enhancer(128, 128);
  enhancer.init();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (cubeMapInput) {
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);  // now a cube map: not a 2D texture
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  }
  uint32_t x = 0, y = 0, w = 0, h = 0;
  enhancer.process(texture, target, 0, x, y, w, h);
}

// Misuse ends in the fatal line naming the call.
TEST(GlEnhancerDeathTest, MisuseEndsInTheFatalLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      LumivexGlEnhancer(128, 128).init(),
      glFatalLine("LumivexGlEnhancer::init", "no current OpenGL ES context on this thread"));
  EXPECT_DEATH(processBeforeInit(),
               glFatalLine("LumivexGlEnhancer::process", "called before init"));
  EXPECT_DEATH(LumivexGlEnhancer(128, 128).setStrength(1.5f),
               glFatalLine("LumivexGlEnhancer::setStrength", "strength 1.5 is not within 0 to 1"));
  HeadlessContext probe;
  REQUIRE_CONTEXT(probe);
  EXPECT_DEATH(
      processWithTarget(GL_TEXTURE_3D, false),
      glFatalLine("LumivexGlEnhancer::process",
                  "inputTarget 0x806f is neither GL_TEXTURE_2D nor GL_TEXTURE_EXTERNAL_OES"));
  EXPECT_DEATH(
      processWithTarget(GL_TEXTURE_2D, true),
      glFatalLine("LumivexGlEnhancer::process",
                  "GL error 0x502 \\(GL_INVALID_OPERATION\\) after binding the input texture"));
}

}  // namespace
}  // namespace orvan
