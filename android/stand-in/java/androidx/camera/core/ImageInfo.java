package androidx.camera.core;

/** Stand-in declaring only what ImageProxies uses. */
public interface ImageInfo {
  int getRotationDegrees();
}
