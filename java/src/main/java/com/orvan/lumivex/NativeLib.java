package com.orvan.lumivex;

import java.io.File;
import java.nio.ByteBuffer;
import java.security.CodeSource;

/**
 * The native entries of liblumivex_jni. They check nothing: every caller in this package has
 * checked the arguments first. A plane is passed as the address of its first byte (a checked
 * Plane's start), with its buffer beside it only so that the buffer, and so its memory, stays
 * reachable for the whole call. A handle is the address of a native front-end object.
 */
final class NativeLib {
  static {
    if (!loadFromTheJarsPrefix()) {
      System.loadLibrary("lumivex_jni");
    }
  }

  private NativeLib() {}

  /**
   * An installed jar lies in PREFIX/share/java and its JNI library in PREFIX/lib (or lib64):
   * loaded from there when it is found, so a desktop program needs no java.library.path. On
   * Android, or for a jar anywhere else, the library is looked up by name as usual.
   */
  private static boolean loadFromTheJarsPrefix() {
    try {
      final CodeSource source = NativeLib.class.getProtectionDomain().getCodeSource();
      if (source == null || source.getLocation() == null) {
        return false;
      }
      final File jar = new File(source.getLocation().toURI());
      final File java = jar.getParentFile();
      final File share = java == null ? null : java.getParentFile();
      final File prefix = share == null ? null : share.getParentFile();
      if (prefix == null || !jar.isFile() || !"java".equals(java.getName())
          || !"share".equals(share.getName())) {
        return false;
      }
      final String name = System.mapLibraryName("lumivex_jni");
      for (final String libDir : new String[] {"lib", "lib64"}) {
        final File library = new File(new File(prefix, libDir), name);
        if (library.isFile()) {
          System.load(library.getAbsolutePath());
          return true;
        }
      }
    } catch (final Exception | UnsatisfiedLinkError e) {
      return false;  // looked up by name instead
    }
    return false;
  }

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

  static native void setThreadCount(long handle, boolean rgba, int threads);

  /** The front end's own setters; the values are checked already. */
  static native void setStrength(long handle, boolean rgba, float strength);

  static native void setOutputRotation(
      long handle, boolean rgba, int degreesClockwise, boolean mirror);

  static native void restartTemporal(long handle, boolean rgba);

  static native void nv21Process(
      long handle,
      ByteBuffer inY,
      long inYStart,
      int inYStride,
      ByteBuffer inVu,
      long inVuStart,
      int inVuStride,
      ByteBuffer outY,
      long outYStart,
      int outYStride,
      ByteBuffer outVu,
      long outVuStart,
      int outVuStride);

  static native void rgbaProcess(
      long handle,
      ByteBuffer in,
      long inStart,
      int inStride,
      ByteBuffer out,
      long outStart,
      int outStride);

  /**
   * Copies width/2 x height/2 pairs into rows pairsStride apart: byte 0 of each pair from the
   * first plane, byte 1 from the second, each plane read with its own row and pixel strides.
   */
  static native void gatherChroma(
      ByteBuffer first,
      long firstStart,
      int firstRowStride,
      int firstPixelStride,
      ByteBuffer second,
      long secondStart,
      int secondRowStride,
      int secondPixelStride,
      int width,
      int height,
      ByteBuffer pairs,
      long pairsStart,
      int pairsStride);

  /** The inverse of gatherChroma: packed pairs back into two planes. */
  static native void scatterChroma(
      ByteBuffer pairs,
      long pairsStart,
      ByteBuffer first,
      long firstStart,
      int firstRowStride,
      int firstPixelStride,
      ByteBuffer second,
      long secondStart,
      int secondRowStride,
      int secondPixelStride,
      int width,
      int height,
      int pairsStride);

  static native void nv21ToRgba(
      int width,
      int height,
      ByteBuffer y,
      long yStart,
      int yStride,
      ByteBuffer vu,
      long vuStart,
      int vuStride,
      ByteBuffer rgba,
      long rgbaStart,
      int rgbaStride);

  static native void rgbaToNv21(
      int width,
      int height,
      ByteBuffer rgba,
      long rgbaStart,
      int rgbaStride,
      ByteBuffer y,
      long yStart,
      int yStride,
      ByteBuffer vu,
      long vuStart,
      int vuStride);

  static native void resizeNv21(
      int srcWidth,
      int srcHeight,
      ByteBuffer srcY,
      long srcYStart,
      int srcYStride,
      ByteBuffer srcVu,
      long srcVuStart,
      int srcVuStride,
      int dstWidth,
      int dstHeight,
      ByteBuffer dstY,
      long dstYStart,
      int dstYStride,
      ByteBuffer dstVu,
      long dstVuStart,
      int dstVuStride);
}
