#include <algorithm>

#include "api/front_end.h"
#include "boundary/call_boundary.h"
#include "boundary/plane_checks.h"
#include "engine/rgba_frame_engine.h"
#include "lumivex.h"
#include "stages/oriented_plane.h"
#include "stages/tone_output.h"

namespace orvan {

namespace {

constexpr char kClass[] = "LumivexAppApi";
constexpr char kProcess[] = "LumivexAppApi::process";
constexpr char kSetStrength[] = "LumivexAppApi::setStrength";
constexpr char kSetOutputRotation[] = "LumivexAppApi::setOutputRotation";
constexpr char kRestartTemporal[] = "LumivexAppApi::restartTemporal";

// The conversions and the tone maps share their rows with the pool unless the caller limits it.
constexpr FrameControls kDefaults{0};
constexpr FrontEndKind kKind{kClass,
                             "LumivexAppApi::init",
                             "LumivexAppApi::release",
                             "LumivexAppApi::setThreadCount",
                             kSetStrength,
                             kSetOutputRotation,
                             kRestartTemporal,
                             buildRgbaFrameEngine,
                             kDefaults};

constexpr uint32_t kBlockRowsOfTile = 8;  // rows of a pass-through tile
constexpr uint32_t kPassTileBytes = 256;  // and the bytes of its rows (64 pixels)

// Pass-through of a frame without an engine: the colours unchanged, alpha 255, as every pixel
// of a processed region gets. Row by row from the top, so input and output may be one buffer.
void copyOpaque(const cv::Mat& source, cv::Mat& destination) {
  for (int y = 0; y < source.rows; ++y) {
    const uint8_t* in = source.ptr<uint8_t>(y);
    uint8_t* out = destination.ptr<uint8_t>(y);
    for (int x = 0; x < 4 * source.cols; x += 4) {
      out[x] = in[x];
      out[x + 1] = in[x + 1];
      out[x + 2] = in[x + 2];
      out[x + 3] = 255;
    }
  }
}

// Both frames as the call will read or write them, checked.
struct FramePlanes {
  PlaneArgument input, output;
};

// The output may be the input exactly, except when it is transposed (90 or 270 degrees: height
// pixels wide).
FramePlanes checkArguments(uint32_t width, uint32_t height, bool transposed, const uint8_t* input,
                           uint32_t inputStride, const uint8_t* output, uint32_t outputStride) {
  checkSide(kProcess, "width", width);
  checkSide(kProcess, "height", height);
  const FramePlanes planes{
      rgbaPlane(kProcess, "input", "inputStride", input, width, height, inputStride),
      rgbaPlane(kProcess, "output", "outputStride", output, transposed ? height : width,
                transposed ? width : height, outputStride)};
  checkPlanesApart(kProcess, {&planes.input}, {{planes.output, &planes.input}}, !transposed);
  return planes;
}

// A frame with a strength below 1 or a turned output; returns the region in output
// coordinates. A turned output over its own input reads from a copy of the input, made into
// the engine's kept plane.
PlaneRect processControlled(EnhanceEngine* engine, const FrameControls& controls,
                            const FramePlanes& planes, uint32_t processedWidth,
                            uint32_t processedHeight) {
  const Orientation orientation{controls.rotation, controls.mirror};
  const cv::Mat inputImage = planes.input.header(), outputImage = planes.output.header();
  uint8_t* const output = outputImage.data;
  const uint32_t width = static_cast<uint32_t>(inputImage.cols);
  const uint32_t height = static_cast<uint32_t>(inputImage.rows);
  ToneOutput finish;
  finish.weight = blendWeight(controls.strength);
  finish.toneWeight = toneBlendWeight(controls.strength);
  finish.turned = !orientation.upright();
  finish.plane = OrientedPlane(orientation, width, height, 4, output, planes.output.step());
  cv::Mat input = inputImage;
  if (finish.turned && inputImage.data == output) {
    // In place: read from a copy, the engine's kept one (an object without one passes frames
    // below 72 x 72 through).
    if (engine != nullptr) {
      inputImage.copyTo(engine->inPlaceSource[0]);
      input = engine->inPlaceSource[0];
    } else {
      input = inputImage.clone();
    }
  }
  const cv::Rect rect(0, 0, static_cast<int>(processedWidth), static_cast<int>(processedHeight));
  cv::Mat outputRegion = finish.turned ? cv::Mat() : outputImage(rect);  // upright: input's size
  if (engine != nullptr) {
    static_cast<RgbaFrameEngine*>(engine)->runRgbaFrame(input(rect), outputRegion, finish);
  } else {
    // Passed through: the enhanced frame is the input made opaque, tile by tile.
    uint8_t tile[kBlockRowsOfTile * kPassTileBytes];
    constexpr uint32_t kTilePixels = kPassTileBytes / 4;
    for (uint32_t y = 0; y < processedHeight; y += kBlockRowsOfTile) {
      const uint32_t rows = std::min(kBlockRowsOfTile, processedHeight - y);
      const uint8_t* in = input.ptr<uint8_t>(static_cast<int>(y));
      for (uint32_t x = 0; x < processedWidth; x += kTilePixels) {
        const uint32_t pixels = std::min(kTilePixels, processedWidth - x);
        const cv::Mat source = input(cv::Rect(static_cast<int>(x), static_cast<int>(y),
                                              static_cast<int>(pixels), static_cast<int>(rows)));
        cv::Mat opaque(static_cast<int>(rows), static_cast<int>(pixels), CV_8UC4, tile,
                       kPassTileBytes);
        copyOpaque(source, opaque);
        finishToneTile(
            finish, in + 4 * x, input.step[0], tile, kPassTileBytes, rows, 4 * pixels,
            finish.turned ? nullptr : outputRegion.ptr<uint8_t>(static_cast<int>(y)) + 4 * x,
            finish.turned ? 0 : outputRegion.step[0], y, x, 4);
      }
    }
  }
  if (finish.turned)
    finish.plane.storeBorder(input.data, input.step[0], processedWidth, processedHeight);
  return finish.plane.turnedRegion(processedWidth, processedHeight);
}

}  // namespace

void LumivexAppApi::init() noexcept {
  initObject(kKind, engine, this, width, height, processedWidth, processedHeight);
}

void LumivexAppApi::release() noexcept { releaseObject(kKind, engine, this); }

void LumivexAppApi::setThreadCount(uint32_t threads) noexcept {
  setObjectThreadCount(kKind, engine, this, threads);
}

void LumivexAppApi::setStrength(float strength) noexcept {
  setObjectStrength(kKind, engine, this, strength);
}

void LumivexAppApi::setOutputRotation(uint32_t degreesClockwise, bool mirror) noexcept {
  setObjectRotation(kKind, engine, this, degreesClockwise, mirror);
}

void LumivexAppApi::restartTemporal() noexcept { restartObjectTemporal(kKind, engine); }

int LumivexAppApi::process(const uint8_t* input, uint32_t inputStride, uint8_t* output,
                           uint32_t outputStride, uint32_t& regionX, uint32_t& regionY,
                           uint32_t& regionWidth, uint32_t& regionHeight) noexcept {
  return guardedCall(kProcess, [&] {
    ObjectCallMark mark(engine, ObjectCall::kProcess, kClass, kProcess);
    EnhanceEngine* frameEngine = mark.engine();
    const FrameControls controls = currentControls(frameEngine, this, kDefaults);
    const bool transposed = controls.rotation == 90 || controls.rotation == 270;
    const FramePlanes planes =
        checkArguments(width, height, transposed, input, inputStride, output, outputStride);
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
    const cv::Rect rect =
        reportRegion(processedWidth, processedHeight, regionX, regionY, regionWidth, regionHeight);
    const cv::Mat inputRegion = planes.input.header()(rect);
    cv::Mat outputRegion = planes.output.header()(rect);
    if (frameEngine == nullptr) {
      copyOpaque(inputRegion, outputRegion);
      return 1;
    }
    // The engine's own planes, or each band of them, hold the input region's rows before any
    // of those rows is written, so input and output may share their memory.
    static_cast<RgbaFrameEngine*>(frameEngine)->runRgbaFrame(inputRegion, outputRegion);
    return 1;
  });
}

}  // namespace orvan
