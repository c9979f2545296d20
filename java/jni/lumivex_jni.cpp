// JNI entries of com.orvan.lumivex.NativeLib. Standard JNI only, so the same file builds with
// the Android NDK. The Java side has checked every argument (direct buffers, sizes, strides,
// room from each position, overlaps) before it calls here, and passes each plane as the
// address it checked; these functions only turn those into pointers and call the library.
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "jni_front_ends.h"
#include "lumivex.h"

namespace {

// The first byte of a plane: the address Java checked (a direct buffer's address plus the
// position it read once). The buffer object comes along only to stay reachable for the call.
uint8_t* planeAt(jlong start) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(start)); }

// Makes a front end and its engine, or returns 0 when there is no room for them (the Java side
// throws OutOfMemoryError): init must only run when its allocations will succeed, since a
// failed one ends the process.
template <class Object>
jlong create(jint width, jint height, uint64_t bytes) {
  // A count of 0 means the frame is too small for an engine, and roomFor then answers true, so
  // such a frame still gets an object and a nonzero handle. The block asked for is already freed
  // when this returns: the check proves there was room at that moment but reserves nothing.
  if (!lumivex_jni::roomFor(bytes)) return 0;
  // The nothrow form turns a failed allocation of the object itself into null, and so into the
  // same 0 result, instead of a C++ exception that would have to cross the JNI boundary.
  Object* object =
      new (std::nothrow) Object(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (object == nullptr) return 0;
  // Going through uintptr_t keeps the address unsigned while it widens to 64 bits on a 32-bit
  // platform; nv21FrontEnd and rgbaFrontEnd undo the casts in reverse.
  return static_cast<jlong>(reinterpret_cast<uintptr_t>(object));
}

// The handle carries no type tag, so it must be a nonzero value from nv21Create that has not been
// destroyed yet. One from rgbaCreate points to a different type and would be misread here without
// any error.
orvan::LumivexWrapper& nv21FrontEnd(jlong handle) {
  return *reinterpret_cast<orvan::LumivexWrapper*>(static_cast<uintptr_t>(handle));
}

// Returns two sizes in one jlong, width in the upper 32 bits and height in the lower: 328 x 248
// becomes 0x00000148000000F8. The width is widened before the shift because shifting a 32-bit
// value by 32 is undefined.
jlong packedSize(uint32_t processedWidth, uint32_t processedHeight) {
  return static_cast<jlong>(uint64_t{processedWidth} << 32 | processedHeight);
}

// A plane of rows of samples, each sample pixelStride bytes after the one before.
struct SampledPlane {
  uint8_t* data;
  // Both strides count bytes, not samples; rowStride leads from the start of one row to the start
  // of the next.
  size_t rowStride;
  size_t pixelStride;

  // The row number is widened first, so the product is computed in size_t and not in 32 bits.
  uint8_t* row(uint32_t r) const { return data + size_t{r} * rowStride; }
};

// pairs[2p] = a[p * step], pairs[2p + 1] = b[p * step] for p < count. kStep 0 takes the steps
// given; 1 is planar chroma, spelled out so the compiler can vectorise it.
template <size_t kStep>
void interleaveRow(const uint8_t* a, size_t aStep, const uint8_t* b, size_t bStep, uint32_t count,
                   uint8_t* pairs) {
  // With a nonzero kStep both steps are compile-time constants and aStep and bStep are ignored, so
  // an instance such as interleaveRow<1> is only right when both planes really have that step.
  const size_t as = kStep != 0 ? kStep : aStep, bs = kStep != 0 ? kStep : bStep;
  for (uint32_t p = 0; p < count; ++p) {
    // With both steps 2 and b starting one byte after a, pair 0 takes bytes 0 and 1 of that memory
    // and pair 1 takes bytes 2 and 3.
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
    // With a step above 1 the bytes between samples are left alone. That lets a and b be the
    // alternating bytes of one block, each filling the gaps of the other.
    a[p * as] = pairs[2 * p];
    b[p * bs] = pairs[2 * p + 1];
  }
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_NativeLib_address(JNIEnv* env, jclass,
                                                                 jobject buffer) {
  // JNI gives null for a buffer that is not direct, which reaches Java as 0. The result is the
  // start of the buffer's memory whatever its position, so the caller adds the position itself.
  return static_cast<jlong>(reinterpret_cast<uintptr_t>(env->GetDirectBufferAddress(buffer)));
}

JNIEXPORT jstring JNICALL Java_com_orvan_lumivex_NativeLib_version(JNIEnv* env, jclass) {
  return env->NewStringUTF(tovacommon_getVersion());
}

JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_NativeLib_nv21Create(JNIEnv*, jclass, jint width,
                                                                    jint height) {
  // 0 comes back only when memory was refused; a frame too small for an engine is not reported
  // that way.
  const jlong handle = create<orvan::LumivexWrapper>(
      width, height, lumivex_jni::nv21EngineBytes(uint32_t(width), uint32_t(height)));
  // init is skipped for 0, since nv21FrontEnd would then make a reference from a null pointer.
  if (handle != 0) nv21FrontEnd(handle).init();
  return handle;
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_nv21Destroy(JNIEnv*, jclass, jlong handle) {
  // After this call the handle dangles, so the caller must drop it: using or destroying it again
  // would touch freed memory.
  orvan::LumivexWrapper* frontEnd = &nv21FrontEnd(handle);
  frontEnd->release();
  delete frontEnd;
}

JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_NativeLib_rgbaCreate(JNIEnv*, jclass, jint width,
                                                                    jint height) {
  // Room for the engine and for the planes of the first frame, which would end the process
  // just as surely if they did not fit.
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  // For 640 x 480 this asks for 214016 + 526336 = 740352 bytes in one block. Both counts are 0
  // together, because they rest on the same processed region. The planes are only made by the
  // first frame, so readyForFrame checks for them again then.
  const jlong handle = create<lumivex_jni::RgbaFrontEnd>(
      width, height, lumivex_jni::rgbaEngineBytes(w, h) + lumivex_jni::rgbaFramePlaneBytes(w, h));
  if (handle != 0) lumivex_jni::rgbaFrontEnd(handle).api.init();
  return handle;
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_rgbaDestroy(JNIEnv*, jclass, jlong handle) {
  lumivex_jni::RgbaFrontEnd* frontEnd = &lumivex_jni::rgbaFrontEnd(handle);
  // The engine is released while its owner still exists; delete then destroys the api member
  // together with the RgbaFrontEnd around it.
  frontEnd->api.release();
  delete frontEnd;
}

JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_NativeLib_processedSize(JNIEnv*, jclass,
                                                                       jlong handle,
                                                                       jboolean rgba) {
  // The flag picks the type the handle is cast to, here and in the setters below, so it must match
  // the create call the handle came from.
  if (rgba) {
    const orvan::LumivexAppApi& api = lumivex_jni::rgbaFrontEnd(handle).api;
    return packedSize(api.processedWidth, api.processedHeight);
  }
  const orvan::LumivexWrapper& wrapper = nv21FrontEnd(handle);
  return packedSize(wrapper.processedWidth, wrapper.processedHeight);
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_setThreadCount(JNIEnv*, jclass,
                                                                       jlong handle, jboolean rgba,
                                                                       jint threads) {
  if (rgba) {
    // A negative count would turn into a huge unsigned one, so the sign has to be ruled out before
    // this call.
    lumivex_jni::rgbaFrontEnd(handle).api.setThreadCount(static_cast<uint32_t>(threads));
  } else {
    nv21FrontEnd(handle).setThreadCount(static_cast<uint32_t>(threads));
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_setStrength(JNIEnv*, jclass, jlong handle,
                                                                    jboolean rgba,
                                                                    jfloat strength) {
  if (rgba) {
    // The value is passed on as it is, with no clamping at this layer.
    lumivex_jni::rgbaFrontEnd(handle).api.setStrength(strength);
  } else {
    nv21FrontEnd(handle).setStrength(strength);
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_setOutputRotation(
    JNIEnv*, jclass, jlong handle, jboolean rgba, jint degreesClockwise, jboolean mirror) {
  // The conversion does not normalise angles: -90 would become 4294967206, not 270.
  const uint32_t degrees = static_cast<uint32_t>(degreesClockwise);
  if (rgba) {
    lumivex_jni::rgbaFrontEnd(handle).api.setOutputRotation(degrees, mirror);
  } else {
    nv21FrontEnd(handle).setOutputRotation(degrees, mirror);
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_restartTemporal(JNIEnv*, jclass,
                                                                        jlong handle,
                                                                        jboolean rgba) {
  if (rgba) {
    lumivex_jni::rgbaFrontEnd(handle).api.restartTemporal();
  } else {
    nv21FrontEnd(handle).restartTemporal();
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_nv21Process(
    JNIEnv*, jclass, jlong handle, jobject, jlong inYStart, jint inYStride, jobject,
    jlong inVuStart, jint inVuStride, jobject, jlong outYStart, jint outYStride, jobject,
    jlong outVuStart, jint outVuStride) {
  // process needs these four arguments for the region, but nothing here reads them afterwards;
  // Java gets the region's size from processedSize.
  uint32_t x, y, width, height;
  // Java passes each plane as address then stride, while the library takes both input addresses,
  // then both input strides, then the same for the output. Neighbouring arguments share a type, so
  // a swapped pair would still compile.
  nv21FrontEnd(handle).process(
      planeAt(inYStart), planeAt(inVuStart), static_cast<uint32_t>(inYStride),
      static_cast<uint32_t>(inVuStride), planeAt(outYStart), planeAt(outVuStart),
      static_cast<uint32_t>(outYStride), static_cast<uint32_t>(outVuStride), x, y, width, height);
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_rgbaProcess(JNIEnv* env, jclass,
                                                                    jlong handle, jobject,
                                                                    jlong inStart, jint inStride,
                                                                    jobject, jlong outStart,
                                                                    jint outStride) {
  lumivex_jni::RgbaFrontEnd& frontEnd = lumivex_jni::rgbaFrontEnd(handle);
  // On false an OutOfMemoryError is already pending and the output has not been written, so the
  // only thing left to do is return to Java.
  if (!lumivex_jni::readyForFrame(env, frontEnd)) return;
  uint32_t x, y, width, height;
  frontEnd.api.process(planeAt(inStart), static_cast<uint32_t>(inStride), planeAt(outStart),
                       static_cast<uint32_t>(outStride), x, y, width, height);
  // Set only once process has returned, when the planes exist; later frames then skip the trial
  // allocation.
  lumivex_jni::markFrameRun(frontEnd);
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_gatherChroma(
    JNIEnv*, jclass, jobject, jlong firstStart, jint firstRowStride, jint firstPixelStride, jobject,
    jlong secondStart, jint secondRowStride, jint secondPixelStride, jint width, jint height,
    jobject, jlong pairsStart, jint pairsStride) {
  const SampledPlane a{planeAt(firstStart), size_t(firstRowStride), size_t(firstPixelStride)};
  const SampledPlane b{planeAt(secondStart), size_t(secondRowStride), size_t(secondPixelStride)};
  uint8_t* const out = planeAt(pairsStart);
  // Odd sides round down: 329 x 249 gives 164 pairs a row and 124 rows.
  const uint32_t count = uint32_t(width) / 2, rows = uint32_t(height) / 2;
  // Both planes must be tightly packed for the fast path; strides of 1 and 2 together take the
  // general one.
  const bool planar = a.pixelStride == 1 && b.pixelStride == 1;
  for (uint32_t r = 0; r < rows; ++r) {
    // Only the first 2 * count bytes of a row are written, so any padding up to pairsStride keeps
    // its contents. The first plane lands on the even bytes, so it has to be V to give the V,U
    // order of NV21.
    uint8_t* row = out + size_t{r} * uint32_t(pairsStride);
    if (planar) {
      interleaveRow<1>(a.row(r), 1, b.row(r), 1, count, row);
    } else {
      interleaveRow<0>(a.row(r), a.pixelStride, b.row(r), b.pixelStride, count, row);
    }
  }
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_scatterChroma(
    JNIEnv*, jclass, jobject, jlong pairsStart, jobject, jlong firstStart, jint firstRowStride,
    jint firstPixelStride, jobject, jlong secondStart, jint secondRowStride, jint secondPixelStride,
    jint width, jint height, jint pairsStride) {
  const uint8_t* const in = planeAt(pairsStart);
  const SampledPlane a{planeAt(firstStart), size_t(firstRowStride), size_t(firstPixelStride)};
  const SampledPlane b{planeAt(secondStart), size_t(secondRowStride), size_t(secondPixelStride)};
  // This must round the same way as gatherChroma, so that both cover the same samples.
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
    JNIEnv*, jclass, jint width, jint height, jobject, jlong yStart, jint yStride, jobject,
    jlong vuStart, jint vuStride, jobject, jlong rgbaStart, jint rgbaStride) {
  // The conversions and the resize take no handle and so depend on no front end. The strides count
  // bytes, so a packed RGBA row is 4 * width.
  tovacommon_nv21ToRgba(planeAt(yStart), planeAt(vuStart), uint32_t(width), uint32_t(height),
                        uint32_t(yStride), uint32_t(vuStride), planeAt(rgbaStart),
                        uint32_t(rgbaStride));
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_rgbaToNv21(
    JNIEnv*, jclass, jint width, jint height, jobject, jlong rgbaStart, jint rgbaStride, jobject,
    jlong yStart, jint yStride, jobject, jlong vuStart, jint vuStride) {
  // Here the input's stride follows the size directly, and the two output strides come last.
  tovacommon_rgbaToNv21(planeAt(rgbaStart), uint32_t(width), uint32_t(height), uint32_t(rgbaStride),
                        planeAt(yStart), planeAt(vuStart), uint32_t(yStride), uint32_t(vuStride));
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_NativeLib_resizeNv21(
    JNIEnv*, jclass, jint srcWidth, jint srcHeight, jobject, jlong srcYStart, jint srcYStride,
    jobject, jlong srcVuStart, jint srcVuStride, jint dstWidth, jint dstHeight, jobject,
    jlong dstYStart, jint dstYStride, jobject, jlong dstVuStart, jint dstVuStride) {
  // The library wants everything about the source before the destination, and within each the
  // planes, the size and then the strides.
  tovacommon_resizeNv21(planeAt(srcYStart), planeAt(srcVuStart), uint32_t(srcWidth),
                        uint32_t(srcHeight), uint32_t(srcYStride), uint32_t(srcVuStride),
                        planeAt(dstYStart), planeAt(dstVuStart), uint32_t(dstWidth),
                        uint32_t(dstHeight), uint32_t(dstYStride), uint32_t(dstVuStride));
}

}  // extern "C"
