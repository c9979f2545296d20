// JNI entries of com.orvan.lumivex.NativeLib. Standard JNI only, so the same file builds with
// the Android NDK. The Java side has checked every argument (direct buffers, sizes, strides,
// room from each position, overlaps) before it calls here; these functions only turn buffers
// and positions into pointers and call the library.
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "lumivex.h"

namespace {

uint8_t* planeAt(JNIEnv* env, jobject buffer, jint position) {
  return static_cast<uint8_t*>(env->GetDirectBufferAddress(buffer)) + position;
}

// Makes a front end and its engine; 0 with an OutOfMemoryError pending when memory ran out.
template <class FrontEnd>
jlong create(JNIEnv* env, jint width, jint height) {
  FrontEnd* frontEnd = nullptr;
  try {
    frontEnd = new FrontEnd(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    frontEnd->init();
  } catch (const std::bad_alloc&) {
    delete frontEnd;
    jclass error = env->FindClass("java/lang/OutOfMemoryError");
    if (error != nullptr) env->ThrowNew(error, "lumivex: no memory for the engine");
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<uintptr_t>(frontEnd));
}

template <class FrontEnd>
void destroy(jlong handle) {
  FrontEnd* frontEnd = reinterpret_cast<FrontEnd*>(static_cast<uintptr_t>(handle));
  frontEnd->release();
  delete frontEnd;
}

template <class FrontEnd>
jlong processedSize(jlong handle) {
  const FrontEnd* frontEnd = reinterpret_cast<const FrontEnd*>(static_cast<uintptr_t>(handle));
  return static_cast<jlong>(uint64_t{frontEnd->processedWidth} << 32 | frontEnd->processedHeight);
}

// A plane of rows of samples, each sample pixelStride bytes after the one before.
struct SampledPlane {
  uint8_t* data;
  size_t rowStride;
  size_t pixelStride;

  uint8_t* row(uint32_t r) const { return data + size_t{r} * rowStride; }
};

// pairs[2p] = a[p * step], pairs[2p + 1] = b[p * step] for p < count. kStep 0 takes the steps
// given; 1 is planar chroma, spelled out so the compiler can vectorise it.
template <size_t kStep>
void interleaveRow(const uint8_t* a, size_t aStep, const uint8_t* b, size_t bStep, uint32_t count,
                   uint8_t* pairs) {
  const size_t as = kStep != 0 ? kStep : aStep, bs = kStep != 0 ? kStep : bStep;
  for (uint32_t p = 0; p < count; ++p) {
    pairs[2 * p] = a[p * as];
    pairs[2 * p + 1] = b[p * bs];
  }
}

// The inverse: a[p * step] = pairs[2p], b[p * step] = pairs[2p + 1].
template <size_t kStep>
void splitRow(const uint8_t* pairs, uint32_t count, uint8_t* a, size_t aStep, uint8_t* b,
              size_t bStep) {
  const size_t as = kStep != 0 ? kStep : aStep, bs = kStep != 0 ? kStep : bStep;
  for (uint32_t p = 0; p < count; ++p) {
    a[p * as] = pairs[2 * p];
    b[p * bs] = pairs[2 * p + 1];
  }
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_NativeLib_address(JNIEnv* env, jclass,
                                                                 jobject buffer) {
  return static_cast<jlong>(reinterpret_cast<uintptr_t>(env->GetDirectBufferAddress(buffer)));
}

JNIEXPORT jstring JNICALL Java_com_orvan_lumivex_NativeLib_version(JNIEnv* env, jclass) {
  return env->NewStringUTF(tovacommon_getVersion());
}

JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_NativeLib_nv21Create(JNIEnv* env, jclass, jint width,
                                                                    jint height) {
  return create<orvan::LumivexWrapper>(env, width, height);
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_nv21Destroy(JNIEnv*, jclass, jlong handle) {
  destroy<orvan::LumivexWrapper>(handle);
}

JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_NativeLib_rgbaCreate(JNIEnv* env, jclass, jint width,
                                                                    jint height) {
  return create<orvan::LumivexAppApi>(env, width, height);
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_rgbaDestroy(JNIEnv*, jclass, jlong handle) {
  destroy<orvan::LumivexAppApi>(handle);
}

JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_NativeLib_processedSize(JNIEnv*, jclass,
                                                                       jlong handle,
                                                                       jboolean rgba) {
  return rgba ? processedSize<orvan::LumivexAppApi>(handle)
              : processedSize<orvan::LumivexWrapper>(handle);
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_setStrength(JNIEnv*, jclass,
                                                                   jlong handle, jboolean rgba,
                                                                   jfloat strength) {
  if (rgba) {
    reinterpret_cast<orvan::LumivexAppApi*>(static_cast<uintptr_t>(handle))->setStrength(strength);
  } else {
    reinterpret_cast<orvan::LumivexWrapper*>(static_cast<uintptr_t>(handle))->setStrength(strength);
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_setOutputRotation(
    JNIEnv*, jclass, jlong handle, jboolean rgba, jint degreesClockwise, jboolean mirror) {
  const uint32_t degrees = static_cast<uint32_t>(degreesClockwise);
  if (rgba) {
    reinterpret_cast<orvan::LumivexAppApi*>(static_cast<uintptr_t>(handle))
        ->setOutputRotation(degrees, mirror);
  } else {
    reinterpret_cast<orvan::LumivexWrapper*>(static_cast<uintptr_t>(handle))
        ->setOutputRotation(degrees, mirror);
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_restartTemporal(JNIEnv*, jclass,
                                                                       jlong handle,
                                                                       jboolean rgba) {
  if (rgba) {
    reinterpret_cast<orvan::LumivexAppApi*>(static_cast<uintptr_t>(handle))->restartTemporal();
  } else {
    reinterpret_cast<orvan::LumivexWrapper*>(static_cast<uintptr_t>(handle))->restartTemporal();
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_nv21Process(
    JNIEnv* env, jclass, jlong handle, jobject inY, jint inYPosition, jint inYStride, jobject inVu,
    jint inVuPosition, jint inVuStride, jobject outY, jint outYPosition, jint outYStride,
    jobject outVu, jint outVuPosition, jint outVuStride) {
  auto* wrapper = reinterpret_cast<orvan::LumivexWrapper*>(static_cast<uintptr_t>(handle));
  uint32_t x, y, width, height;
  wrapper->process(planeAt(env, inY, inYPosition), planeAt(env, inVu, inVuPosition),
                   static_cast<uint32_t>(inYStride), static_cast<uint32_t>(inVuStride),
                   planeAt(env, outY, outYPosition), planeAt(env, outVu, outVuPosition),
                   static_cast<uint32_t>(outYStride), static_cast<uint32_t>(outVuStride), x, y,
                   width, height);
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_rgbaProcess(JNIEnv* env, jclass,
                                                                    jlong handle, jobject in,
                                                                    jint inPosition, jint inStride,
                                                                    jobject out, jint outPosition,
                                                                    jint outStride) {
  auto* api = reinterpret_cast<orvan::LumivexAppApi*>(static_cast<uintptr_t>(handle));
  uint32_t x, y, width, height;
  api->process(planeAt(env, in, inPosition), static_cast<uint32_t>(inStride),
               planeAt(env, out, outPosition), static_cast<uint32_t>(outStride), x, y, width,
               height);
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_gatherChroma(
    JNIEnv* env, jclass, jobject first, jint firstPosition, jint firstRowStride,
    jint firstPixelStride, jobject second, jint secondPosition, jint secondRowStride,
    jint secondPixelStride, jint width, jint height, jobject pairs, jint pairsStride) {
  const SampledPlane a{planeAt(env, first, firstPosition), size_t(firstRowStride),
                       size_t(firstPixelStride)};
  const SampledPlane b{planeAt(env, second, secondPosition), size_t(secondRowStride),
                       size_t(secondPixelStride)};
  uint8_t* const out = planeAt(env, pairs, 0);
  const uint32_t count = uint32_t(width) / 2, rows = uint32_t(height) / 2;
  const bool planar = a.pixelStride == 1 && b.pixelStride == 1;
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* row = out + size_t{r} * uint32_t(pairsStride);
    if (planar) {
      interleaveRow<1>(a.row(r), 1, b.row(r), 1, count, row);
    } else {
      interleaveRow<0>(a.row(r), a.pixelStride, b.row(r), b.pixelStride, count, row);
    }
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_scatterChroma(
    JNIEnv* env, jclass, jobject pairs, jobject first, jint firstPosition, jint firstRowStride,
    jint firstPixelStride, jobject second, jint secondPosition, jint secondRowStride,
    jint secondPixelStride, jint width, jint height, jint pairsStride) {
  const uint8_t* const in = planeAt(env, pairs, 0);
  const SampledPlane a{planeAt(env, first, firstPosition), size_t(firstRowStride),
                       size_t(firstPixelStride)};
  const SampledPlane b{planeAt(env, second, secondPosition), size_t(secondRowStride),
                       size_t(secondPixelStride)};
  const uint32_t count = uint32_t(width) / 2, rows = uint32_t(height) / 2;
  const bool planar = a.pixelStride == 1 && b.pixelStride == 1;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* row = in + size_t{r} * uint32_t(pairsStride);
    if (planar) {
      splitRow<1>(row, count, a.row(r), 1, b.row(r), 1);
    } else {
      splitRow<0>(row, count, a.row(r), a.pixelStride, b.row(r), b.pixelStride);
    }
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_nv21ToRgba(
    JNIEnv* env, jclass, jint width, jint height, jobject y, jint yPosition, jint yStride,
    jobject vu, jint vuPosition, jint vuStride, jobject rgba, jint rgbaPosition, jint rgbaStride) {
  tovacommon_nv21ToRgba(planeAt(env, y, yPosition), planeAt(env, vu, vuPosition), uint32_t(width),
                        uint32_t(height), uint32_t(yStride), uint32_t(vuStride),
                        planeAt(env, rgba, rgbaPosition), uint32_t(rgbaStride));
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_rgbaToNv21(
    JNIEnv* env, jclass, jint width, jint height, jobject rgba, jint rgbaPosition, jint rgbaStride,
    jobject y, jint yPosition, jint yStride, jobject vu, jint vuPosition, jint vuStride) {
  tovacommon_rgbaToNv21(planeAt(env, rgba, rgbaPosition), uint32_t(width), uint32_t(height),
                        uint32_t(rgbaStride), planeAt(env, y, yPosition),
                        planeAt(env, vu, vuPosition), uint32_t(yStride), uint32_t(vuStride));
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_resizeNv21(
    JNIEnv* env, jclass, jint srcWidth, jint srcHeight, jobject srcY, jint srcYPosition,
    jint srcYStride, jobject srcVu, jint srcVuPosition, jint srcVuStride, jint dstWidth,
    jint dstHeight, jobject dstY, jint dstYPosition, jint dstYStride, jobject dstVu,
    jint dstVuPosition, jint dstVuStride) {
  tovacommon_resizeNv21(planeAt(env, srcY, srcYPosition), planeAt(env, srcVu, srcVuPosition),
                        uint32_t(srcWidth), uint32_t(srcHeight), uint32_t(srcYStride),
                        uint32_t(srcVuStride), planeAt(env, dstY, dstYPosition),
                        planeAt(env, dstVu, dstVuPosition), uint32_t(dstWidth), uint32_t(dstHeight),
                        uint32_t(dstYStride), uint32_t(dstVuStride));
}

}  // extern "C"
