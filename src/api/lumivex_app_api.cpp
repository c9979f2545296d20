#include "api/front_end.h"
#include "boundary/call_boundary.h"
#include "boundary/plane_checks.h"
#include "engine/rgba_frame_engine.h"
#include "lumivex.h"

namespace orvan {

namespace {

constexpr char kClass[] = "LumivexAppApi";
constexpr char kInit[] = "LumivexAppApi::init";
constexpr char kProcess[] = "LumivexAppApi::process";
constexpr char kRelease[] = "LumivexAppApi::release";
constexpr char kSetThreadCount[] = "LumivexAppApi::setThreadCount";

// The conversions and the tone maps share their rows with the pool unless the caller limits it.
constexpr FrameControls kDefaults{0};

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

// Both frames as the call will read or write them; the output may be the input exactly.
void checkArguments(uint32_t width, uint32_t height, const uint8_t* input, uint32_t inputStride,
                    const uint8_t* output, uint32_t outputStride) {
  checkSide(kProcess, "width", width);
  checkSide(kProcess, "height", height);
  const PlaneArgument in = rgbaPlane("input", "inputStride", input, width, height, inputStride);
  const PlaneArgument out =
      rgbaPlane("output", "outputStride", output, width, height, outputStride);
  checkPlane(kProcess, in);
  checkPlane(kProcess, out);
  checkNoOverlap(kProcess, out, in, true);
}

}  // namespace

void LumivexAppApi::init() noexcept {
  guardedCall(kInit, [this] {
    ObjectCallMark mark(engine, ObjectCall::kInit, kClass, kInit);
    checkFrameSize(kInit, width, height);
    initFrontEnd(mark.engine(), this, width, height, processedWidth, processedHeight,
                 buildRgbaFrameEngine, kDefaults);
  });
}

void LumivexAppApi::release() noexcept {
  guardedCall(kRelease, [this] {
    ObjectCallMark mark(engine, ObjectCall::kRelease, kClass, kRelease);
    releaseFrontEnd(mark.engine(), this);
  });
}

void LumivexAppApi::setThreadCount(uint32_t threads) noexcept {
  guardedCall(kSetThreadCount, [&] {
    ObjectCallMark mark(engine, ObjectCall::kSetThreadCount, kClass, kSetThreadCount);
    checkThreadCount(kSetThreadCount, threads);
    changeControls(mark.engine(), this, kDefaults,
                   [threads](FrameControls& controls) { controls.threads = threads; });
  });
}

int LumivexAppApi::process(const uint8_t* input, uint32_t inputStride, uint8_t* output,
                           uint32_t outputStride, uint32_t& regionX, uint32_t& regionY,
                           uint32_t& regionWidth, uint32_t& regionHeight) noexcept {
  return guardedCall(kProcess, [&] {
    ObjectCallMark mark(engine, ObjectCall::kProcess, kClass, kProcess);
    checkArguments(width, height, input, inputStride, output, outputStride);
    checkProcessedSize(kProcess, mark.engine(), width, height, processedWidth, processedHeight);
    const cv::Mat inputImage = wrapPlane(input, height, width, CV_8UC4, inputStride);
    const cv::Mat outputImage = wrapPlane(output, height, width, CV_8UC4, outputStride);
    const cv::Rect rect =
        reportRegion(processedWidth, processedHeight, regionX, regionY, regionWidth, regionHeight);
    const cv::Mat inputRegion = inputImage(rect);
    cv::Mat outputRegion = outputImage(rect);
    EnhanceEngine* frameEngine = mark.engine();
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
