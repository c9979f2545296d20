// Heap use of one NV21 frame after the first: the engine allocates every buffer when it is
// built, so a frame makes no allocation at all. The C allocation functions are replaced in this
// executable (they forward to glibc's), so allocations made by the library and by OpenCV are
// counted too.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumivex.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMIVEX_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define LUMIVEX_SANITIZER_OWNS_MALLOC 1
#endif
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<size_t> allocationCount{0};
std::atomic<size_t> allocatedBytes{0};

inline void record(size_t bytes) {
  if (!counting.load(std::memory_order_relaxed)) return;
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace

#if !defined(LUMIVEX_SANITIZER_OWNS_MALLOC)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
  record(size);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  record(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  record(size);
  return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
  record(size);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  record(size);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  record(size);
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *out = pointer;
  return 0;
}
void free(void* pointer) { __libc_free(pointer); }
}  // extern "C"
#endif

namespace {

struct Usage {
  size_t count;
  size_t bytes;
};

// How a frame is written: its turn and whether its output is its input.
struct Output {
  uint32_t degrees = 0;
  bool mirror = false;
  bool inPlace = false;
};

// Runs warm-up frames (the first one also starts the library's and OpenCV's lazy state), then
// counts the heap use of one more frame.
Usage frameUsage(uint32_t width, uint32_t height, uint32_t threads = 1, Output output = {}) {
  std::vector<uint8_t> luma(size_t{width} * height), chroma(size_t{width} * (height / 2));
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7 + i / width);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(100 + i % 50);
  std::vector<uint8_t> outLuma(luma.size()), outChroma(chroma.size());
  uint8_t* lumaOut = output.inPlace ? luma.data() : outLuma.data();
  uint8_t* chromaOut = output.inPlace ? chroma.data() : outChroma.data();
  orvan::LumivexWrapper wrapper(width, height);
  wrapper.setThreadCount(threads);
  wrapper.setOutputRotation(output.degrees, output.mirror);
  wrapper.init();
  uint32_t x, y, w, h;
  const auto run = [&] {
    wrapper.process(luma.data(), chroma.data(), 0, 0, lumaOut, chromaOut, 0, 0, x, y, w, h);
  };
  run();
  run();
  allocationCount = 0;
  allocatedBytes = 0;
  counting = true;
  run();
  counting = false;
  const Usage usage{allocationCount.load(), allocatedBytes.load()};
  wrapper.release();
  return usage;
}

class Nv21AllocationTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(LUMIVEX_SANITIZER_OWNS_MALLOC)
    GTEST_SKIP() << "the sanitizer owns malloc in this build";
#endif
  }
};

// The engine's buffers, the blur's row sums included, are all made by init, so a frame after
// the first allocates nothing, whatever its size.
TEST_F(Nv21AllocationTest, FrameAllocatesNothingAtAnySize) {
  struct Size {
    uint32_t width, height;
  };
  for (const Size size : {Size{72, 72}, Size{640, 480}, Size{2560, 1440}, Size{3840, 2160}}) {
    const Usage usage = frameUsage(size.width, size.height);
    EXPECT_EQ(0u, usage.count) << size.width << " x " << size.height;
    EXPECT_EQ(0u, usage.bytes) << size.width << " x " << size.height;
  }
}

// Turned outputs allocate nothing either, in place too (where the input is copied first into
// planes the engine keeps from its first such frame).
TEST_F(Nv21AllocationTest, TurnedFramesAllocateNothingInPlaceToo) {
  struct Case {
    Output output;
    const char* name;
  };
  for (const Case& c :
       {Case{{90, false, false}, "90"}, Case{{270, true, false}, "270 mirrored"},
        Case{{180, false, true}, "180 in place"}, Case{{0, true, true}, "mirrored in place"},
        Case{{180, true, true}, "180 mirrored in place"}}) {
    const Usage usage = frameUsage(640, 480, 1, c.output);
    EXPECT_EQ(0u, usage.count) << c.name;
    EXPECT_EQ(0u, usage.bytes) << c.name;
  }
}

// Shared with the pool, a frame adds only the run's bookkeeping (a group of one node and the
// job), whatever its size.
TEST_F(Nv21AllocationTest, FramesOnThePoolAddOnlyASizeIndependentBookkeeping) {
  const Usage alone = frameUsage(1920, 1080, 1);
  const Usage shared = frameUsage(1920, 1080, 0);
  const Usage sharedLarge = frameUsage(2560, 1440, 0);
  EXPECT_EQ(shared.count, sharedLarge.count);
  EXPECT_EQ(shared.bytes, sharedLarge.bytes);
  EXPECT_LT(shared.bytes - alone.bytes, size_t{1024});
}

// init allocates what the engine's frames need besides the caller's planes: the pyramid, the
// block maps and the tone tables, far below the frame itself (12 MB of NV21 at 3840 x 2160).
TEST_F(Nv21AllocationTest, InitAllocatesNoFrameSizedPlane) {
  orvan::LumivexWrapper warmUp(640, 480);
  warmUp.init();  // the library's and OpenCV's lazy state, once per process
  warmUp.release();
  orvan::LumivexWrapper wrapper(3840, 2160);
  allocatedBytes = 0;
  counting = true;
  wrapper.init();
  counting = false;
  RecordProperty("initBytes", static_cast<int>(allocatedBytes.load()));
  EXPECT_LT(allocatedBytes.load(), size_t{4} << 20);
  EXPECT_NE(wrapper.engine, nullptr);
}

}  // namespace
