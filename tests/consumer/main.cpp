// Enhances one synthetic NV21 frame through the installed library, as an application would, and
// checks what the interface promises: result 1, the reported region, and output bytes outside
// the region left as they were. Exits non-zero on the first broken promise.
#include <lumivex.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const uint32_t kWidth = 100;                // processed 96: the largest multiple of 8
const uint32_t kHeight = 84;                // processed 80
const uint32_t kLumaStride = kWidth + 12;   // padded rows, as camera buffers have
const uint32_t kChromaStride = kWidth + 4;  // 50 V,U pairs and 4 bytes of padding
const uint8_t kCanary = 0xA5;

int fail(const char* what) {
  std::fprintf(stderr, "lumivex_consumer: %s\n", what);
  return 1;
}

// True when every byte of the plane outside the region's columns and rows (the padding
// included) still holds the canary.
bool outsideUntouched(const std::vector<uint8_t>& plane, uint32_t rows, uint32_t stride,
                      uint32_t regionRows, uint32_t regionBytes) {
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < stride; ++x) {
      const bool inside = y < regionRows && x < regionBytes;
      if (!inside && plane[y * stride + x] != kCanary) return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  std::vector<uint8_t> inLuma(kHeight * kLumaStride), inChroma(kHeight / 2 * kChromaStride);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) inLuma[y * kLumaStride + x] = uint8_t(40 + x + y);
  }
  for (uint32_t y = 0; y < kHeight / 2; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) inChroma[y * kChromaStride + x] = uint8_t(100 + x % 56);
  }
  std::vector<uint8_t> outLuma(inLuma.size(), kCanary), outChroma(inChroma.size(), kCanary);

  // Built and moved as an application would hold it; the destructor releases the engine.
  orvan::LumivexWrapper built(kWidth, kHeight);
  built.init();
  orvan::LumivexWrapper wrapper(std::move(built));
  if (built.engine != nullptr || wrapper.engine == nullptr) return fail("move kept the engine");
  uint32_t regionX = 7, regionY = 7, regionWidth = 0, regionHeight = 0;
  const int result = wrapper.process(inLuma.data(), inChroma.data(), kLumaStride, kChromaStride,
                                     outLuma.data(), outChroma.data(), kLumaStride, kChromaStride,
                                     regionX, regionY, regionWidth, regionHeight);

  if (result != 1) return fail("process did not return 1");
  if (regionX != 0 || regionY != 0 || regionWidth != 96 || regionHeight != 80) {
    std::fprintf(stderr, "lumivex_consumer: region %u,%u %ux%u, want 0,0 96x80\n", regionX, regionY,
                 regionWidth, regionHeight);
    return 1;
  }
  if (!outsideUntouched(outLuma, kHeight, kLumaStride, regionHeight, regionWidth)) {
    return fail("luma outside the region was written");
  }
  if (!outsideUntouched(outChroma, kHeight / 2, kChromaStride, regionHeight / 2, regionWidth)) {
    return fail("chroma outside the region was written");
  }
  const char* version = tovacommon_getVersion();
  if (version == nullptr || std::strncmp(version, "veld-2.6.1", 10) != 0) {
    return fail("unexpected version text");
  }
  std::printf("lumivex_consumer: %s, region %ux%u\n", version, regionWidth, regionHeight);
  return 0;
}
