package com.orvan.lumivex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.Test;

/**
 * Yuv420Enhancer's checks against the native side's own: generated YUV_420_888 layouts (row
 * and pixel strides around every boundary, offsets, NV21 and NV12 blocks, planar and apart
 * chroma, short limits, in place, the same memory through other objects, overlapping outputs)
 * go through the Java checks, and the NV21 calls they lead to go to java_layout_checker, which
 * runs LumivexWrapper::process on the same offsets in a child process and reports whether the
 * library accepted the call or refused it. Two rules must hold: every call Java would make is
 * accepted; and where the chroma planes are one block each, so that the library can be handed
 * the layout as it is, every such call the library refuses is refused in Java with an
 * IllegalArgumentException. The chroma that Java gathers and scatters itself never reaches
 * the library's plane checks; its planes are the Java checks' alone.
 */
class LayoutRulesTest {
  static final int LAYOUTS = 700;
  static final long SEED = 0x4c61796f7574L;
  static final int SLOT = 8192;  // bytes of the arena for each plane
  static final int BASE = 4096;  // of slot 0: overlapping outputs may start before their input
  static final int ARENA = BASE + 7 * SLOT;
  static final int[][] SIZES = {{16, 16}, {17, 15}, {24, 10}, {30, 33}, {2, 2}, {3, 1}, {40, 40}};

  static final Map<String, Yuv420Enhancer> enhancers = new HashMap<>();

  @AfterAll
  static void release() {
    for (Yuv420Enhancer e : enhancers.values()) {
      e.close();
    }
  }

  static Yuv420Enhancer enhancer(int w, int h) {
    return enhancers.computeIfAbsent(w + "x" + h, k -> new Yuv420Enhancer(w, h));
  }

  /** One generated call over the arena, with how it was made, for failure messages. */
  static final class Layout {
    int w;
    int h;
    YuvPlane y;
    YuvPlane u;
    YuvPlane v;
    YuvPlane oy;
    YuvPlane ou;
    YuvPlane ov;
    final StringBuilder text = new StringBuilder();
  }

  final ByteBuffer arena = ByteBuffer.allocateDirect(ARENA);
  final long arenaStart = NativeLib.address(arena);
  final Random random = new Random(SEED);

  int pick(int... choices) {
    return choices[random.nextInt(choices.length)];
  }

  /** Bytes rows rows of rowBytes span, stride apart (0: packed apart). */
  static int extent(int rows, int stride, int packed, int rowBytes) {
    if (rows == 0 || rowBytes <= 0) {
      return 0;
    }
    return (rows - 1) * (stride == 0 ? packed : stride) + rowBytes;
  }

  /** The arena from offset on, with a limit at the plane's extent, one short of it, or far. */
  ByteBuffer buffer(int offset, int extent) {
    int choice = random.nextInt(10);
    int limit = choice == 0 ? offset + extent - 1 : choice == 1 ? ARENA : offset + extent;
    ByteBuffer b = arena.duplicate();
    b.limit(Math.max(offset, limit));
    b.position(offset);
    return random.nextBoolean() ? b.slice() : b;
  }

  YuvPlane luma(Layout l, int offset, String name) {
    int stride = pick(0, l.w - 1, l.w, l.w + 1, l.w + 7);
    int pixelStride = random.nextInt(20) == 0 ? 2 : 1;
    l.text.append(String.format(" %s@%d rs %d ps %d", name, offset, stride, pixelStride));
    return new YuvPlane(buffer(offset, extent(l.h, stride, l.w, l.w)), stride, pixelStride);
  }

  YuvPlane sampled(Layout l, int offset, int stride, int pixelStride, String name) {
    int pairs = l.w / 2;
    int rows = l.h / 2;
    int rowBytes = pairs == 0 ? 0 : (pairs - 1) * pixelStride + 1;
    int extent = extent(rows, stride, pairs * Math.max(pixelStride, 0), rowBytes);
    l.text.append(String.format(" %s@%d rs %d ps %d", name, offset, stride, pixelStride));
    return new YuvPlane(buffer(offset, Math.max(extent, 0)), stride, pixelStride);
  }

