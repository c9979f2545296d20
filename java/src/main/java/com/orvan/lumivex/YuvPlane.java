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

  /**
   * A plane as the camera hands it over.
   *
   * @param buffer a direct buffer whose position is the plane's first byte
   * @param rowStride bytes from the start of one row to the start of the next
   * @param pixelStride bytes from one sample of a row to the next (1 planar, 2 interleaved)
   */
  public YuvPlane(ByteBuffer buffer, int rowStride, int pixelStride) {
    this.buffer = buffer;
    this.rowStride = rowStride;
    this.pixelStride = pixelStride;
  }

  /**
   * The plane's bytes.
   *
   * @return the direct buffer, its position at the plane's first byte
   */
  public ByteBuffer getBuffer() {
    return buffer;
  }

  /**
   * The distance between rows.
   *
   * @return bytes from the start of one row to the start of the next
   */
  public int getRowStride() {
    return rowStride;
  }

  /**
   * The distance between samples of a row.
   *
   * @return bytes from one sample to the next
   */
  public int getPixelStride() {
    return pixelStride;
  }
}
