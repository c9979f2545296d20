package com.orvan.lumivex;

import java.nio.ByteBuffer;

/**
 * One plane of a YUV_420_888 image, as {@code android.media.Image.Plane} and CameraX's {@code
 * ImageProxy.PlaneProxy} describe it: a direct buffer whose position is the plane's first byte,
 * the distance between rows and the distance between samples of a row, in bytes.
 */
public final class YuvPlane {
  private final ByteBuffer buffer;
  private final int rowStride;
  private final int pixelStride;

  public YuvPlane(ByteBuffer buffer, int rowStride, int pixelStride) {
    this.buffer = buffer;
    this.rowStride = rowStride;
    this.pixelStride = pixelStride;
  }

  public ByteBuffer getBuffer() {
    return buffer;
  }

  public int getRowStride() {
    return rowStride;
  }

  public int getPixelStride() {
    return pixelStride;
  }
}
