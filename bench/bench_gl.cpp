// The GL enhancer's CPU cost against the CPU front end's, at 1920x1080 on the sample photo, in
// one run: batches of each interleaved, each side's fastest frame kept. The GL side counts the
// calling thread's CPU time in process (the measurements, the parameters, the GL calls and the
// driver's work on that thread; the library starts no workers for it), with the software
// renderer's own threads standing for the GPU; the previous frame's draws are finished first.
// The CPU side counts the whole process's CPU time in LumivexAppApi::process (the caller and
// the pool's workers). Counters, in microseconds: gl_cpu_us, gl_wall_us (process returning,
// the renderer's readback wait included), app_cpu_us, app_wall_us, cpu_ratio =
// gl_cpu_us / app_cpu_us, and each side's median CPU time per frame (gl_cpu_median_us,
// app_cpu_median_us): on a shared machine the spread is wide, and the fastest frames are the
// ones least disturbed.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "lumivex.h"
#include "lumivex_gl.h"
#include "photo_frames.h"
#include "support/headless_gl.h"

namespace orvan {
namespace {

double clockMicros(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double wallMicros() {
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void BM_GlEnhancerCpuAgainstAppApi(benchmark::State& state) {
  const uint32_t width = 1920, height = 1080;
  testing_support::HeadlessContext context;
  if (!context.ready) {
    state.SkipWithError(("no headless OpenGL ES 3: " + context.reason).c_str());
    return;
  }
  const bench_support::PhotoFrame& frame = bench_support::photoFrame(width, height);
  GLuint input = 0, target = 0, framebuffer = 0;
  glGenTextures(1, &input);
  glBindTexture(GL_TEXTURE_2D, input);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                  frame.rgba.data());
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  LumivexGlEnhancer enhancer(width, height);
  enhancer.init();
  LumivexAppApi api(width, height);
  api.init();
  bench_support::Bytes output(frame.rgba.size());
  uint32_t x, y, w, h;
  // Warm both: shader compilation, first allocations.
  for (int i = 0; i < 3; ++i) {
    enhancer.process(input, GL_TEXTURE_2D, framebuffer, x, y, w, h);
    glFinish();
    api.process(frame.rgba.data(), 0, output.data(), 0, x, y, w, h);
  }
  double glCpu = 1e30, glWall = 1e30, appCpu = 1e30, appWall = 1e30;
  std::vector<double> glCpus, appCpus;
  constexpr int kBatch = 5;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      glFinish();
      const double c0 = clockMicros(CLOCK_THREAD_CPUTIME_ID), w0 = wallMicros();
      enhancer.process(input, GL_TEXTURE_2D, framebuffer, x, y, w, h);
      const double c1 = clockMicros(CLOCK_THREAD_CPUTIME_ID), w1 = wallMicros();
      glCpu = std::min(glCpu, c1 - c0);
      glCpus.push_back(c1 - c0);
      glWall = std::min(glWall, w1 - w0);
    }
    glFinish();
    for (int i = 0; i < kBatch; ++i) {
      const double c0 = clockMicros(CLOCK_PROCESS_CPUTIME_ID), w0 = wallMicros();
      api.process(frame.rgba.data(), 0, output.data(), 0, x, y, w, h);
      const double c1 = clockMicros(CLOCK_PROCESS_CPUTIME_ID), w1 = wallMicros();
      appCpu = std::min(appCpu, c1 - c0);
      appCpus.push_back(c1 - c0);
      appWall = std::min(appWall, w1 - w0);
    }
  }
  state.counters["gl_cpu_us"] = glCpu;
  state.counters["gl_wall_us"] = glWall;
  state.counters["app_cpu_us"] = appCpu;
  state.counters["app_wall_us"] = appWall;
  state.counters["cpu_ratio"] = glCpu / appCpu;
  state.counters["gl_cpu_median_us"] = median(glCpus);
  state.counters["app_cpu_median_us"] = median(appCpus);
  state.counters["readback_bytes"] = static_cast<double>(enhancer.lastReadbackBytes());
  enhancer.release();
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &input);
  glDeleteTextures(1, &target);
}
BENCHMARK(BM_GlEnhancerCpuAgainstAppApi)->Iterations(40)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
