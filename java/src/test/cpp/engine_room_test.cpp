// The JNI layer's room for a front end against what the library really allocates: each front
// end is built in a child process whose address space is limited to what it already uses plus
// the bytes the JNI layer checks for, and must then init (and, for RGBA, run its first frame)
// without ending in the fatal line. If the library ever needs more than those bytes, the child
// aborts and this test names the size.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine_room.h"
#include "lumivex.h"

namespace {

// Bytes of address space in use now, from /proc/self/statm (its first field, in pages).
uint64_t addressSpaceInUse() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
  if (statm != nullptr) std::fclose(statm);
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The allocator's own rounding of roomFor's one block: its header and the page it ends in.
constexpr uint64_t kBlockOverhead = 64 * 1024;

struct Size {
  uint32_t width, height;
};

// Smallest engine, a camera's sizes, odd sides, long thin frames and a large one.
const Size kSizes[] = {{72, 72},   {640, 480},  {1001, 751}, {1920, 1080},
                       {4000, 3000}, {16384, 72}, {72, 16384}, {4096, 4096}};

// Runs body in a child limited to its current address space plus room bytes; the child's
// status (0 when body returned true).
// Why a limit on the address space does not work in this build, or null: the sanitizers need
// the space for their shadow memory, and qemu's user mode keeps such limits from the guest.
#ifdef LUMIVEX_NO_ADDRESS_LIMITS
constexpr const char* kNoAddressLimits = LUMIVEX_NO_ADDRESS_LIMITS;
#else
constexpr const char* kNoAddressLimits = nullptr;
#endif

template <class Body>
int inLimitedChild(uint64_t room, Body body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const uint64_t limit = addressSpaceInUse() + room + kBlockOverhead;
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(3);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(EngineRoomTest, EachFrontEndFitsInTheRoomChecked) {
  if (kNoAddressLimits != nullptr) GTEST_SKIP() << kNoAddressLimits;
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const uint64_t nv21 = lumivex_jni::nv21EngineBytes(size.width, size.height);
    EXPECT_EQ(0, inLimitedChild(nv21, [&] {
                if (!lumivex_jni::roomFor(nv21)) return false;
                orvan::LumivexWrapper wrapper(size.width, size.height);
                wrapper.init();
                return wrapper.engine != nullptr;
              }));
    // The frame is the caller's, made before the limit; the engine and the planes of the
    // first frame must fit in the room.
    std::vector<uint8_t> frame(4ull * size.width * size.height, 90);
    const uint64_t rgba = lumivex_jni::rgbaEngineBytes(size.width, size.height) +
                          lumivex_jni::rgbaFramePlaneBytes(size.width, size.height);
    EXPECT_EQ(0, inLimitedChild(rgba, [&] {
                if (!lumivex_jni::roomFor(rgba)) return false;
                orvan::LumivexAppApi api(size.width, size.height);
                api.init();
                uint32_t x, y, w, h;
                api.process(frame.data(), 0, frame.data(), 0, x, y, w, h);
                return api.engine != nullptr;
              }));
  }
}

TEST(EngineRoomTest, RoomIsRefusedWhenTheAddressSpaceIsShort) {
  if (kNoAddressLimits != nullptr) GTEST_SKIP() << kNoAddressLimits;
  const uint64_t bytes = lumivex_jni::nv21EngineBytes(16384, 16384);
  ASSERT_GT(bytes, 4 * kBlockOverhead);
  EXPECT_EQ(0, inLimitedChild(bytes / 2, [&] { return !lumivex_jni::roomFor(bytes); }));
  EXPECT_EQ(0, inLimitedChild(bytes, [&] { return lumivex_jni::roomFor(bytes); }));
}

TEST(EngineRoomTest, FramesWithoutAnEngineNeedNoRoom) {
  EXPECT_EQ(0u, lumivex_jni::nv21EngineBytes(71, 16384));  // processed width 64: no engine
  EXPECT_EQ(0u, lumivex_jni::rgbaFramePlaneBytes(16384, 71));
  EXPECT_NE(0u, lumivex_jni::rgbaFramePlaneBytes(16384, 72));
  EXPECT_TRUE(lumivex_jni::roomFor(0));
}

}  // namespace
