package com.orvan.lumivex;

import java.nio.ByteBuffer;

/**
 * Enhances YUV_420_888 images of one fixed size, planes as {@code Image.getPlanes()} and
 * CameraX's {@code ImageProxy.getPlanes()} give them: Y (pixel stride 1), U and V, each with
 * its own row and pixel stride. The NV21 engine runs on them directly when the chroma planes
 * form one interleaved block, V first ({@link ChromaLayout#NV21}) or U first ({@link
 * ChromaLayout#NV12}: the engine maps each chroma byte by the same gain as its pair partner,
 * so swapped pairs give swapped results); any other layout is gathered into a buffer this
 * object allocates on first need and keeps, and the result is scattered back.
 *
 * <p>Region, buffer rules, checks and threading are those of {@link Nv21Enhancer}: one thread
 * at a time, IllegalStateException for overlapping calls and calls after {@link #close()}.
 */
public final class Yuv420Enhancer implements AutoCloseable {
  private final int width;
  private final int height;
  private final EngineHandle engine;
  private ByteBuffer pairs;  // V,U pairs of layouts that are not interleaved; made once
  private ByteBuffer turnedPairs;  // the output's pairs of a turned output of such a layout

  /**
   * Builds the engine for width x height (each 1..16384).
   *
   * @param width the images' pixels per row, 1..16384
   * @param height the images' rows, 1..16384
   * @throws IllegalArgumentException for a side outside 1..16384
   * @throws OutOfMemoryError when the engine does not fit in memory
   */
  public Yuv420Enhancer(int width, int height) {
    this.width = width;
    this.height = height;
    engine = new EngineHandle(this, "Yuv420Enhancer", false, width, height);
  }

  /**
   * The image width this enhancer was built for.
   *
   * @return pixels per row
   */
  public int getWidth() {
    return width;
  }

  /**
   * The image height this enhancer was built for.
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
   * The layout of two chroma planes, from their memory; both must be direct buffers.
   *
   * @param u the U plane
   * @param v the V plane
   * @return how the two planes lie in memory
   */
  public static ChromaLayout layoutOf(YuvPlane u, YuvPlane v) {
    present("u", u);
    present("v", v);
    long uStart = NativeLib.address(u.getBuffer()) + u.getBuffer().position();
    long vStart = NativeLib.address(v.getBuffer()) + v.getBuffer().position();
    return layout(uStart, u.getPixelStride(), u.getRowStride(), vStart, v.getPixelStride(),
        v.getRowStride());
  }

  /**
   * Enhances the image in its own three planes; returns the region written.
   *
   * @param y the luma plane, read and written
   * @param u the U plane, read and written
   * @param v the V plane, read and written
   * @return the region written
   */
  public Region process(YuvPlane y, YuvPlane u, YuvPlane v) {
    return process(y, u, v, y, u, v);
  }

  /**
   * Enhances the image of y, u, v into outY, outU, outV (any layout each; an output plane may
   * be its own input plane) and returns the region written.
   *
   * @param y the input luma plane
   * @param u the input U plane
   * @param v the input V plane
   * @param outY the output luma plane (height wide and width high when turned a quarter)
   * @param outU the output U plane
   * @param outV the output V plane
   * @return the region written, in output coordinates
   */
  public Region process(
      YuvPlane y, YuvPlane u, YuvPlane v, YuvPlane outY, YuvPlane outU, YuvPlane outV) {
    long handle = engine.enter();
    try {
      Call call = check(y, u, v, outY, outU, outV);
      if (call.gather) {
        gather(call.in, call.inChroma);
      }
      Nv21Enhancer.run(handle, call.inLuma, call.inChroma, call.outLuma, call.outChroma);
      if (call.scatter) {
        scatter(call.outChroma, call.out, call.vFirst, call.scatterWidth, call.scatterHeight);
      }
      return engine.region();
    } finally {
      engine.exit();
    }
  }

  /**
   * One process call, checked: the planes the NV21 engine is given, and whether the chroma is
   * gathered into the held pairs first and scattered from pairs after.
   */
  static final class Call {
    Plane inLuma;
    Plane inChroma;  // the input's interleaved block, or the held pairs
    Plane outLuma;
    Plane outChroma;  // the output's interleaved block, or the held (or turned) pairs
    Chroma in;
    Chroma out;
    boolean gather;
    boolean scatter;
    boolean vFirst;  // of the pairs scattered: V first unless the engine read an NV12 block
    int scatterWidth;  // the frame whose pairs are scattered
    int scatterHeight;
  }

