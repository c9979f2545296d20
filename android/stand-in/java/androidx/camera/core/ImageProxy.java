package androidx.camera.core;

import java.nio.ByteBuffer;

/** Stand-in declaring only what ImageProxies uses. */
public interface ImageProxy extends AutoCloseable {
  int getFormat();

  int getWidth();

  int getHeight();

  PlaneProxy[] getPlanes();

  ImageInfo getImageInfo();

  @Override
  void close();

  interface PlaneProxy {
    int getRowStride();

    int getPixelStride();

    ByteBuffer getBuffer();
  }
}
