// What both front ends do with the inputs a host gets wrong or rarely sends, one test per
// behaviour with NV21 and RGBA as its rows: every size up to 80 each way and the pass-through
// below the smallest processed side, odd and extreme sizes, strides, in-place buffers, calls out
// of the init/release order, null planes of empty frames, and the object's own life (init
// afresh, destructor, move). The inputs that end in the fatal line are in
// front_end_refusal_test.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lumivex.h"
#include "support/caller_frames.h"

namespace orvan {
namespace {

using namespace testing_support;

constexpr uint32_t kMinProcessedSide = 72;
constexpr uint32_t kPadding = 5;  // bytes after each row of the padded layouts

Region expectedRegion(uint32_t width, uint32_t height) { return {0, 0, width & ~7u, height & ~7u}; }
bool hasEngine(uint32_t width, uint32_t height) {
  return (width & ~7u) >= kMinProcessedSide && (height & ~7u) >= kMinProcessedSide;
}

class FrontEndBehaviourTest : public testing::TestWithParam<FrontEndKind> {
 protected:
  std::unique_ptr<FrontEndUnderTest> make(uint32_t width, uint32_t height) const {
    return GetParam().make(width, height);
  }
};

// Expects the region of out to be what a frame without an engine makes of in's.
void expectPassedThrough(const FrontEndUnderTest& frontEnd, const CallerFrame& in,
                         const CallerFrame& out, const Region& r) {
  for (size_t p = 0; p < in.planes.size(); ++p) {
    const std::vector<uint8_t> source = frontEnd.region(in, p, r);
    const std::vector<uint8_t> result = frontEnd.region(out, p, r);
    ASSERT_EQ(source.size(), result.size());
    const uint32_t rowBytes = frontEnd.regionBytes(p, r);
    for (size_t i = 0; i < source.size(); ++i) {
      ASSERT_EQ(result[i],
                frontEnd.passedThrough(p, static_cast<uint32_t>(i % rowBytes), source[i]))
          << "plane " << p << " byte " << i;
    }
  }
}

// One frame through a new object, into a canary-filled padded output. Checks what holds at
// every size: the region, padding and bytes outside the region kept, pass-through without an
// engine, and for RGBA alpha 255 inside the region.
void checkFrame(const FrontEndKind& kind, uint32_t width, uint32_t height, uint32_t seed) {
  std::unique_ptr<FrontEndUnderTest> frontEnd = kind.make(width, height);
  CallerFrame in = frontEnd->frame(kPadding), out = frontEnd->frame(kPadding);
  in.randomise(seed);
  out.fill(0x3C);
  const CallerFrame before = out;
  frontEnd->init();
  EXPECT_EQ(frontEnd->hasEngine(), hasEngine(width, height));
  const Region region = frontEnd->process(in, out);
  frontEnd->release();
  const Region expected = expectedRegion(width, height);
  EXPECT_TRUE(region == expected) << "region " << region.width << "x" << region.height;
  for (size_t p = 0; p < out.planes.size(); ++p) {
    EXPECT_EQ(frontEnd->outside(out, p, expected), frontEnd->outside(before, p, expected))
        << "plane " << p;
  }
  if (!hasEngine(width, height)) {
    expectPassedThrough(*frontEnd, in, out, expected);
  } else if (std::string(kind.name) == "Rgba") {
    const std::vector<uint8_t> rgba = frontEnd->region(out, 0, expected);
    for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "pixel " << i / 4;
  }
}

TEST_P(FrontEndBehaviourTest, EverySizeUpTo80PassesThroughBelowTheSmallestProcessedSide) {
  for (uint32_t width = 0; width <= 80; ++width) {
    for (uint32_t height = 0; height <= 80; ++height) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      checkFrame(GetParam(), width, height, width * 81 + height);
      if (HasFatalFailure()) return;
    }
  }
  // One side long, the other below 72 after rounding.
  for (const auto& size : {std::pair<uint32_t, uint32_t>{64, 200}, {200, 71}, {16, 16}}) {
    SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
    checkFrame(GetParam(), size.first, size.second, 3);
  }
}

TEST_P(FrontEndBehaviourTest, HugeWidthWithSmallHeight) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{1u << 18, 3}, {4000, 72}, {3, 1u << 16}}) {
    SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
    checkFrame(GetParam(), size.first, size.second, 1);
  }
}

// Packed rows given as stride 0 or as the row size, and padded rows: the same bytes come out.
TEST_P(FrontEndBehaviourTest, StridesPackedPaddedOrZeroGiveTheSameResult) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{96, 80}, {161, 97}}) {
    const uint32_t width = size.first, height = size.second;
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const Region expected = expectedRegion(width, height);
    std::vector<std::vector<std::vector<uint8_t>>> results;  // per layout, per plane
    for (uint32_t padding : {0u, 13u, 1000u}) {
      for (bool zeroStride : {false, true}) {
        if (zeroStride && padding != 0) continue;
        std::unique_ptr<FrontEndUnderTest> frontEnd = make(width, height);
        CallerFrame in = frontEnd->frame(padding, zeroStride);
        CallerFrame out = frontEnd->frame(padding, zeroStride);
        in.randomise(5);
        frontEnd->init();
        EXPECT_TRUE(frontEnd->process(in, out) == expected);
        frontEnd->release();
        results.emplace_back();
        for (size_t p = 0; p < out.planes.size(); ++p)
          results.back().push_back(frontEnd->region(out, p, expected));
      }
    }
    for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << "layout " << i;
  }
}

