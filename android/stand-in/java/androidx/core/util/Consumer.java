package androidx.core.util;

/** Stand-in of AndroidX core's Consumer, as CameraX's callbacks take it. */
public interface Consumer<T> {
  void accept(T t);
}