  /** U and V in slots uSlot and vSlot (a block uses uSlot alone), as out[0], out[1]. */
  void chroma(Layout l, int uSlot, int vSlot, String names, YuvPlane[] out) {
    int p = l.w / 2;
    int kind = random.nextInt(5);
    int uOffset = BASE + uSlot * SLOT + random.nextInt(4);
    int vOffset = BASE + vSlot * SLOT + random.nextInt(4);
    int pixelStride = kind == 2 ? 1 : kind == 4 ? pick(0, 1, 3) : 2;
    int stride = kind == 2 ? pick(0, p - 1, p, p + 2) : pick(0, 2 * p - 1, 2 * p, 2 * p + 3, p);
    int otherStride = random.nextInt(6) == 0 ? stride + pick(-1, 1, 2) : stride;
    if (kind == 0) {  // NV21: V first
      vOffset = uOffset;
      uOffset = vOffset + 1;
    } else if (kind == 1) {  // NV12: U first
      vOffset = uOffset + 1;
    }
    out[0] = sampled(l, uOffset, stride, pixelStride, names + "u");
    out[1] = sampled(l, vOffset, otherStride, pixelStride, names + "v");
  }

  Layout generate() {
    Layout l = new Layout();
    int[] size = SIZES[random.nextInt(SIZES.length)];
    l.w = size[0];
    l.h = size[1];
    l.text.append(l.w).append("x").append(l.h).append(":");
    YuvPlane[] uv = new YuvPlane[2];
    l.y = luma(l, BASE + random.nextInt(4), "y");
    chroma(l, 1, 2, "", uv);
    l.u = uv[0];
    l.v = uv[1];
    int out = random.nextInt(10);
    if (out < 4) {  // in place
      l.text.append(" in place");
      l.oy = l.y;
      l.ou = l.u;
      l.ov = l.v;
    } else if (out < 6) {  // the same memory through other objects
      l.text.append(" same memory");
      l.oy = new YuvPlane(l.y.getBuffer(), l.y.getRowStride(), l.y.getPixelStride());
      l.ou = new YuvPlane(l.u.getBuffer(), l.u.getRowStride(), l.u.getPixelStride());
      l.ov = new YuvPlane(l.v.getBuffer(), l.v.getRowStride(), l.v.getPixelStride());
    } else {
      l.text.append(" apart");
      l.oy = luma(l, BASE + 3 * SLOT + random.nextInt(4), "oy");
      // Now and then the output's chroma lands on the input's, one byte or one row off.
      int slot = random.nextInt(8) == 0 ? 1 : 4;
      chroma(l, slot, 5, "o", uv);
      l.ou = uv[0];
      l.ov = uv[1];
    }
    return l;
  }

  /** A plane for the checker: A<offset> in the arena, H<offset> in the held pairs. */
  String where(Plane plane) {
    long start = plane.start;
    if (start >= arenaStart && start <= arenaStart + ARENA) {
      return "A" + (start - arenaStart);
    }
    return "H" + (start - NativeLib.address(plane.buffer));
  }

  static String call(Layout l, String inY, int inYs, String inC, int inCs, String outY,
      int outYs, String outC, int outCs) {
    int held = Math.max(1, 2 * (l.w / 2) * (l.h / 2));
    return String.format("%d %d %d %d %s %d %s %d %s %d %s %d", l.w, l.h, ARENA, held, inY, inYs,
        inC, inCs, outY, outYs, outC, outCs);
  }

  /** The arena offset of a plane's first byte, from its buffer's own position. */
  long offsetOf(YuvPlane p) {
    return NativeLib.address(p.getBuffer()) + p.getBuffer().position() - arenaStart;
  }

  /** The layout as one NV21 call when each chroma pair of planes is one block, else null. */
  String asBlocks(Layout l) {
    YuvPlane[][] pairs = {{l.u, l.v}, {l.ou, l.ov}};
    long[] blocks = new long[2];
    for (int i = 0; i < 2; ++i) {
      YuvPlane u = pairs[i][0];
      YuvPlane v = pairs[i][1];
      long apart = offsetOf(u) - offsetOf(v);
      if (u.getPixelStride() != 2 || v.getPixelStride() != 2
          || u.getRowStride() != v.getRowStride() || Math.abs(apart) != 1) {
        return null;
      }
      blocks[i] = Math.min(offsetOf(u), offsetOf(v));
    }
    return call(l, "A" + offsetOf(l.y), l.y.getRowStride(), "A" + blocks[0], l.u.getRowStride(),
        "A" + offsetOf(l.oy), l.oy.getRowStride(), "A" + blocks[1], l.ou.getRowStride());
  }

