// The NV21 front end as a host uses it: one object per frame size (0..600 each way), several
// frames per object, caller planes padded or packed and ending exactly where their memory
// ends, in place or not. Checks on every frame: the region reported, input planes unchanged,
// bytes outside the region and padding kept, pass-through below the smallest processed side,
// neutral chroma kept neutral, and the same bytes as a second object fed the same frames out of
// place with packed planes (so neither layout nor aliasing changes a result). Between frames
// both objects get the same controls (strength, turn and mirror, temporal restart, threads);
// a turned frame's planes have the turned size, and its output is checked whole against the
// reference's, its region against the turned size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>

#include "frame_support.h"
#include "fuzz_support.h"
#include "lumivex.h"

namespace {

using namespace orvan::fuzzing;

struct Nv21Planes {
  Plane luma, chroma;
};

Nv21Planes makeFrame(uint32_t width, uint32_t height, Layout luma, Layout chroma) {
  return {makePlane(height, width, luma), makePlane(height / 2, 2 * (width / 2), chroma)};
}

// The output planes of a frame turned as `turn` says.
Nv21Planes makeOutput(uint32_t width, uint32_t height, const OutputTurn& turn, Layout luma,
                      Layout chroma) {
  return turn.transposed() ? makeFrame(height, width, luma, chroma)
                           : makeFrame(width, height, luma, chroma);
}

int processInto(orvan::LumivexWrapper& wrapper, const Nv21Planes& in, Nv21Planes& out,
                uint32_t region[4]) {
  return wrapper.process(in.luma.data(), in.chroma.data(), in.luma.strideParameter(),
                         in.chroma.strideParameter(), out.luma.data(), out.chroma.data(),
                         out.luma.strideParameter(), out.chroma.strideParameter(), region[0],
                         region[1], region[2], region[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t width = input.ConsumeIntegralInRange<uint32_t>(0, kMaxSide);
  const uint32_t height = input.ConsumeIntegralInRange<uint32_t>(0, kMaxSide);
  const Layout inLuma = consumeLayout(input), inChroma = consumeLayout(input);
  const Layout outLuma = consumeLayout(input), outChroma = consumeLayout(input);
  FrontEndRun run(input, width, height);
  const bool inPlace = run.inPlace, passThrough = run.passThrough;
  Rng rng(input.ConsumeIntegral<uint32_t>());

  const Layout packed{0, true};
  orvan::LumivexWrapper wrapper(width, height), reference(width, height);
  OutputTurn turn;
  for (uint32_t frame = 0; frame < run.frames; ++frame) {
    const FrameControlsChoice controls = FrameControlsChoice::consume(input, inPlace);
    controls.apply(wrapper);
    controls.apply(reference);
    turn.follow(controls);
    const bool beforeInit = run.beforeInit(frame);
    const uint32_t processedWidth = run.processedWidth(frame);
    const uint32_t processedHeight = run.processedHeight(frame);
    run.initOnce(frame, wrapper, reference);
    Nv21Planes in = makeFrame(width, height, inLuma, inChroma);
    const uint32_t lumaMode = input.ConsumeIntegralInRange<uint32_t>(0, 3);
    const uint32_t chromaMode = input.ConsumeIntegralInRange<uint32_t>(0, 4);
    fillContent(in.luma, lumaMode, rng, 1);
    if (chromaMode == 4) {  // neutral: no colour to scale
      for (uint32_t y = 0; y < in.chroma.rows(); ++y)
        std::memset(in.chroma.row(y), 128, in.chroma.rowBytes());
    } else {
      fillContent(in.chroma, chromaMode, rng, 2);
    }
    const Nv21Planes original = {copyPlane(in.luma, packed), copyPlane(in.chroma, packed)};

    Nv21Planes separate = makeOutput(width, height, turn, outLuma, outChroma);
    separate.luma.fillRows(rng);  // what the caller had there before
    separate.chroma.fillRows(rng);
    Nv21Planes& out = inPlace ? in : separate;
    const Nv21Planes before = {copyPlane(out.luma, packed), copyPlane(out.chroma, packed)};

    uint32_t region[4] = {~0u, ~0u, ~0u, ~0u};
    check(processInto(wrapper, in, out, region) == 1, "process returned other than 1");
    if (turn.turned()) {
      // The whole output is the turned frame, border included: the reference's, whole.
      const uint32_t regionWidth = turn.transposed() ? processedHeight : processedWidth;
      const uint32_t regionHeight = turn.transposed() ? processedWidth : processedHeight;
      check(region[2] == regionWidth && region[3] == regionHeight &&
                region[0] + region[2] <= out.luma.rowBytes() &&
                region[1] + region[3] <= out.luma.rows(),
            "%ux%u turned %u/%d: region (%u, %u, %u, %u)", width, height, turn.rotation,
            turn.mirror, region[0], region[1], region[2], region[3]);
      check(out.luma.paddingIntact() && out.chroma.paddingIntact(),
            "%ux%u turned: process wrote into the output's padding", width, height);
      if (!inPlace) {
        check(samePlane(in.luma, original.luma) && samePlane(in.chroma, original.chroma),
              "%ux%u turned: process changed its input", width, height);
      }
      Nv21Planes referenceOut = makeOutput(width, height, turn, packed, packed);
      processInto(reference, original, referenceOut, region);
      check(samePlane(out.luma, referenceOut.luma) && samePlane(out.chroma, referenceOut.chroma),
            "%ux%u frame %u turned %u/%d: the result depends on layout or aliasing", width, height,
            frame, turn.rotation, turn.mirror);
      continue;
    }
    check(region[0] == 0 && region[1] == 0 && region[2] == processedWidth &&
              region[3] == processedHeight,
          "%ux%u: region (%u, %u, %u, %u)", width, height, region[0], region[1], region[2],
          region[3]);
    const uint32_t chromaRows = processedHeight / 2, chromaBytes = 2 * (processedWidth / 2);
    if (!inPlace) {
      check(samePlane(in.luma, original.luma) && samePlane(in.chroma, original.chroma),
            "%ux%u: process changed its input", width, height);
      check(in.luma.paddingIntact() && in.chroma.paddingIntact(),
            "%ux%u: process wrote into the input's padding", width, height);
    }
    check(out.luma.paddingIntact() && out.chroma.paddingIntact(),
          "%ux%u frame %u: process wrote into the output's padding", width, height, frame);
    check(outsideRegionKept(before.luma, out.luma, processedHeight, processedWidth) &&
              outsideRegionKept(before.chroma, out.chroma, chromaRows, chromaBytes),
          "%ux%u frame %u: process wrote outside the region", width, height, frame);
    if (passThrough || beforeInit) {
      check(sameRegion(out.luma, original.luma, processedHeight, processedWidth) &&
                sameRegion(out.chroma, original.chroma, chromaRows, chromaBytes),
            "%ux%u: a frame without an engine was not passed through", width, height);
    }
    if (chromaMode == 4) {
      for (uint32_t y = 0; y < chromaRows; ++y)
        for (uint32_t x = 0; x < chromaBytes; ++x)
          check(out.chroma.row(y)[x] == 128, "%ux%u: neutral chroma became %u at (%u, %u)", width,
                height, out.chroma.row(y)[x], x, y);
    }
    if (!beforeInit) {
      Nv21Planes referenceOut = makeFrame(width, height, packed, packed);
      processInto(reference, original, referenceOut, region);
      check(sameRegion(out.luma, referenceOut.luma, processedHeight, processedWidth) &&
                sameRegion(out.chroma, referenceOut.chroma, chromaRows, chromaBytes),
            "%ux%u frame %u: the result depends on layout or aliasing (in place %d)", width, height,
            frame, inPlace);
    }
  }
  wrapper.release();
  wrapper.release();  // releasing twice is harmless
  check(wrapper.engine == nullptr, "release left the engine pointer set");
  reference.release();
  return 0;
}
