package com.orvan.lumivex;

import java.nio.ByteBuffer;

/**
 * Enhances NV21 frames of one fixed size: a luma plane of height rows of width bytes and a
 * chroma plane of height/2 rows of width/2 V,U pairs. Only the largest top-left region whose
 * sides are multiples of 8 is processed ({@link #getRegion()}); output outside it is left as it
 * was. Frames whose region is below 72 x 72 are copied through unchanged.
 *
 * <p>Planes are direct buffers starting at their position (positions are not moved, so slices
 * work); strides count bytes between row starts, 0 meaning packed rows. The last row of a plane
 * needs only its own bytes, as camera planes end there. Every argument is checked before native
 * code runs: a bad one throws IllegalArgumentException naming it.
 *
 * <p>Not thread-safe: one object serves one thread at a time. A call while another call on the
 * same object is running, or any call after {@link #close()}, throws IllegalStateException.
 * Different objects share nothing and may run on different threads at once. Each object
 * carries one smoothed brightness level from frame to frame.
 */
public final class Nv21Enhancer implements AutoCloseable {
  private final int width;
  private final int height;
  private final EngineHandle engine;

  /**
   * Builds the engine for width x height (each 1..16384) and allocates all it needs.
   *
   * @param width the frames' pixels per row, 1..16384
   * @param height the frames' rows, 1..16384
   * @throws IllegalArgumentException for a side outside 1..16384
   * @throws OutOfMemoryError when the engine does not fit in memory
   */
  public Nv21Enhancer(int width, int height) {
    this.width = width;
    this.height = height;
    engine = new EngineHandle(this, "Nv21Enhancer", false, width, height);
  }

  /**
   * The frame width this enhancer was built for.
   *
   * @return pixels per row
   */
  public int getWidth() {
    return width;
  }

  /**
   * The frame height this enhancer was built for.
   *
   * @return rows
   */
  public int getHeight() {
    return height;
  }

  /**
   * The region every process call writes: (0, 0, width rounded down to 8, height likewise).
   *
   * @return the processed region, in input coordinates
   */
  public Region getRegion() {
    return engine.region();
  }

  /**
   * Enhances one frame from the input planes into the output planes and returns the region it
   * wrote. An output plane may be its own input plane (same first byte, same stride): then the
   * frame is enhanced in place. Allocates no frame memory (the checks make a few small objects)
   * and runs on the calling thread, with the library's workers as {@link #setThreadCount} allows.
   *
   * @param inY the input luma plane: height rows of width bytes
   * @param inYStride bytes from one input luma row to the next, 0 = packed
   * @param inVu the input chroma plane: height/2 rows of width/2 V,U pairs
   * @param inVuStride bytes from one input chroma row to the next, 0 = packed
   * @param outY the output luma plane (height wide and width high when turned a quarter)
   * @param outYStride bytes from one output luma row to the next, 0 = packed
   * @param outVu the output chroma plane
   * @param outVuStride bytes from one output chroma row to the next, 0 = packed
   * @return the region written, in output coordinates
   */
  public Region process(
      ByteBuffer inY,
      int inYStride,
      ByteBuffer inVu,
      int inVuStride,
      ByteBuffer outY,
      int outYStride,
      ByteBuffer outVu,
      int outVuStride) {
    long handle = engine.enter();
    try {
      Plane[] planes =
          checkNv21Planes(
              width,
              height,
              engine.transposed(),
              inY,
              inYStride,
              inVu,
              inVuStride,
              outY,
              outYStride,
              outVu,
              outVuStride);
      run(handle, planes[0], planes[1], planes[2], planes[3]);
      return engine.region();
    } finally {
      engine.exit();
    }
  }

  /**
   * Enhances one frame in place.
   *
   * @param y the luma plane, read and written
   * @param yStride bytes from one luma row to the next, 0 = packed
   * @param vu the chroma plane (V,U pairs), read and written
   * @param vuStride bytes from one chroma row to the next, 0 = packed
   * @return the region written
   */
  public Region process(ByteBuffer y, int yStride, ByteBuffer vu, int vuStride) {
    return process(y, yStride, vu, vuStride, y, yStride, vu, vuStride);
  }

