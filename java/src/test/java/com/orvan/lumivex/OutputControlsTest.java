package com.orvan.lumivex;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * The output controls from Java: bad values throw before native code runs and change nothing;
 * output planes are checked at the turned size; a turned output is the turned plain output;
 * strength 0 is the input. Frames are 88 x 72 (an upright luma row is 88 bytes, a turned one
 * 72).
 */
class OutputControlsTest {
  static final int W = 88;
  static final int H = 72;

  static ByteBuffer random(int size, int seed) {
    Random rng = new Random(seed);
    ByteBuffer b = ByteBuffer.allocateDirect(size);
    for (int i = 0; i < size; ++i) {
      // Gradients with noise: something the enhancement changes.
      b.put(i, (byte) (((i % 97) * 2 + rng.nextInt(40)) & 0xFF));
    }
    return b;
  }

  static byte[] bytes(ByteBuffer b) {
    byte[] out = new byte[b.capacity()];
    for (int i = 0; i < out.length; ++i) out[i] = b.get(i);
    return out;
  }

  /** Elements of size bytes in rows x cols, turned a quarter clockwise: rows and cols swap. */
  static byte[] quarterTurn(byte[] image, int rows, int cols, int size) {
    byte[] out = new byte[image.length];
    for (int i = 0; i < cols; ++i) {
      for (int j = 0; j < rows; ++j) {
        System.arraycopy(image, ((rows - 1 - j) * cols + i) * size, out, (i * rows + j) * size, size);
      }
    }
    return out;
  }

  @Test
  void badValuesThrowAndChangeNothing() {
    try (Nv21Enhancer nv21 = new Nv21Enhancer(W, H);
        RgbaEnhancer rgba = new RgbaEnhancer(W, H);
        Yuv420Enhancer yuv = new Yuv420Enhancer(W, H)) {
      for (float bad : new float[] {-0.01f, 1.01f, Float.NaN, Float.POSITIVE_INFINITY}) {
        IllegalArgumentException e =
            assertThrows(IllegalArgumentException.class, () -> nv21.setStrength(bad));
        assertTrue(e.getMessage().contains("strength " + bad), e.getMessage());
        assertThrows(IllegalArgumentException.class, () -> rgba.setStrength(bad));
        assertThrows(IllegalArgumentException.class, () -> yuv.setStrength(bad));
      }
      for (int bad : new int[] {-90, 45, 360, 1}) {
        IllegalArgumentException e =
            assertThrows(IllegalArgumentException.class, () -> nv21.setOutputRotation(bad, false));
        assertTrue(e.getMessage().contains("degreesClockwise " + bad), e.getMessage());
        assertThrows(IllegalArgumentException.class, () -> rgba.setOutputRotation(bad, true));
        assertThrows(IllegalArgumentException.class, () -> yuv.setOutputRotation(bad, false));
      }
      // Still upright and at full strength: the same bytes as a fresh object's.
      ByteBuffer in = random(4 * W * H, 1);
      ByteBuffer out = ByteBuffer.allocateDirect(4 * W * H);
      ByteBuffer fresh = ByteBuffer.allocateDirect(4 * W * H);
      assertEquals(new Region(0, 0, W, H), rgba.process(in, 0, out, 0));
      try (RgbaEnhancer other = new RgbaEnhancer(W, H)) {
        other.process(in, 0, fresh, 0);
      }
      assertArrayEquals(bytes(fresh), bytes(out));
    }
  }

