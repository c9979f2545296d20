package com.orvan.lumivex;

import static com.orvan.lumivex.TestFrames.CANARY;
import static com.orvan.lumivex.TestFrames.digest;
import static com.orvan.lumivex.TestFrames.hex;
import static com.orvan.lumivex.TestFrames.plane;
import static com.orvan.lumivex.TestFrames.rows;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The three utilities give the bytes of the C++ exports on the reference frame, packed and
 * with padded rows from a non-zero position; the version is the library's.
 */
class ExportsBytesTest {
  @Test
  void versionIsTheLibrarysText() throws Exception {
    assertEquals(TestFrames.reference().property("version"), Lumivex.version());
  }

  @ParameterizedTest(name = "padding {0}, position {1}")
  @CsvSource({"0, 0", "12, 7"})
  void conversionsMatchTheCxxExports(int padding, int offset) throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    int cb = ref.chromaRowBytes();
    ByteBuffer y = plane(ref.luma, h, w, w + padding, offset, (byte) 0x5A);
    ByteBuffer vu = plane(ref.chroma, h / 2, cb, cb + padding, offset, (byte) 0x5A);
    ByteBuffer rgba = plane(null, h, 4 * w, 4 * w + padding, offset, CANARY);
    Lumivex.nv21ToRgba(w, h, y, w + padding, vu, cb + padding, rgba, 4 * w + padding);
    assertTrue(TestFrames.outsideRowsHold(rgba, h, 4 * w, 4 * w + padding, CANARY));
    assertEquals(
        hex(ref.expected("nv21ToRgba")), hex(digest(rows(rgba, h, 4 * w, 4 * w + padding))));

    ByteBuffer in = plane(ref.rgba, h, 4 * w, 4 * w + padding, offset, (byte) 0x5A);
    ByteBuffer outY = plane(null, h, w, w + padding, offset, CANARY);
    ByteBuffer outVu = plane(null, h / 2, cb, cb + padding, offset, CANARY);
    Lumivex.rgbaToNv21(w, h, in, 4 * w + padding, outY, w + padding, outVu, cb + padding);
    assertTrue(TestFrames.outsideRowsHold(outY, h, w, w + padding, CANARY));
    assertTrue(TestFrames.outsideRowsHold(outVu, h / 2, cb, cb + padding, CANARY));
    assertEquals(
        hex(ref.expected("rgbaToNv21")),
        hex(digest(rows(outY, h, w, w + padding), rows(outVu, h / 2, cb, cb + padding))));
  }

  @ParameterizedTest(name = "{0}: {1} x {2}, padding {3}")
  @CsvSource({
    "resizeNv21.down, 160, 120, 0",
    "resizeNv21.down, 160, 120, 9",
    "resizeNv21.up, 500, 376, 0",
    "resizeNv21.up, 500, 376, 9"
  })
  void resizeMatchesTheCxxExport(String key, int dw, int dh, int padding) throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    int cb = ref.chromaRowBytes();
    int dcb = 2 * (dw / 2);
    ByteBuffer y = plane(ref.luma, h, w, w + padding, padding, (byte) 0x5A);
    ByteBuffer vu = plane(ref.chroma, h / 2, cb, cb + padding, padding, (byte) 0x5A);
    ByteBuffer dy = plane(null, dh, dw, dw + padding, padding, CANARY);
    ByteBuffer dvu = plane(null, dh / 2, dcb, dcb + padding, padding, CANARY);
    Lumivex.resizeNv21(
        w, h, y, w + padding, vu, cb + padding, dw, dh, dy, dw + padding, dvu, dcb + padding);
    assertTrue(TestFrames.outsideRowsHold(dy, dh, dw, dw + padding, CANARY));
    assertTrue(TestFrames.outsideRowsHold(dvu, dh / 2, dcb, dcb + padding, CANARY));
    assertEquals(
        hex(ref.expected(key)),
        hex(digest(rows(dy, dh, dw, dw + padding), rows(dvu, dh / 2, dcb, dcb + padding))));
  }

  /**
   * Odd sides, 329 x 249 of the reference planes (rows 330 pixels apart) into packed outputs:
   * 164 chroma pairs a row and 124 chroma rows, through every entry.
   */
  @Test
  void oddSidesMatchTheCxxApi() throws Exception {
    TestFrames ref = TestFrames.reference();
    int s = ref.width;  // the reference's rows stay its strides
    int w = 329;
    int h = 249;
    int cb = 2 * (w / 2);
    ByteBuffer y = plane(ref.luma, ref.height, s, s, 0, (byte) 0);
    ByteBuffer vu = plane(ref.chroma, ref.height / 2, s, s, 0, (byte) 0);
    ByteBuffer rgbaIn = plane(ref.rgba, ref.height, 4 * s, 4 * s, 0, (byte) 0);

    ByteBuffer outY = TestFrames.filled(w * h, CANARY);
    ByteBuffer outVu = TestFrames.filled(cb * (h / 2), CANARY);
    try (Nv21Enhancer enhancer = new Nv21Enhancer(w, h)) {
      assertEquals(new Region(0, 0, 328, 248), enhancer.process(y, s, vu, s, outY, 0, outVu, 0));
    }
    assertEquals(
        hex(ref.expected("odd.nv21")),
        hex(digest(TestFrames.contents(outY), TestFrames.contents(outVu))));

    ByteBuffer rgba = TestFrames.filled(4 * w * h, CANARY);
    try (RgbaEnhancer enhancer = new RgbaEnhancer(w, h)) {
      enhancer.process(rgbaIn, 4 * s, rgba, 0);
    }
    assertEquals(hex(ref.expected("odd.rgba")), hex(digest(TestFrames.contents(rgba))));

    rgba = TestFrames.filled(4 * w * h, CANARY);
    Lumivex.nv21ToRgba(w, h, y, s, vu, s, rgba, 0);
    assertEquals(hex(ref.expected("odd.nv21ToRgba")), hex(digest(TestFrames.contents(rgba))));

    outY = TestFrames.filled(w * h, CANARY);
    outVu = TestFrames.filled(cb * (h / 2), CANARY);
    Lumivex.rgbaToNv21(w, h, rgbaIn, 4 * s, outY, 0, outVu, 0);
    assertEquals(
        hex(ref.expected("odd.rgbaToNv21")),
        hex(digest(TestFrames.contents(outY), TestFrames.contents(outVu))));
  }
}