// Input and output in one buffer with one stride: the result is that of separate buffers,
// frame after frame (two objects see the same frames, since the engine keeps a level across
// frames), and outside the region the buffer keeps the input.
TEST_P(FrontEndBehaviourTest, InPlaceEqualsSeparateBuffers) {
  struct Case {
    uint32_t width, height, padding;
  };
  for (const Case& c : {Case{120, 97, kPadding}, Case{88, 80, 12}, Case{60, 50, 12}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::unique_ptr<FrontEndUnderTest> inPlace = make(c.width, c.height);
    std::unique_ptr<FrontEndUnderTest> separate = make(c.width, c.height);
    inPlace->init();
    separate->init();
    const Region expected = expectedRegion(c.width, c.height);
    for (uint32_t frame = 0; frame < 3; ++frame) {
      CallerFrame in = inPlace->frame(c.padding), out = inPlace->frame(c.padding);
      in.randomise(10 * frame + 1);
      CallerFrame shared = in;
      EXPECT_TRUE(separate->process(in, out) == expected);
      EXPECT_TRUE(inPlace->processInPlace(shared) == expected);
      for (size_t p = 0; p < in.planes.size(); ++p) {
        EXPECT_EQ(inPlace->region(shared, p, expected), separate->region(out, p, expected))
            << "frame " << frame << " plane " << p;
        EXPECT_EQ(inPlace->outside(shared, p, expected), separate->outside(in, p, expected))
            << "frame " << frame << " plane " << p;
      }
    }
    inPlace->release();
    separate->release();
  }
}

// Calls out of order. Before init the processed size is still the constructed one, so the
// region is the whole frame and it is passed through; after release the region is passed
// through. release is idempotent (also before init) and clears `engine`; a second init replaces
// the engine (the first is freed: LeakSanitizer and valgrind check that) with one that acts
// like a fresh one.
TEST_P(FrontEndBehaviourTest, CallsOutOfOrderAreSound) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{99, 91}, {96, 88}}) {
    const uint32_t width = size.first, height = size.second;
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const Region whole{0, 0, width, height}, rounded = expectedRegion(width, height);
    std::unique_ptr<FrontEndUnderTest> frontEnd = make(width, height);
    CallerFrame in = frontEnd->frame(), passed = frontEnd->frame();
    in.randomise(3);
    frontEnd->release();  // before init: nothing to do
    EXPECT_FALSE(frontEnd->hasEngine());
    EXPECT_TRUE(frontEnd->process(in, passed) == whole);  // before init
    expectPassedThrough(*frontEnd, in, passed, whole);

    frontEnd->init();
    ASSERT_TRUE(frontEnd->hasEngine());
    frontEnd->init();  // releases the first engine
    EXPECT_TRUE(frontEnd->hasEngine());
    CallerFrame again = frontEnd->frame(), fresh = frontEnd->frame();
    EXPECT_TRUE(frontEnd->process(in, again) == rounded);
    std::unique_ptr<FrontEndUnderTest> reference = make(width, height);
    reference->init();
    reference->process(in, fresh);
    reference->release();
    for (size_t p = 0; p < in.planes.size(); ++p)
      EXPECT_EQ(again.planes[p].bytes(), fresh.planes[p].bytes()) << "plane " << p;

    frontEnd->release();
    EXPECT_FALSE(frontEnd->hasEngine());
    frontEnd->release();
    EXPECT_FALSE(frontEnd->hasEngine());
    CallerFrame afterRelease = frontEnd->frame();
    afterRelease.fill(0x3C);
    const CallerFrame before = afterRelease;
    EXPECT_TRUE(frontEnd->process(in, afterRelease) == rounded);  // no engine: passed through
    expectPassedThrough(*frontEnd, in, afterRelease, rounded);
    for (size_t p = 0; p < in.planes.size(); ++p) {
      EXPECT_EQ(frontEnd->outside(afterRelease, p, rounded), frontEnd->outside(before, p, rounded));
    }
  }
}

// A frame of no pixels reads no plane: null pointers are fine there.
TEST_P(FrontEndBehaviourTest, NullPlanesOfAnEmptyFrameAreNeverRead) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{0, 0}, {0, 50}, {50, 0}}) {
    SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
    std::unique_ptr<FrontEndUnderTest> frontEnd = make(size.first, size.second);
    frontEnd->init();
    CallerFrame none;
    for (size_t p = 0; p < frontEnd->frame().planes.size(); ++p) none.planes.emplace_back(0, 0);
    for (const CallerPlane& plane : none.planes) ASSERT_EQ(plane.data(), nullptr);
    EXPECT_TRUE(frontEnd->process(none, none) == expectedRegion(size.first, size.second));
    frontEnd->release();
  }
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, FrontEndBehaviourTest, testing::ValuesIn(kFrontEndKinds),
                         [](const testing::TestParamInfo<FrontEndKind>& info) {
                           return frontEndKindName(info.param);
                         });

