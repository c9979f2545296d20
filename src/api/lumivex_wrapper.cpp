/*
 * Enhances NV21 camera-style frames, a luma plane plus a plane of V,U pairs, for a host that owns
 * all the memory. A frame passes through a guard, a claim on the object's engine, argument checks,
 * and then one of two routes. Plain controls run the engine straight from input to output regions,
 * while a reduced strength or a turned output goes through a route that also configures the tone
 * stages. On both routes a null engine means the frame is carried over unenhanced. The setup and
 * control methods delegate to helpers shared through one descriptor, and what they set is read at
 * the start of the next frame.
 */
#include "api/front_end.h"
#include "boundary/call_boundary.h"
#include "boundary/plane_checks.h"
#include "engine/enhance_engine.h"
#include "engine/tone_map_bands.h"
#include "lumivex.h"
#include "stages/chroma_tone_stage.h"
#include "stages/luma_tone_stage.h"
#include "stages/oriented_plane.h"
#include "stages/tone_output.h"

namespace orvan {

namespace {

constexpr char kClass[] = "LumivexWrapper";
constexpr char kProcess[] = "LumivexWrapper::process";
constexpr char kSetStrength[] = "LumivexWrapper::setStrength";
constexpr char kSetOutputRotation[] = "LumivexWrapper::setOutputRotation";
constexpr char kRestartTemporal[] = "LumivexWrapper::restartTemporal";

// The engine runs on the calling thread unless the caller asks for more.
constexpr FrameControls kDefaults{};
// The entries are positional, so their order has to follow the fields of FrontEndKind.
constexpr FrontEndKind kKind{kClass,
                             "LumivexWrapper::init",
                             "LumivexWrapper::release",
                             "LumivexWrapper::setThreadCount",
                             kSetStrength,
                             kSetOutputRotation,
                             kRestartTemporal,
                             buildEnhanceEngine,
                             kDefaults};

// The four planes of a frame as the call will read or write them, checked.
struct FramePlanes {
  PlaneArgument inLuma, inChroma, outLuma, outChroma;
};

// Outputs may be the inputs exactly (in place), except when the output is transposed (90 or
// 270 degrees): its planes are height wide.
FramePlanes checkArguments(uint32_t width, uint32_t height, bool transposed, const uint8_t* inLuma,
                           const uint8_t* inChroma, uint32_t inLumaStride, uint32_t inChromaStride,
                           const uint8_t* outLuma, const uint8_t* outChroma, uint32_t outLumaStride,
                           uint32_t outChromaStride) {
  // Sides are checked before the planes because header() later casts rows and columns to int for
  // OpenCV.
  checkSide(kProcess, "width", width);
  checkSide(kProcess, "height", height);
  // A 640 x 480 input turned by 90 degrees needs an output 480 wide and 640 high, so an output
  // luma stride of 480 is then enough.
  const uint32_t outWidth = transposed ? height : width, outHeight = transposed ? width : height;
  // Braced initialisers run left to right, so when several planes are bad, the refusal names the
  // first one in this order.
  const FramePlanes planes{
      lumaPlane(kProcess, "inLuma", "inLumaStride", inLuma, width, height, inLumaStride),
      chromaPlane(kProcess, "inChroma", "inChromaStride", inChroma, width, height, inChromaStride),
      lumaPlane(kProcess, "outLuma", "outLumaStride", outLuma, outWidth, outHeight, outLumaStride),
      chromaPlane(kProcess, "outChroma", "outChromaStride", outChroma, outWidth, outHeight,
                  outChromaStride)};
  // Each output is paired with the one input it may coincide with. The last argument withdraws
  // that permission for transposed outputs, whose rows do not line up with the input's.
  checkPlanesApart(kProcess, {&planes.inLuma, &planes.inChroma},
                   {{planes.outLuma, &planes.inLuma}, {planes.outChroma, &planes.inChroma}},
                   !transposed);
  return planes;
}

// A frame with a strength below 1 or a turned output. The tone stages blend and store their
// tiles; the border is carried to its turned place. A turned output over its own input (180
// degrees or a mirror in place) reads from a copy of the input, made first into the engine's
// kept planes. Returns the region in output coordinates.
PlaneRect processControlled(EnhanceEngine* engine, const FrameControls& controls,
                            const FramePlanes& planes, uint32_t processedWidth,
                            uint32_t processedHeight) {
  const Orientation orientation{controls.rotation, controls.mirror};
  // These headers point at the caller's memory and copy no pixels. header() casts the const away,
  // which is what lets the output planes be written.
  const cv::Mat inLumaPlane = planes.inLuma.header(), inChromaPlane = planes.inChroma.header();
  const cv::Mat outLumaPlane = planes.outLuma.header();
  const cv::Mat outChromaPlane = planes.outChroma.header();
  uint8_t* const outLuma = outLumaPlane.data;
  uint8_t* const outChroma = outChromaPlane.data;
  const uint32_t width = static_cast<uint32_t>(inLumaPlane.cols);
  const uint32_t height = static_cast<uint32_t>(inLumaPlane.rows);
  const OrientedPlane lumaOut(orientation, width, height, 1, outLuma, planes.outLuma.step());
  // One chroma pixel is a V,U pair, hence half the sides and 2 bytes per pixel: a 640 x 480 frame
  // has 320 x 240 pairs.
  const OrientedPlane chromaOut(orientation, width / 2, height / 2, 2, outChroma,
                                planes.outChroma.step());
  // The processed part starts at the input's top left corner, but turning moves it: a 100 x 100
  // frame processed as 96 x 96 and turned by 180 degrees, unmirrored, has its region at x 4, y 4.
  const PlaneRect region = lumaOut.turnedRegion(processedWidth, processedHeight);
  const cv::Rect lumaRect(0, 0, static_cast<int>(processedWidth),
                          static_cast<int>(processedHeight));
  const cv::Rect chromaRect(0, 0, lumaRect.width / 2, lumaRect.height / 2);
  cv::Mat luma = inLumaPlane, chroma = inChromaPlane;
  const bool turned = !orientation.upright();
  // Comparing start addresses is enough, since checkArguments has already refused partial
  // overlaps. One shared plane is reason enough to copy both.
  if (turned && (luma.data == outLuma || chroma.data == outChroma)) {
    // In place: every row is read before any is overwritten, from the engine's copy (an object
    // without one passes frames below 72 x 72 through).
    if (engine != nullptr) {
      // The whole plane is copied, not just the processed part, because storeBorder reads the
      // border from it as well. copyTo keeps the buffer while size and type stay the same.
      inLumaPlane.copyTo(engine->inPlaceSource[0]);
      inChromaPlane.copyTo(engine->inPlaceSource[1]);
      luma = engine->inPlaceSource[0];
      chroma = engine->inPlaceSource[1];
    } else {
      luma = inLumaPlane.clone();
      chroma = inChromaPlane.clone();
    }
  }
  if (engine == nullptr) {  // passed through: the input is the enhanced frame
    if (turned) {
      // With a processed size of 0 x 0 the whole plane counts as border, so this turns the
      // complete frame.
      lumaOut.storeBorder(luma.data, luma.step[0], 0, 0);
      chromaOut.storeBorder(chroma.data, chroma.step[0], 0, 0);
    } else {
      copyRegion(luma(lumaRect), outLumaPlane(lumaRect));  // upright: the input's size
      copyRegion(chroma(chromaRect), outChromaPlane(chromaRect));
    }
    return region;
  }
  ToneOutput lumaTone, chromaTone;
  // Both planes get the same weights, so brightness and colour are blended by the same strength.
  lumaTone.weight = chromaTone.weight = blendWeight(controls.strength);
  lumaTone.toneWeight = chromaTone.toneWeight = toneBlendWeight(controls.strength);
  lumaTone.turned = chromaTone.turned = turned;
  lumaTone.plane = lumaOut;
  chromaTone.plane = chromaOut;
  // Must come before runNv21Frame, as the tone stages use these settings while the frame runs.
  engine->lumaTone().setOutput(lumaTone);
  engine->chromaTone().setOutput(chromaTone);
  const cv::Mat inLumaRegion = luma(lumaRect), inChromaRegion = chroma(chromaRect);
  if (turned) {
    // The stages store into the turned planes themselves; the output ports stay unused.
    runNv21Frame(*engine, inLumaRegion, inChromaRegion, inLumaRegion, inChromaRegion);
    // Carries over what the engine did not process: for 100 x 100 processed as 96 x 96, the last 4
    // luma columns and rows, and the last 2 of chroma. It reads from luma, which is the copy when
    // working in place.
    lumaOut.storeBorder(luma.data, luma.step[0], processedWidth, processedHeight);
    chromaOut.storeBorder(chroma.data, chroma.step[0], processedWidth / 2, processedHeight / 2);
  } else {
    // Only the processed rectangle is handed over, so output pixels outside it are not written
    // here.
    runNv21Frame(*engine, inLumaRegion, inChromaRegion, outLumaPlane(lumaRect),
                 outChromaPlane(chromaRect));
  }
  // The engine outlives the frame and the plain route never calls setOutput, so leftover settings
  // would blend or turn the next plain frame.
  engine->lumaTone().setOutput(ToneOutput{});
  engine->chromaTone().setOutput(ToneOutput{});
  return region;
}

}  // namespace

void LumivexWrapper::init() noexcept {
  initObject(kKind, engine, this, width, height, processedWidth, processedHeight);
}

void LumivexWrapper::release() noexcept { releaseObject(kKind, engine, this); }

void LumivexWrapper::setThreadCount(uint32_t threads) noexcept {
  setObjectThreadCount(kKind, engine, this, threads);
}

void LumivexWrapper::setStrength(float strength) noexcept {
  setObjectStrength(kKind, engine, this, strength);
}

void LumivexWrapper::setOutputRotation(uint32_t degreesClockwise, bool mirror) noexcept {
  setObjectRotation(kKind, engine, this, degreesClockwise, mirror);
}

void LumivexWrapper::restartTemporal() noexcept { restartObjectTemporal(kKind, engine); }

int LumivexWrapper::process(const uint8_t* inLuma, const uint8_t* inChroma, uint32_t inLumaStride,
                            uint32_t inChromaStride, uint8_t* outLuma, uint8_t* outChroma,
                            uint32_t outLumaStride, uint32_t outChromaStride, uint32_t& regionX,
                            uint32_t& regionY, uint32_t& regionWidth,
                            uint32_t& regionHeight) noexcept {
  // A refused call returns 0 through the guard and a finished one returns 1. Any other exception
  // ends the process instead of returning.
  return guardedCall(kProcess, [&] {
    // Declared first so that it covers the whole frame; it is also destroyed when a refusal
    // unwinds.
    ObjectCallMark mark(engine, ObjectCall::kProcess, kClass, kProcess);
    EnhanceEngine* frameEngine = mark.engine();
    // One copy of the controls serves the whole frame. It is needed before the argument checks,
    // because the rotation decides the expected output size.
    const FrameControls controls = currentControls(frameEngine, this, kDefaults);
    const bool transposed = controls.rotation == 90 || controls.rotation == 270;
    const FramePlanes planes =
        checkArguments(width, height, transposed, inLuma, inChroma, inLumaStride, inChromaStride,
                       outLuma, outChroma, outLumaStride, outChromaStride);
    // Has to precede the rectangles below: a region reaching outside its plane would raise an
    // OpenCV error, which is fatal here, not a refusal.
    checkProcessedSize(kProcess, frameEngine, width, height, processedWidth, processedHeight);
    if (!controls.plain()) {
      const PlaneRect region =
          processControlled(frameEngine, controls, planes, processedWidth, processedHeight);
      regionX = region.x;
      regionY = region.y;
      regionWidth = region.width;
      regionHeight = region.height;
      return 1;
    }
    const cv::Rect lumaRect =
        reportRegion(processedWidth, processedHeight, regionX, regionY, regionWidth, regionHeight);
    const cv::Rect chromaRect(lumaRect.x, lumaRect.y, lumaRect.width / 2, lumaRect.height / 2);
    const cv::Mat inLumaRegion = planes.inLuma.header()(lumaRect);
    const cv::Mat inChromaRegion = planes.inChroma.header()(chromaRect);
    const cv::Mat outLumaRegion = planes.outLuma.header()(lumaRect);
    const cv::Mat outChromaRegion = planes.outChroma.header()(chromaRect);
    if (frameEngine == nullptr) {
      copyRegion(inLumaRegion, outLumaRegion);
      copyRegion(inChromaRegion, outChromaRegion);
      return 1;
    }
    runNv21Frame(*frameEngine, inLumaRegion, inChromaRegion, outLumaRegion, outChromaRegion);
    return 1;
  });
}

}  // namespace orvan
