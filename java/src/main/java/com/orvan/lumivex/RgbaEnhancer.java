package com.orvan.lumivex;

import java.nio.ByteBuffer;

/**
 * Enhances 8-bit RGBA frames (bytes R, G, B, A per pixel) of one fixed size. The region, the
 * buffer rules and the checks are those of {@link Nv21Enhancer}; a stride is at least 4 x width
 * bytes (0 = packed). Every output pixel of the region gets alpha 255.
 *
 * <p>Not thread-safe: one object serves one thread at a time; an overlapping call, or any call
 * after {@link #close()}, throws IllegalStateException. The calling thread shares the frame's
 * conversions with the library's pool of four threads; a call made while the pool helps another
 * caller runs on its own thread instead of waiting, so enhancers on different threads never
 * queue behind each other.
 */
public final class RgbaEnhancer implements AutoCloseable {
  private final int width;
  private final int height;
  private final EngineHandle engine;

  /**
   * Builds the engine for width x height (each 1..16384).
   *
   * @param width the frames' pixels per row, 1..16384
   * @param height the frames' rows, 1..16384
   * @throws IllegalArgumentException for a side outside 1..16384
   * @throws OutOfMemoryError when the engine, with the planes of the first frame, does not fit
   */
  public RgbaEnhancer(int width, int height) {
    this.width = width;
    this.height = height;
    engine = new EngineHandle(this, "RgbaEnhancer", true, width, height);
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
   * Enhances input into output and returns the region written. Output may be the input itself
   * (same first byte, same stride): the region is converted before any output pixel is
   * written. The first frame allocates two NV21 planes of the region's size, kept until close;
   * if they no longer fit in memory it throws OutOfMemoryError and writes nothing.
   *
   * @param input height rows of width RGBA pixels
   * @param inputStride bytes from one input row to the next, 0 = packed (4 * width)
   * @param output the output rows (height wide and width high when turned a quarter)
   * @param outputStride bytes from one output row to the next, 0 = packed
   * @return the region written, in output coordinates
   */
  public Region process(ByteBuffer input, int inputStride, ByteBuffer output, int outputStride) {
    long handle = engine.enter();
    try {
      long rowBytes = 4L * width;
      Plane in =
          Checks.plane("input", input, "inputStride", inputStride, height, rowBytes, false, null);
      // A quarter turn makes the output height pixels wide; it may not be its input then.
      boolean transposed = engine.transposed();
      Plane out =
          Checks.plane(
              "output", output, "outputStride", outputStride, transposed ? width : height,
              4L * (transposed ? height : width), true, transposed ? null : in);
      Checks.separate(in, out);
      run(handle, in, out);
      return engine.region();
    } finally {
      engine.exit();
    }
  }

  /**
   * Enhances one frame in place.
   *
   * @param frame height rows of width RGBA pixels, read and written
   * @param stride bytes from one row to the next, 0 = packed
   * @return the region written
   */
  public Region process(ByteBuffer frame, int stride) {
    return process(frame, stride, frame, stride);
  }

  /**
   * The most threads, the calling thread included, that one frame may use: 1 is the calling
   * thread alone, 0 the library's choice (the caller and the library's worker threads, no more
   * than the CPUs the caller may run on). The output is the same for every count. Default: 0.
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

  /** For the Android bitmap entry: the native object, taken for one call. */
  EngineHandle engine() {
    return engine;
  }

  private static void run(long handle, Plane in, Plane out) {
    NativeLib.rgbaProcess(
        handle, in.buffer, in.start, in.stride, out.buffer, out.start, out.stride);
  }
}