  /** Checks every argument of a process call and says what the call does; runs nothing. */
  Call check(YuvPlane y, YuvPlane u, YuvPlane v, YuvPlane outY, YuvPlane outU, YuvPlane outV) {
    present("y", y);
    present("u", u);
    present("v", v);
    present("outY", outY);
    present("outU", outU);
    present("outV", outV);
    boolean inPlace = outY == y && outU == u && outV == v;
    boolean transposed = engine.transposed();
    if (inPlace && transposed) {
      throw new IllegalArgumentException(
          "outY: the image's own planes, but an output turned by 90 or 270 degrees is "
              + height
              + " wide and cannot be written over its input");
    }
    int outWidth = transposed ? height : width;
    int outHeight = transposed ? width : height;
    Call call = new Call();
    call.inLuma = luma("y", y, width, height, inPlace, null);
    call.outLuma =
        inPlace
            ? call.inLuma
            : luma("outY", outY, outWidth, outHeight, true, transposed ? null : call.inLuma);
    call.in = chroma("u", u, "v", v, width, height, inPlace, null);
    call.out =
        inPlace
            ? call.in
            : chroma(
                "outU", outU, "outV", outV, outWidth, outHeight, true, transposed ? null : call.in);
    if (inPlace) {
      Checks.separate(call.in.planes(call.inLuma));
    } else {
      Checks.separate(concat(call.in.planes(call.inLuma), call.out.planes(call.outLuma)));
    }
    if (call.in.layout != ChromaLayout.GATHERED && call.out.layout == call.in.layout) {
      call.inChroma = call.in.interleaved;
      call.outChroma = call.out.interleaved;
      return call;
    }
    Plane held = heldPairs();
    // A turned output goes to pairs of its own: the engine does not turn a plane onto itself.
    Plane heldOut = engine.turned() ? turnedPairs() : held;
    call.gather = call.in.layout == ChromaLayout.GATHERED;
    call.inChroma = call.gather ? held : call.in.interleaved;
    call.outChroma = heldOut;
    call.scatter = true;
    // Pairs in held are in the order the engine was given: V first unless it read NV12. A
    // turned output is whole, its border included; an upright one only in the region.
    call.vFirst = call.in.layout != ChromaLayout.NV12;
    call.scatterWidth = heldOut == held ? engine.uprightRegion().getWidth() : outWidth;
    call.scatterHeight = heldOut == held ? engine.uprightRegion().getHeight() : outHeight;
    return call;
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

  /** Whether a layout has needed the gathered pairs yet (they are allocated then, once). */
  boolean holdsGatheredPairs() {
    return pairs != null;
  }

  /** The chroma planes of one image, checked, with their layout. */
  static final class Chroma {
    ChromaLayout layout;
    Plane u;
    Plane v;
    Plane interleaved;  // the block V,U... or U,V..., when there is one
    int uPixelStride;
    int vPixelStride;

    Plane[] planes(Plane luma) {
      return interleaved != null ? new Plane[] {luma, interleaved} : new Plane[] {luma, u, v};
    }
  }

  private Plane luma(
      String name, YuvPlane plane, int width, int height, boolean written, Plane source) {
    if (plane.getPixelStride() != 1) {
      throw new IllegalArgumentException(
          name + ".pixelStride: " + plane.getPixelStride() + ", but luma samples are adjacent (1)");
    }
    return Checks.plane(
        name,
        plane.getBuffer(),
        name + ".rowStride",
        plane.getRowStride(),
        height,
        width,
        written,
        source);
  }

  private Chroma chroma(
      String uName,
      YuvPlane u,
      String vName,
      YuvPlane v,
      int width,
      int height,
      boolean written,
      Chroma source) {
    int pairs = width / 2;
    int rows = height / 2;
    Chroma c = new Chroma();
    c.uPixelStride = u.getPixelStride();
    c.vPixelStride = v.getPixelStride();
    c.u = sampled(uName, u, rows, pairs, written);
    c.v = sampled(vName, v, rows, pairs, written);
    c.layout =
        layout(c.u.start, c.uPixelStride, c.u.stride, c.v.start, c.vPixelStride, c.v.stride);
    if (c.layout != ChromaLayout.GATHERED) {
      // The engine reads the block as rows of 2 * pairs bytes, stride apart.
      Plane first = c.layout == ChromaLayout.NV21 ? c.v : c.u;
      long rowBytes = 2L * pairs;
      if (rows > 0 && pairs > 0 && first.stride < rowBytes) {
        throw new IllegalArgumentException(
            first.name
                + ".rowStride: "
                + first.stride
                + " is below the "
                + rowBytes
                + " bytes of a row of "
                + pairs
                + " interleaved V,U pairs");
      }
      Plane from = source != null && source.layout == c.layout ? source.interleaved : null;
      c.interleaved = first.with(first.name, Checks.span(rows, first.stride, rowBytes), written,
          from);
    } else if (source != null && source.layout == ChromaLayout.GATHERED) {
      // A planar output may be its own planar input.
      c.u = c.u.with(c.u.name, c.u.length, written, source.u);
      c.v = c.v.with(c.v.name, c.v.length, written, source.v);
    }
    return c;
  }

  /**
   * A chroma plane of rows rows of pairs samples, pixelStride apart: each row spans
   * (pairs - 1) * pixelStride + 1 bytes, and row stride 0 means rows of pairs * pixelStride
   * bytes (for an interleaved block, the 2 * pairs bytes of its V,U pairs).
   */
  private static Plane sampled(String name, YuvPlane plane, int rows, int pairs, boolean written) {
    int pixelStride = plane.getPixelStride();
    if (pixelStride < 1) {
      throw new IllegalArgumentException(name + ".pixelStride: " + pixelStride + " is below 1");
    }
    long rowBytes = pairs == 0 ? 0 : (long) (pairs - 1) * pixelStride + 1;
    long packed = (long) pairs * pixelStride;
    if (packed > Integer.MAX_VALUE) {
      throw new IllegalArgumentException(
          name + ".pixelStride: " + pixelStride + " makes rows of more than 2^31 - 1 bytes");
    }
    return Checks.plane(
        name, plane.getBuffer(), name + ".rowStride", plane.getRowStride(), rows, rowBytes,
        packed, written, null);
  }

  /** NV21 or NV12 when the two planes are one block of pairs, else GATHERED. */
  private static ChromaLayout layout(
      long uStart, int uPixelStride, int uRowStride, long vStart, int vPixelStride,
      int vRowStride) {
    if (uPixelStride != 2 || vPixelStride != 2 || uRowStride != vRowStride) {
      return ChromaLayout.GATHERED;
    }
    if (uStart == vStart + 1) {
      return ChromaLayout.NV21;
    }
    if (vStart == uStart + 1) {
      return ChromaLayout.NV12;
    }
    return ChromaLayout.GATHERED;
  }

  private static void present(String name, YuvPlane plane) {
    if (plane == null) {
      throw new IllegalArgumentException(name + ": null");
    }
    Checks.direct(name, plane.getBuffer());
  }

  private Plane turnedPairs() {
    if (turnedPairs == null) {
      turnedPairs = ByteBuffer.allocateDirect(Math.max(1, 2 * (width / 2) * (height / 2)));
    }
    int outWidth = engine.transposed() ? height : width;
    return new Plane(
        "pairs",
        turnedPairs,
        0,
        NativeLib.address(turnedPairs),
        2 * (outWidth / 2),
        turnedPairs.capacity(),
        true,
        null);
  }

  private Plane heldPairs() {
    if (pairs == null) {
      pairs = ByteBuffer.allocateDirect(Math.max(1, 2 * (width / 2) * (height / 2)));
    }
    return new Plane(
        "pairs", pairs, 0, NativeLib.address(pairs), 2 * (width / 2), pairs.capacity(), true, null);
  }

  // Only the region's pairs move: the engine reads and writes no others, and the output's
  // pairs outside the region stay as they were. A turned output carries the border along, so
  // then every pair moves.
  private void gather(Chroma in, Plane held) {
    boolean turned = engine.turned();
    NativeLib.gatherChroma(
        in.v.buffer,
        in.v.start,
        in.v.stride,
        in.vPixelStride,
        in.u.buffer,
        in.u.start,
        in.u.stride,
        in.uPixelStride,
        turned ? width : engine.uprightRegion().getWidth(),
        turned ? height : engine.uprightRegion().getHeight(),
        held.buffer,
        held.start,
        held.stride);
  }

  private void scatter(
      Plane held, Chroma out, boolean vFirst, int scatterWidth, int scatterHeight) {
    Plane first = vFirst ? out.v : out.u;
    Plane second = vFirst ? out.u : out.v;
    int firstPixelStride = vFirst ? out.vPixelStride : out.uPixelStride;
    int secondPixelStride = vFirst ? out.uPixelStride : out.vPixelStride;
    NativeLib.scatterChroma(
        held.buffer,
        held.start,
        first.buffer,
        first.start,
        first.stride,
        firstPixelStride,
        second.buffer,
        second.start,
        second.stride,
        secondPixelStride,
        scatterWidth,
        scatterHeight,
        held.stride);
  }

  private static Plane[] concat(Plane[] a, Plane[] b) {
    Plane[] all = new Plane[a.length + b.length];
    System.arraycopy(a, 0, all, 0, a.length);
    System.arraycopy(b, 0, all, a.length, b.length);
    return all;
  }
}
