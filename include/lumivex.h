// lumivex: haze removal and local contrast for camera frames.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define LUMIVEX_EXPORT
#else
#define LUMIVEX_EXPORT __attribute__((visibility("default")))
#endif

namespace orvan {

class EnhanceEngine;

// Enhances NV21 frames (a luma plane and an interleaved V,U plane at half resolution) of one
// fixed size. Only the largest top-left region whose sides are multiples of 8 is processed.
class LUMIVEX_EXPORT LumivexWrapper {
 public:
  LumivexWrapper(uint32_t width, uint32_t height)
      : engine(nullptr),
        width(width),
        height(height),
        processedWidth(width),
        processedHeight(height) {}
  void init();
  int process(const uint8_t* inLuma, const uint8_t* inChroma, uint32_t inLumaStride,
              uint32_t inChromaStride, uint8_t* outLuma, uint8_t* outChroma, uint32_t outLumaStride,
              uint32_t outChromaStride, uint32_t& regionX, uint32_t& regionY, uint32_t& regionWidth,
              uint32_t& regionHeight);
  void release();

  EnhanceEngine* engine;
  uint32_t width;
  uint32_t height;
  uint32_t processedWidth;
  uint32_t processedHeight;
};

// Enhances 8-bit RGBA frames of one fixed size; same layout, init and release as above.
class LUMIVEX_EXPORT LumivexAppApi {
 public:
  LumivexAppApi(uint32_t width, uint32_t height)
      : engine(nullptr),
        width(width),
        height(height),
        processedWidth(width),
        processedHeight(height) {}
  void init();
  int process(const uint8_t* input, uint32_t inputStride, uint8_t* output, uint32_t outputStride,
              uint32_t& regionX, uint32_t& regionY, uint32_t& regionWidth, uint32_t& regionHeight);
  void release();

  EnhanceEngine* engine;
  uint32_t width;
  uint32_t height;
  uint32_t processedWidth;
  uint32_t processedHeight;
};

}  // namespace orvan

extern "C" {
LUMIVEX_EXPORT const char* tovacommon_getVersion();
LUMIVEX_EXPORT int tovacommon_resizeNv21(const uint8_t* srcLuma, const uint8_t* srcChroma,
                                         uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcLumaStride, uint32_t srcChromaStride,
                                         uint8_t* dstLuma, uint8_t* dstChroma, uint32_t dstWidth,
                                         uint32_t dstHeight, uint32_t dstLumaStride,
                                         uint32_t dstChromaStride);
LUMIVEX_EXPORT int tovacommon_nv21ToRgba(const uint8_t* luma, const uint8_t* chroma, uint32_t width,
                                         uint32_t height, uint32_t lumaStride,
                                         uint32_t chromaStride, uint8_t* rgba, uint32_t rgbaStride);
LUMIVEX_EXPORT int tovacommon_rgbaToNv21(const uint8_t* rgba, uint32_t width, uint32_t height,
                                         uint32_t rgbaStride, uint8_t* luma, uint8_t* chroma,
                                         uint32_t lumaStride, uint32_t chromaStride);
}
