package com.orvan.lumivex;

import static com.orvan.lumivex.TestFrames.CANARY;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.jupiter.api.Test;

/**
 * Other threads move an output buffer's position while calls check and run: a call uses the
 * position it checked, so it either throws (it saw the moved position) or writes exactly the
 * bytes from the position it checked, never past the buffer. The output is NEEDED bytes
 * exactly, and the moved position SHIFT bytes later leaves too little room; a call that checked
 * one position and wrote from the other would write SHIFT bytes past the end. The buffer is
 * either a slice followed by canary bytes of its parent (checked after every call, so the
 * overrun shows in every build) or an allocation of its own (AddressSanitizer, preloaded into
 * the JVM in the sanitizer build, reports the overrun and ends the run; elsewhere the C
 * library's heap checks may). The races run in a child JVM under -Xint: compiled code may read
 * a field once where the source reads it twice, the interpreter reads it every time, so there
 * a second read of the position would meet the moved value in a good share of the calls.
 */
class BufferRaceTest {
  static final int W = 16;
  static final int H = 16;  // below 72: the frame is copied through, so a call is short
  static final int SHIFT = 64;
  static final int CALLS = 3000;
  static final int MOVERS = 2;
  static final long EXTRA_NANOS = 6_000_000_000L;  // per case, beyond CALLS

  static Nv21Enhancer nv21;
  static RgbaEnhancer rgba;
  static Yuv420Enhancer yuv;

  /** One call writing into target, which holds exactly the bytes the call needs. */
  interface Entry {
    void write(ByteBuffer target);
  }

  static final ByteBuffer LUMA = TestFrames.filled(W * H, (byte) 70);
  static final ByteBuffer CHROMA = TestFrames.filled(W * H / 2, (byte) 120);
  static final ByteBuffer OUT_CHROMA = ByteBuffer.allocateDirect(W * H / 2);
  static final ByteBuffer FRAME = TestFrames.filled(4 * W * H, (byte) 90);
  static final YuvPlane Y = new YuvPlane(LUMA, W, 1);
  static final YuvPlane U = new YuvPlane(TestFrames.filled(W * H / 4, (byte) 110), W / 2, 1);
  static final YuvPlane V = new YuvPlane(TestFrames.filled(W * H / 4, (byte) 130), W / 2, 1);
  static final YuvPlane OUT_U = new YuvPlane(ByteBuffer.allocateDirect(W * H / 4), W / 2, 1);
  static final YuvPlane OUT_V = new YuvPlane(ByteBuffer.allocateDirect(W * H / 4), W / 2, 1);

  static final String[] NAMES = {
    "Nv21Enhancer outY", "RgbaEnhancer output", "Yuv420Enhancer outY", "nv21ToRgba rgba",
    "rgbaToNv21 y", "resizeNv21 dstY"
  };
  static final int[] NEEDED = {W * H, 4 * W * H, W * H, 4 * W * H, W * H, W * H};

  static Entry[] entries() {
    Entry nv21Luma = t -> nv21.process(LUMA, 0, CHROMA, 0, t, 0, OUT_CHROMA, 0);
    Entry rgbaOut = t -> rgba.process(FRAME, 0, t, 0);
    Entry yuvLuma = t -> yuv.process(Y, U, V, new YuvPlane(t, W, 1), OUT_U, OUT_V);
    Entry toRgba = t -> Lumivex.nv21ToRgba(W, H, LUMA, 0, CHROMA, 0, t, 0);
    Entry toNv21 = t -> Lumivex.rgbaToNv21(W, H, FRAME, 0, t, 0, OUT_CHROMA, 0);
    Entry resized = t -> Lumivex.resizeNv21(W, H, LUMA, 0, CHROMA, 0, W, H, t, 0, OUT_CHROMA, 0);
    return new Entry[] {nv21Luma, rgbaOut, yuvLuma, toRgba, toNv21, resized};
  }

