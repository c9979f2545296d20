// Where an object's controls live: in its engine, or, while it has none, with its front end;
// init carries them over, release forgets them.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "engine/enhance_engine.h"
#include "lumivex.h"

namespace orvan {
namespace {

template <class FrontEnd>
uint32_t engineThreads(const FrontEnd& object) {
  return object.engine == nullptr ? ~0u : object.engine->controls.threads;
}

template <class FrontEnd>
void expectControlsFollowTheObject(uint32_t defaultThreads) {
  FrontEnd object(96, 80);
  object.init();
  EXPECT_EQ(defaultThreads, engineThreads(object)) << "default";
  object.setThreadCount(3);
  EXPECT_EQ(3u, engineThreads(object)) << "set with an engine";
  object.init();
  EXPECT_EQ(3u, engineThreads(object)) << "a second init keeps them";
  object.release();
  object.init();
  EXPECT_EQ(defaultThreads, engineThreads(object)) << "release forgets them";

  object.release();
  object.setThreadCount(5);
  object.init();
  EXPECT_EQ(5u, engineThreads(object)) << "set before init";

  // Below 72 x 72 there is no engine; the count waits with the front end for one.
  FrontEnd small(40, 40);
  small.setThreadCount(2);
  small.init();
  ASSERT_EQ(nullptr, small.engine);
  small.init();
  small.width = small.height = 96;  // the host changes the size, then inits again
  small.init();
  EXPECT_EQ(2u, engineThreads(small)) << "kept through inits without an engine";
  small.width = small.height = 40;
  small.init();
  small.release();
  small.width = small.height = 96;
  small.init();
  EXPECT_EQ(defaultThreads, engineThreads(small)) << "forgotten by release without an engine";
}

TEST(FrameControlsTest, Nv21ControlsFollowTheObjectThroughInitAndRelease) {
  expectControlsFollowTheObject<LumivexWrapper>(1);
}

TEST(FrameControlsTest, RgbaControlsFollowTheObjectThroughInitAndRelease) {
  expectControlsFollowTheObject<LumivexAppApi>(0);
}

// Another object at the same address later (the first one destroyed) starts from the defaults.
TEST(FrameControlsTest, ADestroyedObjectLeavesNothingBehind) {
  alignas(LumivexWrapper) unsigned char storage[sizeof(LumivexWrapper)];
  auto* first = new (storage) LumivexWrapper(40, 40);
  first->setThreadCount(4);
  first->~LumivexWrapper();
  auto* second = new (storage) LumivexWrapper(96, 80);
  second->init();
  EXPECT_EQ(1u, engineThreads(*second));
  second->~LumivexWrapper();
}

}  // namespace
}  // namespace orvan
