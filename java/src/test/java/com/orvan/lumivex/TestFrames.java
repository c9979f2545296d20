package com.orvan.lumivex;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Properties;

/**
 * The reference frame written by java_reference_frames (packed NV21 and RGBA of a photo, with
 * the digests the C++ API gave), and small helpers for planes in direct buffers.
 */
final class TestFrames {
  static final byte CANARY = (byte) 0xA5;

  final int width;
  final int height;
  final int frames;
  final byte[] luma;
  final byte[] chroma;  // height/2 rows of width/2 V,U pairs
  final byte[] rgba;
  private final Properties expected = new Properties();

  private static TestFrames reference;

  private TestFrames() throws IOException {
    String dir = System.getProperty("lumivex.test.data");
    if (dir == null) {
      throw new IllegalStateException("-Dlumivex.test.data=<directory> is not set");
    }
    Path base = Paths.get(dir);
    try (InputStream in = Files.newInputStream(base.resolve("expected.properties"))) {
      expected.load(in);
    }
    width = Integer.parseInt(expected.getProperty("width"));
    height = Integer.parseInt(expected.getProperty("height"));
    frames = Integer.parseInt(expected.getProperty("frames"));
    if ((byte) Integer.parseInt(expected.getProperty("canary")) != CANARY) {
      throw new IllegalStateException("the reference was written with another canary");
    }
    byte[] nv21 = Files.readAllBytes(base.resolve("nv21.bin"));
    luma = new byte[width * height];
    chroma = new byte[nv21.length - luma.length];
    System.arraycopy(nv21, 0, luma, 0, luma.length);
    System.arraycopy(nv21, luma.length, chroma, 0, chroma.length);
    rgba = Files.readAllBytes(base.resolve("rgba.bin"));
  }

  static synchronized TestFrames reference() throws IOException {
    if (reference == null) {
      reference = new TestFrames();
    }
    return reference;
  }

  /** The digest the C++ API gave for key. */
  long expected(String key) {
    String value = expected.getProperty(key);
    if (value == null) {
      throw new IllegalStateException("no reference digest " + key);
    }
    return Long.parseUnsignedLong(value.substring(2), 16);
  }

  String property(String key) {
    return expected.getProperty(key);
  }

  int chromaRowBytes() {
    return 2 * (width / 2);
  }

  /** FNV-1a, 64 bits, over the arrays in order: the digest java_reference_frames writes. */
  static long digest(byte[]... parts) {
    long h = 0xcbf29ce484222325L;
    for (byte[] part : parts) {
      for (byte b : part) {
        h = (h ^ (b & 0xff)) * 0x100000001b3L;
      }
    }
    return h;
  }

  static String hex(long value) {
    return String.format("0x%016x", value);
  }

  static ByteBuffer filled(int size, byte value) {
    ByteBuffer b = ByteBuffer.allocateDirect(size);
    for (int i = 0; i < size; ++i) {
      b.put(i, value);
    }
    return b;
  }

  /**
   * A plane of rows rows of rowBytes bytes, stride apart, starting at position offset of a direct
   * buffer; every byte not taken from packed (offset, padding, the spare byte at the end) holds
   * fill. packed may be null: then the whole buffer holds fill.
   */
  static ByteBuffer plane(byte[] packed, int rows, int rowBytes, int stride, int offset, byte fill) {
    ByteBuffer b = filled(offset + rows * stride + 1, fill);
    if (packed != null) {
      for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < rowBytes; ++x) {
          b.put(offset + r * stride + x, packed[r * rowBytes + x]);
        }
      }
    }
    b.position(offset);
    return b;
  }

  /** The rows of a plane made by plane(), packed again. */
  static byte[] rows(ByteBuffer plane, int rows, int rowBytes, int stride) {
    byte[] out = new byte[rows * rowBytes];
    int at = plane.position();
    for (int r = 0; r < rows; ++r) {
      for (int x = 0; x < rowBytes; ++x) {
        out[r * rowBytes + x] = plane.get(at + r * stride + x);
      }
    }
    return out;
  }

  /**
   * True when every byte of the buffer outside the rows of a plane made by plane() still holds
   * fill: offset, row padding and the byte after the last row.
   */
  static boolean outsideRowsHold(ByteBuffer plane, int rows, int rowBytes, int stride, byte fill) {
    int offset = plane.position();
    for (int i = 0; i < plane.capacity(); ++i) {
      int r = (i - offset) / stride;
      int x = (i - offset) % stride;
      boolean inRow = i >= offset && r < rows && x < rowBytes;
      if (!inRow && plane.get(i) != fill) {
        return false;
      }
    }
    return true;
  }

  static byte[] contents(ByteBuffer b) {
    byte[] out = new byte[b.capacity()];
    for (int i = 0; i < out.length; ++i) {
      out[i] = b.get(i);
    }
    return out;
  }
}
