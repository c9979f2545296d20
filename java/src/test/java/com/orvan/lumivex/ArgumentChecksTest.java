package com.orvan.lumivex;

import static com.orvan.lumivex.TestFrames.CANARY;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Every bad argument throws IllegalArgumentException with the argument's name and numbers
 * before native code runs, and leaves every output as it was. Frames are 80 x 72 (luma 5760
 * bytes, chroma 36 rows of 80 bytes = 2880, RGBA 23040), in exact-size buffers.
 */
class ArgumentChecksTest {
  static final int W = 80;
  static final int H = 72;

  static Nv21Enhancer nv21;
  static RgbaEnhancer rgba;
  static Yuv420Enhancer yuv;

  @BeforeAll
  static void open() {
    nv21 = new Nv21Enhancer(W, H);
    rgba = new RgbaEnhancer(W, H);
    yuv = new Yuv420Enhancer(W, H);
  }

  @AfterAll
  static void release() {
    nv21.close();
    rgba.close();
    yuv.close();
  }

  /** Valid planes for each entry; outputs hold the canary, and are recorded to be checked. */
  static final class Fixture {
    final List<ByteBuffer> outputs = new ArrayList<>();
    final ByteBuffer inY = input(W * H);
    final ByteBuffer inVu = input(W * H / 2);
    final ByteBuffer outY = output(W * H);
    final ByteBuffer outVu = output(W * H / 2);
    final ByteBuffer rgbaIn = input(4 * W * H);
    final ByteBuffer rgbaOut = output(4 * W * H);
    final YuvPlane y = new YuvPlane(input(W * H), W, 1);
    final YuvPlane u = new YuvPlane(input(W * H / 4), W / 2, 1);
    final YuvPlane v = new YuvPlane(input(W * H / 4), W / 2, 1);
    final YuvPlane oy = new YuvPlane(output(W * H), W, 1);
    final YuvPlane ou = new YuvPlane(output(W * H / 4), W / 2, 1);
    final YuvPlane ov = new YuvPlane(output(W * H / 4), W / 2, 1);

    static ByteBuffer input(int size) {
      return TestFrames.filled(size, (byte) 90);
    }

    ByteBuffer output(int size) {
      ByteBuffer b = TestFrames.filled(size, CANARY);
      outputs.add(b);
      return b;
    }

    /** An output over the same memory as b, from byte from on. */
    ByteBuffer outputOver(ByteBuffer b, int from) {
      ByteBuffer d = b.duplicate();
      d.position(from);
      return d.slice();
    }

    void nv21(ByteBuffer iy, int iys, ByteBuffer ivu, int ivus, ByteBuffer oy, int oys,
        ByteBuffer ovu, int ovus) {
      nv21.process(iy, iys, ivu, ivus, oy, oys, ovu, ovus);
    }

    boolean outputsUntouched() {
      for (ByteBuffer output : outputs) {
        ByteBuffer b = output.duplicate();
        b.clear();  // the whole buffer, whatever limit a case set
        for (int i = 0; i < b.capacity(); ++i) {
          if (b.get(i) != CANARY) {
            return false;
          }
        }
      }
      return true;
    }
  }

  interface Call {
    void run(Fixture f);
  }

  static final String NOTE = "; an output may share memory only with its own input, in place";

  static Arguments bad(String message, Call call) {
    return Arguments.of(message, call);
  }