  /**
   * The most threads, the calling thread included, that one frame may use: 1 is the calling
   * thread alone, 0 the library's choice (the caller and the library's worker threads, no more
   * than the CPUs the caller may run on). The output is the same for every count. Default: 1.
   *
   * @param threads 0..256
   * @throws IllegalArgumentException if threads is negative or above 256
   */
  public void setThreadCount(int threads) {
    engine.setThreadCount(threads);
  }

  /**
   * How far the output goes from the input toward the enhanced frame: 1 (the default) is the
   * enhanced output, 0 the input itself; in between each sample is within 1 of the blend and
   * moves monotonically with the strength. Takes effect at the next process.
   *
   * @param strength 0..1
   * @throws IllegalArgumentException for a strength outside [0, 1] or NaN
   */
  public void setStrength(float strength) {
    engine.setStrength(strength);
  }

  /**
   * Turns the output clockwise by 0, 90, 180 or 270 degrees and then, if mirror, flips it left
   * to right (a front camera's upright preview). For 90 and 270 the output planes are height
   * wide and width high, are checked so, and may not be the input planes; the returned region
   * is where the processed region lies in the output.
   *
   * @param degreesClockwise 0, 90, 180 or 270
   * @param mirror flip left to right after turning
   * @throws IllegalArgumentException for any other angle
   */
  public void setOutputRotation(int degreesClockwise, boolean mirror) {
    engine.setOutputRotation(degreesClockwise, mirror);
  }

  /** The next frame is enhanced as the first one after construction (no smoothed brightness). */
  public void restartTemporal() {
    engine.restartTemporal();
  }

  /**
   * Releases the native engine. A second close does nothing; any other call after it throws.
   * An enhancer that becomes unreachable without close() has its engine released too, by a
   * daemon thread of this package once the garbage collector has found it: when exactly is the
   * collector's choice, so close() (or {@code use}, try-with-resources) is the way to free the
   * engine's memory at once.
   */
  @Override
  public void close() {
    engine.close();
  }

  static void run(long handle, Plane inY, Plane inVu, Plane outY, Plane outVu) {
    NativeLib.nv21Process(
        handle,
        inY.buffer,
        inY.start,
        inY.stride,
        inVu.buffer,
        inVu.start,
        inVu.stride,
        outY.buffer,
        outY.start,
        outY.stride,
        outVu.buffer,
        outVu.start,
        outVu.stride);
  }

  /** The four planes of an NV21 call, checked; in the order inY, inVu, outY, outVu. */
  static Plane[] checkNv21Planes(
      int width,
      int height,
      boolean transposed,
      ByteBuffer inY,
      int inYStride,
      ByteBuffer inVu,
      int inVuStride,
      ByteBuffer outY,
      int outYStride,
      ByteBuffer outVu,
      int outVuStride) {
    long chromaRowBytes = 2L * (width / 2);
    Plane y = Checks.plane("inY", inY, "inYStride", inYStride, height, width, false, null);
    Plane vu =
        Checks.plane(
            "inVu", inVu, "inVuStride", inVuStride, height / 2, chromaRowBytes, false, null);
    // A quarter turn makes the output height wide; it may not be its input then.
    int outWidth = transposed ? height : width;
    int outHeight = transposed ? width : height;
    Plane oy =
        Checks.plane(
            "outY", outY, "outYStride", outYStride, outHeight, outWidth, true,
            transposed ? null : y);
    Plane ovu =
        Checks.plane(
            "outVu", outVu, "outVuStride", outVuStride, outHeight / 2, 2L * (outWidth / 2), true,
            transposed ? null : vu);
    Checks.separate(y, vu, oy, ovu);
    return new Plane[] {y, vu, oy, ovu};
  }
}
