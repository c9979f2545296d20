// Stand-in for the NDK's <android/native_window_jni.h> (libandroid), declaring only what the
// surface processor's entries use, with the NDK's names. It lets a desktop build compile those
// entries; an NDK build uses the real header and links android.
#pragma once

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ANativeWindow;
typedef struct ANativeWindow ANativeWindow;

ANativeWindow* ANativeWindow_fromSurface(JNIEnv* env, jobject surface);
void ANativeWindow_release(ANativeWindow* window);

#ifdef __cplusplus
}
#endif
