// The RGBA front end as a host uses it: one object per frame size (0..600 each way), several
// frames per object, caller frames padded or packed and ending exactly where their memory ends,
// in place or not. Checks on every frame: the region reported, the input unchanged, bytes
// outside the region and padding kept, alpha 255 inside the region, the colours passed through
// below the smallest processed side, grey kept grey, and the same bytes as a second object fed
// the same frames out of place with packed rows. Between frames both objects get the same
// controls (strength, turn and mirror, temporal restart, threads); below strength 1 alpha lies
// between the input's and 255; a turned frame has the turned size, and its output is checked
// whole against the reference's, its region against the turned size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>

#include "frame_support.h"
#include "fuzz_support.h"
#include "lumivex.h"

namespace {

using namespace orvan::fuzzing;

int processInto(orvan::LumivexAppApi& api, const Plane& in, Plane& out, uint32_t region[4]) {
  return api.process(in.data(), in.strideParameter(), out.data(), out.strideParameter(), region[0],
                     region[1], region[2], region[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t width = input.ConsumeIntegralInRange<uint32_t>(0, kMaxSide);
  const uint32_t height = input.ConsumeIntegralInRange<uint32_t>(0, kMaxSide);
  const Layout inLayout = consumeLayout(input), outLayout = consumeLayout(input);
  FrontEndRun run(input, width, height);
  const bool inPlace = run.inPlace, passThrough = run.passThrough;
  Rng rng(input.ConsumeIntegral<uint32_t>());

  const Layout packed{0, true};
  orvan::LumivexAppApi api(width, height), reference(width, height);
  OutputTurn turn;
  float strength = 1.0f;
  for (uint32_t frame = 0; frame < run.frames; ++frame) {
    const FrameControlsChoice controls = FrameControlsChoice::consume(input, inPlace);
    controls.apply(api);
    controls.apply(reference);
    turn.follow(controls);
    if (controls.setStrength) strength = controls.strength;
    const bool beforeInit = run.beforeInit(frame);
    const uint32_t processedWidth = run.processedWidth(frame);
    const uint32_t processedHeight = run.processedHeight(frame);
    run.initOnce(frame, api, reference);
    Plane in = makePlane(height, 4 * width, inLayout);
    fillContent(in, input.ConsumeIntegralInRange<uint32_t>(0, 3), rng, 4);
    const bool grey = input.ConsumeBool();
    for (uint32_t y = 0; grey && y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        in.row(y)[4 * x + 1] = in.row(y)[4 * x + 2] = in.row(y)[4 * x];
    const Plane original = copyPlane(in, packed);

    const uint32_t outWidth = turn.transposed() ? height : width;
    const uint32_t outHeight = turn.transposed() ? width : height;
    Plane separate = makePlane(outHeight, 4 * outWidth, outLayout);
    separate.fillRows(rng);  // what the caller had there before
    Plane& out = inPlace ? in : separate;
    const Plane before = copyPlane(out, packed);

    uint32_t region[4] = {~0u, ~0u, ~0u, ~0u};
    check(processInto(api, in, out, region) == 1, "process returned other than 1");
    if (turn.turned()) {
      // The whole output is the turned frame, border included: the reference's, whole.
      const uint32_t regionWidth = turn.transposed() ? processedHeight : processedWidth;
      const uint32_t regionHeight = turn.transposed() ? processedWidth : processedHeight;
      check(region[2] == regionWidth && region[3] == regionHeight &&
                region[0] + region[2] <= outWidth && region[1] + region[3] <= outHeight,
            "%ux%u turned %u/%d: region (%u, %u, %u, %u)", width, height, turn.rotation,
            turn.mirror, region[0], region[1], region[2], region[3]);
      check(out.paddingIntact(), "%ux%u turned: process wrote into the output's padding", width,
            height);
      if (!inPlace) {
        check(samePlane(in, original), "%ux%u turned: process changed its input", width, height);
      }
      Plane referenceOut = makePlane(outHeight, 4 * outWidth, packed);
      processInto(reference, original, referenceOut, region);
      check(samePlane(out, referenceOut),
            "%ux%u frame %u turned %u/%d: the result depends on layout or aliasing", width, height,
            frame, turn.rotation, turn.mirror);
      continue;
    }
    check(region[0] == 0 && region[1] == 0 && region[2] == processedWidth &&
              region[3] == processedHeight,
          "%ux%u: region (%u, %u, %u, %u)", width, height, region[0], region[1], region[2],
          region[3]);
    if (!inPlace) {
      check(samePlane(in, original) && in.paddingIntact(), "%ux%u: process changed its input",
            width, height);
    }
    check(out.paddingIntact(), "%ux%u frame %u: process wrote into the output's padding", width,
          height, frame);
    check(outsideRegionKept(before, out, processedHeight, 4 * processedWidth),
          "%ux%u frame %u: process wrote outside the region", width, height, frame);
    for (uint32_t y = 0; y < processedHeight; ++y) {
      for (uint32_t x = 0; x < processedWidth; ++x) {
        const uint8_t* p = out.row(y) + 4 * size_t{x};
        const uint8_t* q = original.row(y) + 4 * size_t{x};
        check(strength < 1.0f ? p[3] >= q[3] : p[3] == 255, "%ux%u: alpha %u at (%u, %u)", width,
              height, p[3], x, y);
        check(!grey || (p[0] == p[1] && p[1] == p[2]),
              "%ux%u: grey input became (%u, %u, %u) at (%u, %u)", width, height, p[0], p[1], p[2],
              x, y);
        check(!(passThrough || beforeInit) || std::memcmp(p, q, 3) == 0,
              "%ux%u: a frame without an engine changed colour at (%u, %u)", width, height, x, y);
      }
    }
    if (!beforeInit) {
      Plane referenceOut = makePlane(height, 4 * width, packed);
      processInto(reference, original, referenceOut, region);
      check(sameRegion(out, referenceOut, processedHeight, 4 * processedWidth),
            "%ux%u frame %u: the result depends on layout or aliasing (in place %d)", width, height,
            frame, inPlace);
    }
  }
  api.release();
  api.release();  // releasing twice is harmless
  check(api.engine == nullptr, "release left the engine pointer set");
  reference.release();
  return 0;
}
