// JNI entries of com.orvan.lumivex.LumivexSurfaceProcessor (Android only), each called on the
// processor's GL thread: a CameraRenderer per processor, output surfaces made from the
// Surfaces CameraX hands over. Java has checked the strength and the sizes.
#include <EGL/egl.h>
#include <android/native_window_jni.h>
#include <jni.h>

#include <new>

#include "camera_renderer.h"

namespace {

orvan::CameraRenderer& renderer(jlong handle) {
  return *reinterpret_cast<orvan::CameraRenderer*>(static_cast<intptr_t>(handle));
}

}  // namespace

extern "C" {

// A renderer, ready or not (nativeFailure says); 0 only when it could not be allocated.
JNIEXPORT jlong JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeCreate(JNIEnv*,
                                                                                    jclass) {
  auto* made = new (std::nothrow) orvan::CameraRenderer(eglGetDisplay(EGL_DEFAULT_DISPLAY), true);
  return static_cast<jlong>(reinterpret_cast<intptr_t>(made));
}

// Why the renderer is not ready, or null.
JNIEXPORT jstring JNICALL
Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeFailure(JNIEnv* env, jclass, jlong handle) {
  const orvan::CameraRenderer& made = renderer(handle);
  return made.ready() ? nullptr : env->NewStringUTF(made.failure().c_str());
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeDestroy(JNIEnv*, jclass,
                                                                                    jlong handle) {
  delete &renderer(handle);
}

JNIEXPORT jint JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeCreateInput(
    JNIEnv*, jclass, jlong handle, jint width, jint height) {
  return static_cast<jint>(
      renderer(handle).createInput(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeDeleteInput(
    JNIEnv*, jclass, jlong handle, jint texture) {
  renderer(handle).deleteInput(static_cast<GLuint>(texture));
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeSetStrength(
    JNIEnv*, jclass, jlong handle, jfloat strength) {
  renderer(handle).setStrength(strength);
}

// An output for the Surface, or 0 when EGL cannot draw into it.
JNIEXPORT jint JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeAddOutput(
    JNIEnv* env, jclass, jlong handle, jobject surface) {
  orvan::CameraRenderer& made = renderer(handle);
  ANativeWindow* window = ANativeWindow_fromSurface(env, surface);
  if (window == nullptr) return 0;
  const EGLint attributes[] = {EGL_NONE};
  EGLSurface drawn = eglCreateWindowSurface(
      made.display(), made.config(), reinterpret_cast<EGLNativeWindowType>(window), attributes);
  ANativeWindow_release(window);  // the EGL surface holds its own reference
  if (drawn == EGL_NO_SURFACE) return 0;
  return static_cast<jint>(made.addOutput(drawn));
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeRemoveOutput(
    JNIEnv*, jclass, jlong handle, jint output) {
  renderer(handle).removeOutput(static_cast<uint32_t>(output));
}

JNIEXPORT void JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeEnhance(JNIEnv*, jclass,
                                                                                    jlong handle,
                                                                                    jint texture) {
  renderer(handle).enhance(static_cast<GLuint>(texture));
}

// matrix: the 16 floats of the output's texture-coordinate matrix.
JNIEXPORT jboolean JNICALL Java_com_orvan_lumivex_LumivexSurfaceProcessor_nativeDraw(
    JNIEnv* env, jclass, jlong handle, jint output, jfloatArray matrix, jlong timestampNanos) {
  float values[16];
  env->GetFloatArrayRegion(matrix, 0, 16, values);
  if (env->ExceptionCheck()) return JNI_FALSE;
  return renderer(handle).draw(static_cast<uint32_t>(output), values, timestampNanos) ? JNI_TRUE
                                                                                      : JNI_FALSE;
}

}  // extern "C"
