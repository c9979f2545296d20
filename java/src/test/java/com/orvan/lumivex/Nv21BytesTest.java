package com.orvan.lumivex;

import static com.orvan.lumivex.TestFrames.CANARY;
import static com.orvan.lumivex.TestFrames.digest;
import static com.orvan.lumivex.TestFrames.hex;
import static com.orvan.lumivex.TestFrames.plane;
import static com.orvan.lumivex.TestFrames.rows;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The NV21 and RGBA enhancers give the bytes of the C++ API on the reference photo frame, over
 * packed, padded and sliced planes, and in place.
 */
class Nv21BytesTest {
  /** How the planes of one call lie: padding after each row, where each plane starts. */
  static final class Layout {
    final String name;
    final int padding;
    final int offset;
    final boolean slice;
    final boolean zeroStride;

    Layout(String name, int padding, int offset, boolean slice, boolean zeroStride) {
      this.name = name;
      this.padding = padding;
      this.offset = offset;
      this.slice = slice;
      this.zeroStride = zeroStride;
    }

    ByteBuffer place(byte[] packed, int rows, int rowBytes, byte fill) {
      ByteBuffer b = plane(packed, rows, rowBytes, rowBytes + padding, offset, fill);
      return slice ? b.slice() : b;
    }

    int strideArgument(int rowBytes) {
      return zeroStride ? 0 : rowBytes + padding;
    }

    @Override
    public String toString() {
      return name;
    }
  }

  static Stream<Layout> layouts() {
    return Stream.of(
        new Layout("packed, stride 0", 0, 0, false, true),
        new Layout("packed, stride given", 0, 0, false, false),
        new Layout("padded rows from position 13", 12, 13, false, false),
        new Layout("padded rows in slices", 6, 40, true, false));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("layouts")
  void nv21MatchesTheCxxApi(Layout layout) throws Exception {
    assertNv21MatchesTheCxxApi(layout, -1);
  }

  /** Whatever threads a frame may use, the bytes are the recorded ones. */
  @ParameterizedTest(name = "{0} threads")
  @ValueSource(ints = {0, 1, 2, 5})
  void everyThreadCountGivesTheRecordedBytes(int threads) throws Exception {
    Layout packed = new Layout("packed, stride given", 0, 0, false, false);
    assertNv21MatchesTheCxxApi(packed, threads);
    assertRgbaMatchesTheCxxApi(packed, threads);
  }

  /** threads -1 keeps the enhancer's default. */
  private static void assertNv21MatchesTheCxxApi(Layout layout, int threads) throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    int cb = ref.chromaRowBytes();
    ByteArrayOutputStream produced = new ByteArrayOutputStream();
    try (Nv21Enhancer enhancer = new Nv21Enhancer(w, h)) {
      if (threads >= 0) {
        enhancer.setThreadCount(threads);
      }
      for (int f = 0; f < ref.frames; ++f) {
        ByteBuffer inY = layout.place(ref.luma, h, w, (byte) 0x5A);
        ByteBuffer inVu = layout.place(ref.chroma, h / 2, cb, (byte) 0x5A);
        ByteBuffer outY = layout.place(null, h, w, CANARY);
        ByteBuffer outVu = layout.place(null, h / 2, cb, CANARY);
        int yPosition = outY.position();
        Region region =
            enhancer.process(
                inY,
                layout.strideArgument(w),
                inVu,
                layout.strideArgument(cb),
                outY,
                layout.strideArgument(w),
                outVu,
                layout.strideArgument(cb));
        assertEquals(new Region(0, 0, 328, 248), region);
        assertEquals(yPosition, outY.position(), "positions stay where they were");
        assertTrue(TestFrames.outsideRowsHold(outY, h, w, w + layout.padding, CANARY));
        assertTrue(TestFrames.outsideRowsHold(outVu, h / 2, cb, cb + layout.padding, CANARY));
        produced.write(rows(outY, h, w, w + layout.padding));
        produced.write(rows(outVu, h / 2, cb, cb + layout.padding));
      }
    }
    assertEquals(hex(ref.expected("nv21")), hex(digest(produced.toByteArray())));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("layouts")
  void rgbaMatchesTheCxxApi(Layout layout) throws Exception {
    assertRgbaMatchesTheCxxApi(layout, -1);
  }

  private static void assertRgbaMatchesTheCxxApi(Layout layout, int threads) throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    ByteArrayOutputStream produced = new ByteArrayOutputStream();
    try (RgbaEnhancer enhancer = new RgbaEnhancer(w, h)) {
      if (threads >= 0) {
        enhancer.setThreadCount(threads);
      }
      for (int f = 0; f < ref.frames; ++f) {
        ByteBuffer in = layout.place(ref.rgba, h, 4 * w, (byte) 0x5A);
        ByteBuffer out = layout.place(null, h, 4 * w, CANARY);
        Region region =
            enhancer.process(in, layout.strideArgument(4 * w), out, layout.strideArgument(4 * w));
        assertEquals(new Region(0, 0, 328, 248), region);
        assertTrue(TestFrames.outsideRowsHold(out, h, 4 * w, 4 * w + layout.padding, CANARY));
        produced.write(rows(out, h, 4 * w, 4 * w + layout.padding));
      }
    }
    assertEquals(hex(ref.expected("rgba")), hex(digest(produced.toByteArray())));
  }

  /**
   * In place the result inside the region is that of separate outputs, and outside it the
   * input stays: the same as separate outputs that started as copies of the input.
   */
  @Test
  void nv21InPlaceEqualsSeparateOutputsThatStartedAsTheInput() throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    int cb = ref.chromaRowBytes();
    int ys = w + 4;
    int cs = cb + 4;
    try (Nv21Enhancer inPlace = new Nv21Enhancer(w, h);
        Nv21Enhancer separate = new Nv21Enhancer(w, h)) {
      for (int f = 0; f < ref.frames; ++f) {
        ByteBuffer y = plane(ref.luma, h, w, ys, 3, (byte) 0x5A);
        ByteBuffer vu = plane(ref.chroma, h / 2, cb, cs, 3, (byte) 0x5A);
        ByteBuffer outY = plane(ref.luma, h, w, ys, 3, (byte) 0x5A);
        ByteBuffer outVu = plane(ref.chroma, h / 2, cb, cs, 3, (byte) 0x5A);
        separate.process(y, ys, vu, cs, outY, ys, outVu, cs);
        inPlace.process(y, ys, vu, cs);
        assertArrayEquals(TestFrames.contents(outY), TestFrames.contents(y), "luma, frame " + f);
        assertArrayEquals(TestFrames.contents(outVu), TestFrames.contents(vu), "chroma, frame " + f);
      }
    }
  }

  @Test
  void rgbaInPlaceEqualsSeparateOutputsThatStartedAsTheInput() throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    int stride = 4 * w + 8;
    try (RgbaEnhancer inPlace = new RgbaEnhancer(w, h);
        RgbaEnhancer separate = new RgbaEnhancer(w, h)) {
      for (int f = 0; f < ref.frames; ++f) {
        ByteBuffer frame = plane(ref.rgba, h, 4 * w, stride, 5, (byte) 0x5A);
        ByteBuffer out = plane(ref.rgba, h, 4 * w, stride, 5, (byte) 0x5A);
        separate.process(frame, stride, out, stride);
        inPlace.process(frame, stride);
        assertArrayEquals(TestFrames.contents(out), TestFrames.contents(frame), "frame " + f);
      }
    }
  }
}
