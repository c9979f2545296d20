package com.orvan.lumivex;

import java.nio.ByteBuffer;

/**
 * Argument checks made before any native code runs. Each failure is an
 * IllegalArgumentException that names the argument and the numbers, so a Java caller never
 * reaches the library's fatal line by mistake.
 */
final class Checks {
  /** Largest frame side accepted anywhere. */
  static final int MAX_SIDE = 16384;

  private Checks() {}

  /** Most threads one frame may be given (the library's own limit). */
  static final int MAX_THREADS = 256;

  static void threadCount(int threads) {
    if (threads < 0 || threads > MAX_THREADS) {
      throw new IllegalArgumentException(
          "threads: " + threads + " is outside 0.." + MAX_THREADS
              + " (1 is the calling thread alone, 0 the library's choice)");
    }
  }

  static void side(String name, int value, int min) {
    if (value < min || value > MAX_SIDE) {
      throw new IllegalArgumentException(
          name + ": " + value + " is outside " + min + ".." + MAX_SIDE);
    }
  }

  static void direct(String name, ByteBuffer buffer) {
    if (buffer == null) {
      throw new IllegalArgumentException(name + ": null");
    }
    if (!buffer.isDirect()) {
      throw new IllegalArgumentException(
          name + ": a heap buffer; planes must be direct (ByteBuffer.allocateDirect)");
    }
  }

  /**
   * Returns the row distance to use: 0 means packed rows of rowBytes, anything else is at least
   * rowBytes.
   */
  static int stride(String name, int stride, long rowBytes) {
    return stride(name, stride, rowBytes, rowBytes);
  }

  /** As stride(name, stride, rowBytes), with 0 meaning rows packed bytes apart. */
  static int stride(String name, int stride, long rowBytes, long packed) {
    if (stride < 0) {
      throw new IllegalArgumentException(name + ": " + stride + " is negative");
    }
    if (stride == 0) {
      return (int) packed;
    }
    if (stride < rowBytes) {
      throw new IllegalArgumentException(
          name + ": " + stride + " is below the row's " + rowBytes + " bytes");
    }
    return stride;
  }

  /** Bytes a plane of rows rows, stride apart, each rowBytes long, spans from its first byte. */
  static long span(int rows, long stride, long rowBytes) {
    return rows == 0 || rowBytes == 0 ? 0 : (rows - 1) * stride + rowBytes;
  }

  static void fits(String name, int position, int limit, long needed) {
    long remaining = Math.max(0, (long) limit - position);
    if (needed > remaining) {
      throw new IllegalArgumentException(
          name
              + ": "
              + needed
              + " bytes needed from position "
              + position
              + ", "
              + remaining
              + " remaining");
    }
  }

  /**
   * Checks one plane of rows rows of rowBytes bytes: a direct buffer, writable if written, its
   * stride, and room for every row from its position. source is the input an output may replace
   * in place, or null. The position and limit are read once: the plane keeps the values checked,
   * and only those reach native code, whatever another thread does to the buffer meanwhile.
   */
  static Plane plane(
      String name,
      ByteBuffer buffer,
      String strideName,
      int stride,
      int rows,
      long rowBytes,
      boolean written,
      Plane source) {
    return plane(name, buffer, strideName, stride, rows, rowBytes, rowBytes, written, source);
  }

  /** As plane(...) above, with 0 as the stride meaning rows packed bytes apart. */
  static Plane plane(
      String name,
      ByteBuffer buffer,
      String strideName,
      int stride,
      int rows,
      long rowBytes,
      long packed,
      boolean written,
      Plane source) {
    direct(name, buffer);
    if (written && buffer.isReadOnly()) {
      throw new IllegalArgumentException(name + ": read-only, but it is written");
    }
    int position = buffer.position();
    int limit = buffer.limit();
    int rowStride = stride(strideName, stride, rowBytes, packed);
    long needed = span(rows, rowStride, rowBytes);
    fits(name, position, limit, needed);
    return new Plane(
        name, buffer, position, NativeLib.address(buffer) + position, rowStride, needed, written,
        source);
  }

  /**
   * Planes may share memory only where that is harmless: inputs with inputs, and an output
   * with its own input when it is exactly that plane (same first byte, same stride: in place).
   * Any other overlap with a written plane is refused.
   */
  static void separate(Plane... planes) {
    for (int i = 0; i < planes.length; ++i) {
      for (int j = i + 1; j < planes.length; ++j) {
        Plane a = planes[i];
        Plane b = planes[j];
        if (!(a.written || b.written) || !a.overlaps(b)) {
          continue;
        }
        if (a.inPlaceOf(b) || b.inPlaceOf(a)) {
          continue;
        }
        // Name the plane that is written first; of two alike, the one starting later.
        if (a.written == b.written ? b.start >= a.start : b.written) {
          Plane t = a;
          a = b;
          b = t;
        }
        long offset = a.start - b.start;
        String where =
            offset >= 0 ? "from byte " + offset + " of " : "from " + -offset + " bytes before ";
        throw new IllegalArgumentException(
            a.name
                + ": overlaps "
                + b.name
                + " ("
                + a.length
                + " bytes "
                + where
                + b.name
                + "'s "
                + b.length
                + "); an output may share memory only with its own input, in place");
      }
    }
  }
}
