package com.orvan.lumivex;

import java.nio.ByteBuffer;

/**
 * The library's version and its image utilities over direct buffers. Planes are laid out as
 * for the enhancers: luma height rows of width bytes, chroma height/2 rows of width/2 V,U pairs
 * (halves truncate), RGBA height rows of width pixels; each plane starts at its buffer's
 * position; strides in bytes, 0 = packed. Every argument is checked first (IllegalArgument
 * Exception naming it); outputs must not overlap any other plane. Safe from several threads:
 * the two conversions share their rows with the library's pool of four threads, or run on the
 * calling thread alone while the pool helps another caller.
 */
public final class Lumivex {
  private Lumivex() {}

  /**
   * The native library's version text.
   *
   * @return the version, as {@code lumivex --version} prints the library's
   */
  public static String version() {
    return NativeLib.version();
  }

  /**
   * NV21 to RGBA, BT.601 full range; both pixels of a pair and both rows of a row pair use the
   * same V,U; alpha is 255. width and height 1..16384.
   *
   * @param width pixels per row, 1..16384
   * @param height rows, 1..16384
   * @param y the luma plane: height rows of width bytes
   * @param yStride bytes from one luma row to the next, 0 = packed (width)
   * @param vu the chroma plane: height/2 rows of width/2 V,U pairs
   * @param vuStride bytes from one chroma row to the next, 0 = packed
   * @param rgba the output: height rows of width RGBA pixels
   * @param rgbaStride bytes from one output row to the next, 0 = packed (4 * width)
   */
  public static void nv21ToRgba(
      int width,
      int height,
      ByteBuffer y,
      int yStride,
      ByteBuffer vu,
      int vuStride,
      ByteBuffer rgba,
      int rgbaStride) {
    Checks.side("width", width, 1);
    Checks.side("height", height, 1);
    Plane luma = Checks.plane("y", y, "yStride", yStride, height, width, false, null);
    Plane chroma =
        Checks.plane("vu", vu, "vuStride", vuStride, height / 2, 2L * (width / 2), false, null);
    Plane out = Checks.plane("rgba", rgba, "rgbaStride", rgbaStride, height, 4L * width, true, null);
    Checks.separate(luma, chroma, out);
    NativeLib.nv21ToRgba(
        width,
        height,
        luma.buffer,
        luma.start,
        luma.stride,
        chroma.buffer,
        chroma.start,
        chroma.stride,
        out.buffer,
        out.start,
        out.stride);
  }

  /**
   * RGBA to NV21, BT.601 full range; alpha is ignored and the V,U of each 2 x 2 block come from
   * its top-left pixel. width and height 1..16384.
   *
   * @param width pixels per row, 1..16384
   * @param height rows, 1..16384
   * @param rgba the input: height rows of width RGBA pixels
   * @param rgbaStride bytes from one input row to the next, 0 = packed (4 * width)
   * @param y the output luma plane: height rows of width bytes
   * @param yStride bytes from one luma row to the next, 0 = packed (width)
   * @param vu the output chroma plane: height/2 rows of width/2 V,U pairs
   * @param vuStride bytes from one chroma row to the next, 0 = packed
   */
  public static void rgbaToNv21(
      int width,
      int height,
      ByteBuffer rgba,
      int rgbaStride,
      ByteBuffer y,
      int yStride,
      ByteBuffer vu,
      int vuStride) {
    Checks.side("width", width, 1);
    Checks.side("height", height, 1);
    Plane in = Checks.plane("rgba", rgba, "rgbaStride", rgbaStride, height, 4L * width, false, null);
    Plane luma = Checks.plane("y", y, "yStride", yStride, height, width, true, null);
    Plane chroma =
        Checks.plane("vu", vu, "vuStride", vuStride, height / 2, 2L * (width / 2), true, null);
    Checks.separate(in, luma, chroma);
    NativeLib.rgbaToNv21(
        width,
        height,
        in.buffer,
        in.start,
        in.stride,
        luma.buffer,
        luma.start,
        luma.stride,
        chroma.buffer,
        chroma.start,
        chroma.stride);
  }

  /**
   * Resizes an NV21 frame: bilinear when dstWidth &gt; srcWidth, by pixel area otherwise (the
   * heights play no part in the choice); V and U are resized as pairs. Each side 1..16384; a
   * source of one row or column has no chroma, and then the destination's is neutral (128).
   *
   * @param srcWidth the source's pixels per row
   * @param srcHeight the source's rows
   * @param srcY the source's luma plane
   * @param srcYStride bytes from one source luma row to the next, 0 = packed
   * @param srcVu the source's chroma plane (V,U pairs)
   * @param srcVuStride bytes from one source chroma row to the next, 0 = packed
   * @param dstWidth the destination's pixels per row
   * @param dstHeight the destination's rows
   * @param dstY the destination's luma plane
   * @param dstYStride bytes from one destination luma row to the next, 0 = packed
   * @param dstVu the destination's chroma plane (V,U pairs)
   * @param dstVuStride bytes from one destination chroma row to the next, 0 = packed
   */
  public static void resizeNv21(
      int srcWidth,
      int srcHeight,
      ByteBuffer srcY,
      int srcYStride,
      ByteBuffer srcVu,
      int srcVuStride,
      int dstWidth,
      int dstHeight,
      ByteBuffer dstY,
      int dstYStride,
      ByteBuffer dstVu,
      int dstVuStride) {
    Checks.side("srcWidth", srcWidth, 1);
    Checks.side("srcHeight", srcHeight, 1);
    Checks.side("dstWidth", dstWidth, 1);
    Checks.side("dstHeight", dstHeight, 1);
    Plane sy = Checks.plane("srcY", srcY, "srcYStride", srcYStride, srcHeight, srcWidth, false, null);
    Plane svu =
        Checks.plane(
            "srcVu", srcVu, "srcVuStride", srcVuStride, srcHeight / 2, 2L * (srcWidth / 2), false,
            null);
    Plane dy = Checks.plane("dstY", dstY, "dstYStride", dstYStride, dstHeight, dstWidth, true, null);
    Plane dvu =
        Checks.plane(
            "dstVu", dstVu, "dstVuStride", dstVuStride, dstHeight / 2, 2L * (dstWidth / 2), true,
            null);
    Checks.separate(sy, svu, dy, dvu);
    NativeLib.resizeNv21(
        srcWidth,
        srcHeight,
        sy.buffer,
        sy.start,
        sy.stride,
        svu.buffer,
        svu.start,
        svu.stride,
        dstWidth,
        dstHeight,
        dy.buffer,
        dy.start,
        dy.stride,
        dvu.buffer,
        dvu.start,
        dvu.stride);
  }
}