  /** The child: every entry, into a slice and into an allocation; exit status 1 on an overrun. */
  public static void main(String[] args) throws Exception {
    nv21 = new Nv21Enhancer(W, H);
    rgba = new RgbaEnhancer(W, H);
    yuv = new Yuv420Enhancer(W, H);
    Entry[] entries = entries();
    for (int e = 0; e < entries.length; ++e) {
      int needed = NEEDED[e];
      ByteBuffer parent = TestFrames.filled(needed + SHIFT, CANARY);
      parent.limit(needed);
      ByteBuffer slice = parent.slice();
      parent.clear();
      race(NAMES[e] + ", a slice", slice, entries[e], parent, needed);
      race(NAMES[e] + ", an allocation", ByteBuffer.allocateDirect(needed), entries[e], null, 0);
    }
    nv21.close();
    rgba.close();
    yuv.close();
  }

  /**
   * Calls entry while MOVERS threads move target's position between 0 and SHIFT; after each
   * call, the SHIFT bytes of parent from after (when there is a parent) must hold the canary.
   */
  static void race(String name, ByteBuffer target, Entry entry, ByteBuffer parent, int after)
      throws InterruptedException {
    AtomicBoolean stop = new AtomicBoolean();
    List<Thread> movers = new ArrayList<>();
    for (int m = 0; m < MOVERS; ++m) {
      Thread mover =
          new Thread(
              () -> {
                while (!stop.get()) {
                  target.position(SHIFT);
                  target.position(0);
                }
              });
      mover.start();
      movers.add(mover);
    }
    int ran = 0;
    int refused = 0;
    // At least CALLS calls, and on until both outcomes were seen: on a loaded machine the
    // movers may not be scheduled inside the checks of the first few thousand calls.
    final long deadline = System.nanoTime() + EXTRA_NANOS;
    try {
      for (int i = 0;
          i < CALLS || ((ran == 0 || refused == 0) && System.nanoTime() < deadline);
          ++i) {
        try {
          entry.write(target);
          ++ran;
        } catch (IllegalArgumentException sawTheMovedPosition) {
          ++refused;
        }
        for (int b = 0; parent != null && b < SHIFT; ++b) {
          if (parent.get(after + b) != CANARY) {
            System.out.println(name + ": byte " + b + " past the output written in call " + i);
            System.exit(1);
          }
        }
      }
    } finally {
      stop.set(true);
      for (Thread mover : movers) {
        mover.join();
      }
    }
    System.out.println(name + ": " + ran + " ran, " + refused + " refused");
  }

  static String jarOf(Class<?> c) throws Exception {
    return new File(c.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath();
  }

  @Test
  void movedPositionsNeverLeadPastTheOutput() throws Exception {
    List<String> command = new ArrayList<>();
    command.add(System.getProperty("java.home") + File.separator + "bin" + File.separator + "java");
    command.add("-Xint");
    command.add("-Xcheck:jni");
    command.add("-Djava.library.path=" + System.getProperty("java.library.path"));
    command.add("-cp");
    command.add(jarOf(Nv21Enhancer.class) + File.pathSeparator + jarOf(BufferRaceTest.class));
    command.add(BufferRaceTest.class.getName());
    Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (InputStream in = child.getInputStream()) {
      byte[] chunk = new byte[4096];
      for (int n; (n = in.read(chunk)) > 0; ) {
        out.write(chunk, 0, n);
      }
    }
    assertTrue(child.waitFor(120, TimeUnit.SECONDS), "the races did not end");
    String report = new String(out.toByteArray(), StandardCharsets.UTF_8);
    assertEquals(0, child.exitValue(), report);
    // Every case saw both outcomes, so positions moved while calls were checking.
    for (String name : NAMES) {
      for (String kind : new String[] {", a slice: ", ", an allocation: "}) {
        int at = report.indexOf(name + kind);
        assertTrue(at >= 0, name + kind + "missing from\n" + report);
        String line = report.substring(at, report.indexOf('\n', at));
        assertTrue(!line.contains(": 0 ran") && !line.contains(", 0 refused"), line);
      }
    }
  }
}