  static Stream<Arguments> badCalls() {
    return Stream.of(
        // Buffers of the wrong kind.
        bad("inY: a heap buffer; planes must be direct (ByteBuffer.allocateDirect)",
            f -> f.nv21(ByteBuffer.allocate(W * H), W, f.inVu, W, f.outY, W, f.outVu, W)),
        bad("outVu: null", f -> f.nv21(f.inY, W, f.inVu, W, f.outY, W, null, W)),
        bad("outY: read-only, but it is written",
            f -> f.nv21(f.inY, W, f.inVu, W, f.outY.asReadOnlyBuffer(), W, f.outVu, W)),
        bad("output: read-only, but it is written",
            f -> rgba.process(f.rgbaIn, 0, f.rgbaOut.asReadOnlyBuffer(), 0)),
        // Too little room from the position.
        bad("outY: 5760 bytes needed from position 1, 5759 remaining",
            f -> f.nv21(f.inY, W, f.inVu, W, f.outY.position(1), W, f.outVu, W)),
        bad("inVu: 2880 bytes needed from position 0, 2879 remaining",
            f -> f.nv21(f.inY, W, f.inVu.limit(2879), W, f.outY, W, f.outVu, W)),
        bad("inY: 6896 bytes needed from position 0, 5760 remaining",  // 71 rows of 96, one of 80
            f -> f.nv21(f.inY, 96, f.inVu, W, f.outY, W, f.outVu, W)),
        bad("input: 23040 bytes needed from position 0, 23039 remaining",
            f -> rgba.process(f.rgbaIn.limit(23039), 0, f.rgbaOut, 0)),
        // Strides.
        bad("outVuStride: 78 is below the row's 80 bytes",
            f -> f.nv21(f.inY, W, f.inVu, W, f.outY, W, f.outVu, 78)),
        bad("inYStride: -80 is negative",
            f -> f.nv21(f.inY, -80, f.inVu, W, f.outY, W, f.outVu, W)),
        bad("inputStride: 319 is below the row's 320 bytes",
            f -> rgba.process(f.rgbaIn, 319, f.rgbaOut, 0)),
        // Outputs over other planes; only an output exactly on its own input is in place.
        bad("outY: overlaps inY (5760 bytes from byte 1 of inY's 5760)" + NOTE,
            f -> {
              ByteBuffer y = Fixture.input(W * H + 1);
              f.nv21(y, W, f.inVu, W, f.outputOver(y, 1), W, f.outVu, W);
            }),
        bad("outVu: overlaps inY (2880 bytes from byte 0 of inY's 5760)" + NOTE,
            f -> f.nv21(f.inY, W, f.inVu, W, f.outY, W, f.outputOver(f.inY, 0), W)),
        bad("outVu: overlaps outY (2880 bytes from byte 2880 of outY's 5760)" + NOTE,
            f -> f.nv21(f.inY, W, f.inVu, W, f.outY, W, f.outputOver(f.outY, 2880), W)),
        bad("output: overlaps input (23040 bytes from byte 4 of input's 23040)" + NOTE,
            f -> {
              ByteBuffer in = Fixture.input(4 * W * H + 4);
              rgba.process(in, 0, f.outputOver(in, 4), 0);
            }),
        bad("outY: overlaps inY (5760 bytes from 2 bytes before inY's 5760)" + NOTE,
            f -> {
              ByteBuffer out = f.output(W * H + 2);
              f.nv21(f.outputOver(out, 2), W, f.inVu, W, out, W, f.outVu, W);
            }),
        // YUV_420_888 planes.
        bad("y.pixelStride: 2, but luma samples are adjacent (1)",
            f -> yuv.process(new YuvPlane(f.y.getBuffer(), W, 2), f.u, f.v)),
        bad("outU.pixelStride: 0 is below 1",
            f -> yuv.process(f.y, f.u, f.v, f.oy, new YuvPlane(f.ou.getBuffer(), 40, 0), f.ov)),
        bad("v: null", f -> yuv.process(f.y, f.u, null, f.oy, f.ou, f.ov)),
        bad("v: a heap buffer; planes must be direct (ByteBuffer.allocateDirect)",
            f -> yuv.process(f.y, f.u, new YuvPlane(ByteBuffer.allocate(W * H / 4), 40, 1))),
        bad("outV: read-only, but it is written",
            f -> yuv.process(f.y, f.u, f.v, f.oy, f.ou,
                new YuvPlane(f.ov.getBuffer().asReadOnlyBuffer(), 40, 1))),
        bad("outU.rowStride: 39 is below the row's 40 bytes",
            f -> yuv.process(f.y, f.u, f.v, f.oy, new YuvPlane(f.ou.getBuffer(), 39, 1), f.ov)),
        bad("u: 1440 bytes needed from position 0, 1439 remaining",  // 35 rows of 40 + 40
            f -> yuv.process(f.y, new YuvPlane(f.u.getBuffer().limit(1439), 40, 1), f.v,
                f.oy, f.ou, f.ov)),
        // One block of V,U pairs is handed to the engine as it lies: its rows need 2 x pairs.
        bad("v.rowStride: 79 is below the 80 bytes of a row of 40 interleaved V,U pairs",
            f -> {
              ByteBuffer block = Fixture.input(W * H / 2);
              int span = 35 * 79 + 79;  // 35 rows of 79, then a last row of 40 samples
              YuvPlane v = new YuvPlane(Yuv420BytesTest.window(block, 0, span), 79, 2);
              YuvPlane u = new YuvPlane(Yuv420BytesTest.window(block, 1, span), 79, 2);
              yuv.process(f.y, u, v, f.oy, f.ou, f.ov);
            }),
        bad("outV: overlaps outU (1440 bytes from byte 0 of outU's 1440)" + NOTE,
            f -> yuv.process(f.y, f.u, f.v, f.oy, f.ou, f.ou)),
        // The utilities.
        bad("dstWidth: 0 is outside 1..16384",
            f -> Lumivex.resizeNv21(W, H, f.inY, 0, f.inVu, 0, 0, H, f.outY, 0, f.outVu, 0)),
        bad("srcHeight: 16385 is outside 1..16384",
            f -> Lumivex.resizeNv21(W, 16385, f.inY, 0, f.inVu, 0, W, H, f.outY, 0, f.outVu, 0)),
        bad("rgba: 23040 bytes needed from position 0, 23039 remaining",
            f -> Lumivex.nv21ToRgba(W, H, f.inY, 0, f.inVu, 0,
                f.rgbaOut.limit(23039), 0)),
        bad("vu: overlaps y (2880 bytes from byte 2880 of y's 5760)" + NOTE,
            f -> Lumivex.rgbaToNv21(W, H, f.rgbaIn, 0, f.outY, 0, f.outputOver(f.outY, 2880), 0)),
        bad("y: overlaps rgba (5760 bytes from byte 0 of rgba's 23040)" + NOTE,
            f -> Lumivex.rgbaToNv21(W, H, f.rgbaIn, 0, f.outputOver(f.rgbaIn, 0), 0, f.outVu, 0)));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("badCalls")
  void throwsNamingTheArgumentAndLeavesOutputsAlone(String message, Call call) {
    Fixture f = new Fixture();
    IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> call.run(f));
    assertEquals(message, e.getMessage());
    assertTrue(f.outputsUntouched(), "an output was written");
  }