  @Test
  void javaAcceptsOnlyWhatTheLibraryAcceptsAndRefusesWhatItRefuses() throws Exception {
    List<String> descriptions = new ArrayList<>();
    List<String> queries = new ArrayList<>();
    List<String> kinds = new ArrayList<>();  // "java" (a call Java makes) or "blocks"
    List<String> javaRefusals = new ArrayList<>();  // per query: Java's message, or null
    int javaAccepted = 0;
    int javaRefused = 0;
    for (int i = 0; i < LAYOUTS; ++i) {
      Layout l = generate();
      Yuv420Enhancer yuv = enhancer(l.w, l.h);
      String refusal = null;
      try {
        Yuv420Enhancer.Call c = yuv.check(l.y, l.u, l.v, l.oy, l.ou, l.ov);
        ++javaAccepted;
        descriptions.add(l.text.toString());
        queries.add(call(l, where(c.inLuma), c.inLuma.stride, where(c.inChroma),
            c.inChroma.stride, where(c.outLuma), c.outLuma.stride, where(c.outChroma),
            c.outChroma.stride));
        kinds.add("java");
        javaRefusals.add(null);
      } catch (IllegalArgumentException e) {
        ++javaRefused;
        refusal = e.getMessage();
      }
      String blocks = asBlocks(l);
      if (blocks != null) {
        descriptions.add(l.text.toString());
        queries.add(blocks);
        kinds.add("blocks");
        javaRefusals.add(refusal);
      }
    }
    List<String> verdicts = nativeVerdicts(queries);
    List<String> faults = new ArrayList<>();
    int blocksRefused = 0;
    for (int i = 0; i < queries.size(); ++i) {
      String verdict = verdicts.get(i);
      assertTrue(verdict.equals("accept") || verdict.startsWith("refuse "), verdict);
      boolean nativeRefused = verdict.startsWith("refuse ");
      if (kinds.get(i).equals("java") && nativeRefused) {
        faults.add("Java accepted, the library refused (" + verdict + "): " + descriptions.get(i));
      }
      if (kinds.get(i).equals("blocks") && nativeRefused) {
        ++blocksRefused;
        if (javaRefusals.get(i) == null) {
          faults.add("the library refused (" + verdict + "), Java accepted: " + descriptions.get(i));
        }
      }
    }
    assertEquals(new ArrayList<String>(), faults.subList(0, Math.min(10, faults.size())),
        faults.size() + " layouts where the two disagree");
    // The generator reaches both sides of each rule.
    assertTrue(javaAccepted > 0 && javaRefused > 0 && blocksRefused > 0,
        javaAccepted + " accepted, " + javaRefused + " refused in Java; " + blocksRefused
            + " block layouts refused by the library");
  }

  /** One verdict per query from java_layout_checker. */
  static List<String> nativeVerdicts(List<String> queries) throws IOException,
      InterruptedException {
    String checker = System.getProperty("lumivex.test.layoutChecker");
    if (checker == null) {
      throw new IllegalStateException("-Dlumivex.test.layoutChecker=<program> is not set");
    }
    Process child = new ProcessBuilder(checker).redirectError(ProcessBuilder.Redirect.INHERIT)
        .start();
    Thread feeder = new Thread(() -> {
      try (Writer in = new OutputStreamWriter(child.getOutputStream(), StandardCharsets.UTF_8)) {
        for (String q : queries) {
          in.write(q);
          in.write('\n');
        }
      } catch (IOException e) {
        throw new IllegalStateException(e);
      }
    });
    feeder.start();
    List<String> verdicts = new ArrayList<>();
    try (BufferedReader out = new BufferedReader(
        new InputStreamReader(child.getInputStream(), StandardCharsets.UTF_8))) {
      for (String line; (line = out.readLine()) != null; ) {
        verdicts.add(line);
      }
    }
    feeder.join();
    assertEquals(0, child.waitFor(), "java_layout_checker failed");
    assertEquals(queries.size(), verdicts.size(), "one verdict per call");
    return verdicts;
  }
}
