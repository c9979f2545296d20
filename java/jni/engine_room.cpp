#include "engine_room.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace lumivex_jni {

namespace {

constexpr uint32_t kMinProcessedSide = 72;  // below it a front end builds no engine
constexpr uint64_t kSlack = 64 * 1024;      // headers, tables and the allocator's own rounding

// Where roomFor's block goes before it is freed: a compiler may drop a malloc whose block is
// freed unused, and this block must really be asked for.
void* volatile lastBlock = nullptr;

// The processed region's pixels: each side rounded down to a multiple of 8; 0 without engine.
uint64_t processedPixels(uint32_t width, uint32_t height) {
  const uint64_t w = width & ~7u, h = height & ~7u;
  return w < kMinProcessedSide || h < kMinProcessedSide ? 0 : w * h;
}

}  // namespace

// The engine holds a few images at 1/8, 1/16 and smaller scales of the region and rows of its
// width and height: about 0.06 bytes per pixel and 20 KB at 1920 x 1080 and above, 0.12 at
// 640 x 480. A quarter byte per pixel, 64 bytes per row and column and the slack cover that.
uint64_t nv21EngineBytes(uint32_t width, uint32_t height) {
  const uint64_t pixels = processedPixels(width, height);
  if (pixels == 0) return 0;
  return kSlack + pixels / 4 + 64 * (uint64_t{width} + height);
}

uint64_t rgbaEngineBytes(uint32_t width, uint32_t height) { return nv21EngineBytes(width, height); }

// A luma plane of the region and its V,U plane: 1.5 bytes per pixel.
uint64_t rgbaFramePlaneBytes(uint32_t width, uint32_t height) {
  const uint64_t pixels = processedPixels(width, height);
  return pixels == 0 ? 0 : kSlack + pixels + pixels / 2;
}

bool roomFor(uint64_t bytes) {
  if (bytes == 0) return true;
  if (bytes > SIZE_MAX) return false;
  void* block = std::malloc(static_cast<size_t>(bytes));
  if (block == nullptr) return false;
  lastBlock = block;
  std::free(lastBlock);
  lastBlock = nullptr;
  return true;
}

}  // namespace lumivex_jni