  static Stream<Arguments> badSizes() {
    return Stream.of(
        Arguments.of("width: 0 is outside 1..16384", (Runnable) () -> new Nv21Enhancer(0, H)),
        Arguments.of("height: -8 is outside 1..16384", (Runnable) () -> new Yuv420Enhancer(W, -8)),
        Arguments.of(
            "height: 16385 is outside 1..16384", (Runnable) () -> new RgbaEnhancer(W, 16385)));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("badSizes")
  void sizesOutOfRangeAreRefused(String message, Runnable construct) {
    IllegalArgumentException e = assertThrows(IllegalArgumentException.class, construct::run);
    assertEquals(message, e.getMessage());
  }

  @ParameterizedTest(name = "{0}")
  @ValueSource(ints = {-1, 257, Integer.MIN_VALUE})
  void threadCountsOutsideTheRangeAreRefused(int threads) {
    try (Nv21Enhancer nv21 = new Nv21Enhancer(W, H);
        RgbaEnhancer rgba = new RgbaEnhancer(W, H);
        Yuv420Enhancer yuv = new Yuv420Enhancer(W, H)) {
      String message =
          "threads: " + threads + " is outside 0..256 (1 is the calling thread alone, 0 the"
              + " library's choice)";
      for (Runnable set :
          new Runnable[] {
            () -> nv21.setThreadCount(threads),
            () -> rgba.setThreadCount(threads),
            () -> yuv.setThreadCount(threads)
          }) {
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, set::run);
        assertEquals(message, e.getMessage());
      }
      nv21.setThreadCount(256);  // the limit itself is a count like any other
    }
  }
}
