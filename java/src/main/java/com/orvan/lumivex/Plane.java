package com.orvan.lumivex;

import java.nio.ByteBuffer;

/**
 * A checked plane: the buffer, the position it was checked at and the address of that byte
 * (start), the row distance with 0 resolved to packed rows, and the bytes it spans in memory.
 * The last row spans only its own bytes, as the last row of a camera plane ends at the buffer's
 * limit. Native code gets start, never the buffer's position of the moment; the buffer goes
 * along only to stay reachable while native code uses its memory.
 */
final class Plane {
  final String name;
  final ByteBuffer buffer;
  final int position;
  final int stride;
  final long start;
  final long length;
  final boolean written;
  final Plane source;

  Plane(
      String name,
      ByteBuffer buffer,
      int position,
      long start,
      int stride,
      long length,
      boolean written,
      Plane source) {
    this.name = name;
    this.buffer = buffer;
    this.position = position;
    this.stride = stride;
    this.start = start;
    this.length = length;
    this.written = written;
    this.source = source;
  }

  /** The same memory with another length, written flag and source. */
  Plane with(String newName, long newLength, boolean nowWritten, Plane newSource) {
    return new Plane(newName, buffer, position, start, stride, newLength, nowWritten, newSource);
  }

  boolean overlaps(Plane other) {
    return length > 0
        && other.length > 0
        && start < other.start + other.length
        && other.start < start + length;
  }

  /** An output that is exactly its own input: same first byte and same rows. */
  boolean inPlaceOf(Plane other) {
    return source == other && start == other.start && stride == other.stride;
  }
}