  @Test
  void quarterTurnedOutputIsCheckedAtItsOwnSizeAndIsTheTurnedPlainOutput() {
    ByteBuffer y = random(W * H, 2);
    ByteBuffer vu = random(W * H / 2, 3);
    ByteBuffer plainY = ByteBuffer.allocateDirect(W * H);
    ByteBuffer plainVu = ByteBuffer.allocateDirect(W * H / 2);
    try (Nv21Enhancer plain = new Nv21Enhancer(W, H)) {
      plain.process(y, 0, vu, 0, plainY, 0, plainVu, 0);
    }
    try (Nv21Enhancer turned = new Nv21Enhancer(W, H)) {
      turned.setOutputRotation(90, false);
      ByteBuffer outY = ByteBuffer.allocateDirect(W * H);
      ByteBuffer outVu = ByteBuffer.allocateDirect(W * H / 2);
      // A turned luma row is 72 bytes: a stride of 71 is refused, and in place is refused.
      IllegalArgumentException e =
          assertThrows(
              IllegalArgumentException.class,
              () -> turned.process(y, 0, vu, 0, outY, H - 1, outVu, 0));
      assertTrue(e.getMessage().contains("outYStride"), e.getMessage());
      assertThrows(IllegalArgumentException.class, () -> turned.process(y, 0, vu, 0));
      assertEquals(new Region(0, 0, H, W), turned.process(y, 0, vu, 0, outY, 0, outVu, 0));
      assertArrayEquals(quarterTurn(bytes(plainY), H, W, 1), bytes(outY));
      assertArrayEquals(quarterTurn(bytes(plainVu), H / 2, W / 2, 2), bytes(outVu));
    }
    // The same through planar YUV planes, which the enhancer gathers and scatters.
    try (Yuv420Enhancer planar = new Yuv420Enhancer(W, H)) {
      planar.setOutputRotation(90, false);
      ByteBuffer u = ByteBuffer.allocateDirect(W * H / 4);
      ByteBuffer v = ByteBuffer.allocateDirect(W * H / 4);
      for (int i = 0; i < W * H / 4; ++i) {
        v.put(i, vu.get(2 * i));
        u.put(i, vu.get(2 * i + 1));
      }
      ByteBuffer outY = ByteBuffer.allocateDirect(W * H);
      ByteBuffer outU = ByteBuffer.allocateDirect(W * H / 4);
      ByteBuffer outV = ByteBuffer.allocateDirect(W * H / 4);
      Region r =
          planar.process(
              new YuvPlane(y, W, 1),
              new YuvPlane(u, W / 2, 1),
              new YuvPlane(v, W / 2, 1),
              new YuvPlane(outY, H, 1),
              new YuvPlane(outU, H / 2, 1),
              new YuvPlane(outV, H / 2, 1));
      assertEquals(new Region(0, 0, H, W), r);
      assertArrayEquals(quarterTurn(bytes(plainY), H, W, 1), bytes(outY));
      byte[] turnedVu = quarterTurn(bytes(plainVu), H / 2, W / 2, 2);
      for (int i = 0; i < W * H / 4; ++i) {
        assertEquals(turnedVu[2 * i], outV.get(i), "V " + i);
        assertEquals(turnedVu[2 * i + 1], outU.get(i), "U " + i);
      }
    }
  }

  @Test
  void strengthZeroGivesTheInputAndRestartGivesAFreshFirstFrame() {
    ByteBuffer a = random(4 * W * H, 4);
    ByteBuffer b = random(4 * W * H, 5);
    try (RgbaEnhancer rgba = new RgbaEnhancer(W, H)) {
      ByteBuffer out = ByteBuffer.allocateDirect(4 * W * H);
      rgba.setStrength(0.0f);
      rgba.process(a, 0, out, 0);
      assertArrayEquals(bytes(a), bytes(out));
      rgba.setStrength(1.0f);
      rgba.process(b, 0, out, 0);
      rgba.restartTemporal();
      rgba.process(a, 0, out, 0);
      ByteBuffer fresh = ByteBuffer.allocateDirect(4 * W * H);
      try (RgbaEnhancer other = new RgbaEnhancer(W, H)) {
        other.process(a, 0, fresh, 0);
      }
      assertArrayEquals(bytes(fresh), bytes(out));
    }
  }
}
