package com.orvan.lumivex;

import java.nio.ByteBuffer;

/**
 * The native entries of liblumivex_jni. They check nothing: every caller in this package has
 * checked the arguments first. Buffers are passed with their positions so they stay reachable
 * for the whole call. A handle is the address of a native front-end object.
 */
final class NativeLib {
  static {
    System.loadLibrary("lumivex_jni");
  }

  private NativeLib() {}

  /** The first byte of a direct buffer's memory (position 0). */
  static native long address(ByteBuffer buffer);

  static native String version();

  /** A new initialised NV21 front end, or 0 when memory ran out. */
  static native long nv21Create(int width, int height);

  static native void nv21Destroy(long handle);

  static native long rgbaCreate(int width, int height);

  static native void rgbaDestroy(long handle);

  /** Processed width in the high 32 bits, processed height in the low ones. */
  static native long processedSize(long handle, boolean rgba);

  /** The front end's own setters; the values are checked already. */
  static native void setStrength(long handle, boolean rgba, float strength);

  static native void setOutputRotation(
      long handle, boolean rgba, int degreesClockwise, boolean mirror);

  static native void restartTemporal(long handle, boolean rgba);

  static native void nv21Process(
      long handle,
      ByteBuffer inY,
      int inYPosition,
      int inYStride,
      ByteBuffer inVu,
      int inVuPosition,
      int inVuStride,
      ByteBuffer outY,
      int outYPosition,
      int outYStride,
      ByteBuffer outVu,
      int outVuPosition,
      int outVuStride);

  static native void rgbaProcess(
      long handle,
      ByteBuffer in,
      int inPosition,
      int inStride,
      ByteBuffer out,
      int outPosition,
      int outStride);

  /**
   * Copies width/2 x height/2 pairs into rows pairsStride apart: byte 0 of each pair from the
   * first plane, byte 1 from the second, each plane read with its own row and pixel strides.
   */
  static native void gatherChroma(
      ByteBuffer first,
      int firstPosition,
      int firstRowStride,
      int firstPixelStride,
      ByteBuffer second,
      int secondPosition,
      int secondRowStride,
      int secondPixelStride,
      int width,
      int height,
      ByteBuffer pairs,
      int pairsStride);

  /** The inverse of gatherChroma: packed pairs back into two planes. */
  static native void scatterChroma(
      ByteBuffer pairs,
      ByteBuffer first,
      int firstPosition,
      int firstRowStride,
      int firstPixelStride,
      ByteBuffer second,
      int secondPosition,
      int secondRowStride,
      int secondPixelStride,
      int width,
      int height,
      int pairsStride);

  static native void nv21ToRgba(
      int width,
      int height,
      ByteBuffer y,
      int yPosition,
      int yStride,
      ByteBuffer vu,
      int vuPosition,
      int vuStride,
      ByteBuffer rgba,
      int rgbaPosition,
      int rgbaStride);

  static native void rgbaToNv21(
      int width,
      int height,
      ByteBuffer rgba,
      int rgbaPosition,
      int rgbaStride,
      ByteBuffer y,
      int yPosition,
      int yStride,
      ByteBuffer vu,
      int vuPosition,
      int vuStride);

  static native void resizeNv21(
      int srcWidth,
      int srcHeight,
      ByteBuffer srcY,
      int srcYPosition,
      int srcYStride,
      ByteBuffer srcVu,
      int srcVuPosition,
      int srcVuStride,
      int dstWidth,
      int dstHeight,
      ByteBuffer dstY,
      int dstYPosition,
      int dstYStride,
      ByteBuffer dstVu,
      int dstVuPosition,
      int dstVuStride);
}
