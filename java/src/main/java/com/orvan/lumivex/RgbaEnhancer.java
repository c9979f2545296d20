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

  /** Builds the engine for width x height (each 1..16384). */
  public RgbaEnhancer(int width, int height) {
    this.width = width;
    this.height = height;
    engine = new EngineHandle("RgbaEnhancer", true, width, height);
  }

  public int getWidth() {
    return width;
  }

  public int getHeight() {
    return height;
  }

  public Region getRegion() {
    return engine.region();
  }

  /**
   * Enhances input into output and returns the region written. Output may be the input itself
   * (same first byte, same stride): the region is converted before any output pixel is
   * written. The first frame allocates two NV21 planes of the region's size, kept until close.
   */
  public Region process(ByteBuffer input, int inputStride, ByteBuffer output, int outputStride) {
    long handle = engine.enter();
    try {
      long rowBytes = 4L * width;
      Plane in =
          Checks.plane("input", input, "inputStride", inputStride, height, rowBytes, false, null);
      Plane out =
          Checks.plane("output", output, "outputStride", outputStride, height, rowBytes, true, in);
      Checks.separate(in, out);
      run(handle, in, out);
      return engine.region();
    } finally {
      engine.exit();
    }
  }

  /** Enhances one frame in place. */
  public Region process(ByteBuffer frame, int stride) {
    return process(frame, stride, frame, stride);
  }

  /**
   * The most threads, the calling thread included, that one frame may use: 1 is the calling
   * thread alone, 0 the library's choice (the caller and the library's worker threads, no more
   * than the CPUs the caller may run on). The output is the same for every count. Default: 0.
   *
   * @throws IllegalArgumentException if threads is negative or above 256
   */
  public void setThreadCount(int threads) {
    engine.setThreadCount(threads);
  }

  /**
   * Releases the native engine. A second close does nothing; any other call after it throws.
   * Nothing releases an enhancer that is never closed: its engine lives until the process ends.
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
        handle, in.buffer, in.position, in.stride, out.buffer, out.position, out.stride);
  }
}
