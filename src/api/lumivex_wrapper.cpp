#include "api/front_end.h"
#include "boundary/call_boundary.h"
#include "boundary/plane_checks.h"
#include "engine/enhance_engine.h"
#include "lumivex.h"

namespace orvan {

namespace {

constexpr char kClass[] = "LumivexWrapper";
constexpr char kInit[] = "LumivexWrapper::init";
constexpr char kProcess[] = "LumivexWrapper::process";
constexpr char kRelease[] = "LumivexWrapper::release";
constexpr char kSetThreadCount[] = "LumivexWrapper::setThreadCount";

// The engine runs on the calling thread unless the caller asks for more.
constexpr FrameControls kDefaults{};

// Every plane as the call will read or write it; outputs may be the inputs exactly (in place).
void checkArguments(uint32_t width, uint32_t height, const uint8_t* inLuma, const uint8_t* inChroma,
                    uint32_t inLumaStride, uint32_t inChromaStride, const uint8_t* outLuma,
                    const uint8_t* outChroma, uint32_t outLumaStride, uint32_t outChromaStride) {
  checkSide(kProcess, "width", width);
  checkSide(kProcess, "height", height);
  const PlaneArgument planes[] = {
      lumaPlane("inLuma", "inLumaStride", inLuma, width, height, inLumaStride),
      chromaPlane("inChroma", "inChromaStride", inChroma, width, height, inChromaStride),
      lumaPlane("outLuma", "outLumaStride", outLuma, width, height, outLumaStride),
      chromaPlane("outChroma", "outChromaStride", outChroma, width, height, outChromaStride)};
  for (const PlaneArgument& plane : planes) checkPlane(kProcess, plane);
  const PlaneArgument &inLumaPlane = planes[0], &inChromaPlane = planes[1];
  const PlaneArgument &outLumaPlane = planes[2], &outChromaPlane = planes[3];
  checkNoOverlap(kProcess, outLumaPlane, inLumaPlane, true);
  checkNoOverlap(kProcess, outChromaPlane, inChromaPlane, true);
  checkNoOverlap(kProcess, outLumaPlane, inChromaPlane, false);
  checkNoOverlap(kProcess, outChromaPlane, inLumaPlane, false);
  checkNoOverlap(kProcess, outLumaPlane, outChromaPlane, false);
}

}  // namespace

void LumivexWrapper::init() noexcept {
  guardedCall(kInit, [this] {
    ObjectCallMark mark(engine, ObjectCall::kInit, kClass, kInit);
    checkFrameSize(kInit, width, height);
    initFrontEnd(mark.engine(), this, width, height, processedWidth, processedHeight,
                 buildEnhanceEngine, kDefaults);
  });
}

void LumivexWrapper::release() noexcept {
  guardedCall(kRelease, [this] {
    ObjectCallMark mark(engine, ObjectCall::kRelease, kClass, kRelease);
    releaseFrontEnd(mark.engine(), this);
  });
}

void LumivexWrapper::setThreadCount(uint32_t threads) noexcept {
  guardedCall(kSetThreadCount, [&] {
    ObjectCallMark mark(engine, ObjectCall::kSetThreadCount, kClass, kSetThreadCount);
    checkThreadCount(kSetThreadCount, threads);
    changeControls(mark.engine(), this, kDefaults,
                   [threads](FrameControls& controls) { controls.threads = threads; });
  });
}

int LumivexWrapper::process(const uint8_t* inLuma, const uint8_t* inChroma, uint32_t inLumaStride,
                            uint32_t inChromaStride, uint8_t* outLuma, uint8_t* outChroma,
                            uint32_t outLumaStride, uint32_t outChromaStride, uint32_t& regionX,
                            uint32_t& regionY, uint32_t& regionWidth,
                            uint32_t& regionHeight) noexcept {
  return guardedCall(kProcess, [&] {
    ObjectCallMark mark(engine, ObjectCall::kProcess, kClass, kProcess);
    checkArguments(width, height, inLuma, inChroma, inLumaStride, inChromaStride, outLuma,
                   outChroma, outLumaStride, outChromaStride);
    checkProcessedSize(kProcess, mark.engine(), width, height, processedWidth, processedHeight);
    const cv::Mat inLumaPlane = wrapPlane(inLuma, height, width, CV_8UC1, inLumaStride);
    const cv::Mat inChromaPlane =
        wrapPlane(inChroma, height >> 1, width >> 1, CV_8UC2, inChromaStride);
    const cv::Rect lumaRect =
        reportRegion(processedWidth, processedHeight, regionX, regionY, regionWidth, regionHeight);
    const cv::Rect chromaRect(lumaRect.x, lumaRect.y, lumaRect.width / 2, lumaRect.height / 2);
    const cv::Mat inLumaRegion = inLumaPlane(lumaRect);
    const cv::Mat inChromaRegion = inChromaPlane(chromaRect);
    const cv::Mat outLumaRegion =
        wrapPlane(outLuma, height, width, CV_8UC1, outLumaStride)(lumaRect);
    const cv::Mat outChromaRegion =
        wrapPlane(outChroma, height >> 1, width >> 1, CV_8UC2, outChromaStride)(chromaRect);
    EnhanceEngine* frameEngine = mark.engine();
    if (frameEngine == nullptr) {
      copyRegion(inLumaRegion, outLumaRegion);
      copyRegion(inChromaRegion, outChromaRegion);
      return 1;
    }
    frameEngine->runFrame(inLumaRegion, inChromaRegion, outLumaRegion, outChromaRegion);
    return 1;
  });
}

}  // namespace orvan