// --- The object's own life --------------------------------------------------------------------

template <class FrontEnd>
class FrontEndObjectTest : public testing::Test {};
using FrontEndClasses = testing::Types<LumivexWrapper, LumivexAppApi>;
class FrontEndClassNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same<T, LumivexWrapper>::value ? "LumivexWrapper" : "LumivexAppApi";
  }
};
TYPED_TEST_SUITE(FrontEndObjectTest, FrontEndClasses, FrontEndClassNames);

// The host allocates the objects, so their layout is part of the interface: the fields in
// this order, nothing else, no virtual table.
TYPED_TEST(FrontEndObjectTest, LayoutIsTheFiveFieldsInOrder) {
  using T = TypeParam;
  static_assert(std::is_standard_layout<T>::value, "standard layout");
  static_assert(!std::is_polymorphic<T>::value, "no virtual table");
  static_assert(offsetof(T, engine) == 0, "engine first");
  static_assert(offsetof(T, width) == sizeof(void*), "then width");
  static_assert(offsetof(T, height) == sizeof(void*) + 4, "then height");
  static_assert(offsetof(T, processedWidth) == sizeof(void*) + 8, "then processedWidth");
  static_assert(offsetof(T, processedHeight) == sizeof(void*) + 12, "then processedHeight");
  static_assert(sizeof(T) == (sizeof(void*) == 8 ? 24 : 20), "and nothing after them");
  static_assert(std::is_same<decltype(T::width), uint32_t>::value, "sizes are uint32_t");
  // One owner per engine: no copies; moves that cannot fail.
  static_assert(!std::is_copy_constructible<T>::value && !std::is_copy_assignable<T>::value,
                "not copyable");
  static_assert(
      std::is_nothrow_move_constructible<T>::value && std::is_nothrow_move_assignable<T>::value,
      "movable");
  T object(96, 80);
  EXPECT_EQ(object.engine, nullptr);
  EXPECT_EQ(object.processedWidth, 96u);
  EXPECT_EQ(object.processedHeight, 80u);
}

// A move hands the engine over and leaves the source without one; the source's release and
// destructor then do nothing, and the moved-to object carries on with the engine's state.
TYPED_TEST(FrontEndObjectTest, MoveTransfersTheEngine) {
  using T = TypeParam;
  T source(99, 91);
  source.init();
  const auto* engine = source.engine;
  ASSERT_NE(engine, nullptr);
  T moved(std::move(source));
  EXPECT_EQ(source.engine, nullptr);
  EXPECT_EQ(moved.engine, engine);
  EXPECT_EQ(moved.processedWidth, 96u);
  EXPECT_EQ(moved.processedHeight, 88u);
  source.release();  // harmless: nothing to release
  EXPECT_EQ(moved.engine, engine);

  T target(200, 200);
  target.init();  // its engine is released by the assignment (leak checkers would see it)
  target = std::move(moved);
  EXPECT_EQ(target.engine, engine);
  EXPECT_EQ(moved.engine, nullptr);
  EXPECT_EQ(target.width, 99u);
  EXPECT_EQ(target.processedWidth, 96u);
  T& self = target;
  target = std::move(self);  // self-assignment keeps the engine
  EXPECT_EQ(target.engine, engine);
}

// Objects that go out of scope with an engine free it: under LeakSanitizer (host-asan-ubsan)
// and valgrind (host-release) a lost engine fails this test.
TYPED_TEST(FrontEndObjectTest, DestructorReleasesTheEngine) {
  for (int i = 0; i < 3; ++i) {
    TypeParam object(160, 120);
    object.init();
    ASSERT_NE(object.engine, nullptr);
  }
  TypeParam released(96, 80);
  released.init();
  released.release();  // then the destructor finds nothing to free
  EXPECT_EQ(released.engine, nullptr);
}

// init takes the processed size from the current width and height every time, so a host that
// changes the frame size between release and init gets an engine of the new size.
TYPED_TEST(FrontEndObjectTest, InitTakesTheProcessedSizeAfresh) {
  TypeParam object(200, 100);
  object.init();
  EXPECT_EQ(object.processedWidth, 200u);
  EXPECT_EQ(object.processedHeight, 96u);
  object.release();
  object.width = 100;
  object.height = 90;
  object.init();
  EXPECT_EQ(object.processedWidth, 96u);
  EXPECT_EQ(object.processedHeight, 88u);
  object.width = 50;  // below the smallest side now: no engine
  object.init();
  EXPECT_EQ(object.processedWidth, 48u);
  EXPECT_EQ(object.engine, nullptr);
}

}  // namespace
}  // namespace orvan
