// The native objects behind the Java enhancers' handles, shared by the JNI entries of the
// package and the Android bitmap entry.
#pragma once

#include <jni.h>

#include <cstdint>

#include "engine_room.h"
#include "lumivex.h"

namespace lumivex_jni {

// An RGBA front end and whether its first frame has made its NV21 planes yet.
struct RgbaFrontEnd {
  RgbaFrontEnd(uint32_t width, uint32_t height) : api(width, height) {}
  orvan::LumivexAppApi api;
  bool planesMade = false;
};

inline RgbaFrontEnd& rgbaFrontEnd(jlong handle) {
  return *reinterpret_cast<RgbaFrontEnd*>(static_cast<uintptr_t>(handle));
}

inline void throwOutOfMemory(JNIEnv* env, const char* message) {
  jclass error = env->FindClass("java/lang/OutOfMemoryError");
  if (error != nullptr) env->ThrowNew(error, message);
}

// Before an RGBA frame: true when it may run. Until a frame has run, the planes it makes must
// fit: otherwise false, with OutOfMemoryError pending. Call markFrameRun after the frame.
inline bool readyForFrame(JNIEnv* env, const RgbaFrontEnd& frontEnd) {
  if (frontEnd.planesMade ||
      roomFor(rgbaFramePlaneBytes(frontEnd.api.width, frontEnd.api.height))) {
    return true;
  }
  throwOutOfMemory(env, "lumivex: no memory for the NV21 planes of the first RGBA frame");
  return false;
}

inline void markFrameRun(RgbaFrontEnd& frontEnd) { frontEnd.planesMade = true; }

}  // namespace lumivex_jni
