// JNI entry of com.orvan.lumivex.BitmapEnhancer (Android only): enhances ARGB_8888 bitmaps
// through their locked pixels with the RGBA front end. Java has checked the configs, sizes,
// mutability and that neither bitmap is recycled; the bitmap info is checked again here,
// because a frame that does not fit the front end would end the process.
#include <android/bitmap.h>
#include <jni.h>

#include <cstdint>

#include "jni_front_ends.h"
#include "lumivex.h"

namespace {

// Results the Java side turns into exceptions.
constexpr jint kDone = 0;
constexpr jint kNoInfo = 1;      // AndroidBitmap_getInfo failed
constexpr jint kWrongShape = 2;  // not RGBA_8888 or not the front end's size
constexpr jint kNoPixels = 3;    // AndroidBitmap_lockPixels failed

bool fits(const AndroidBitmapInfo& info, const orvan::LumivexAppApi& api) {
  return info.format == ANDROID_BITMAP_FORMAT_RGBA_8888 && info.width == api.width &&
         info.height == api.height && info.stride >= 4 * info.width;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_orvan_lumivex_BitmapEnhancer_nativeProcess(
    JNIEnv* env, jclass, jlong handle, jobject source, jobject target) {
  lumivex_jni::RgbaFrontEnd& frontEnd = lumivex_jni::rgbaFrontEnd(handle);
  orvan::LumivexAppApi* api = &frontEnd.api;
  const bool inPlace = env->IsSameObject(source, target);
  AndroidBitmapInfo in{}, out{};
  if (AndroidBitmap_getInfo(env, source, &in) != ANDROID_BITMAP_RESULT_SUCCESS ||
      AndroidBitmap_getInfo(env, target, &out) != ANDROID_BITMAP_RESULT_SUCCESS) {
    return kNoInfo;
  }
  if (!fits(in, *api) || !fits(out, *api)) return kWrongShape;
  if (!lumivex_jni::readyForFrame(env, frontEnd)) return kDone;  // OutOfMemoryError pending
  void* inPixels = nullptr;
  void* outPixels = nullptr;
  if (AndroidBitmap_lockPixels(env, source, &inPixels) != ANDROID_BITMAP_RESULT_SUCCESS) {
    return kNoPixels;
  }
  if (inPlace) {
    outPixels = inPixels;  // one lock; in place with the same stride is allowed
  } else if (AndroidBitmap_lockPixels(env, target, &outPixels) != ANDROID_BITMAP_RESULT_SUCCESS) {
    AndroidBitmap_unlockPixels(env, source);
    return kNoPixels;
  }
  uint32_t x, y, width, height;
  api->process(static_cast<const uint8_t*>(inPixels), in.stride, static_cast<uint8_t*>(outPixels),
               out.stride, x, y, width, height);
  lumivex_jni::markFrameRun(frontEnd);
  if (!inPlace) AndroidBitmap_unlockPixels(env, target);
  AndroidBitmap_unlockPixels(env, source);
  return kDone;
}
