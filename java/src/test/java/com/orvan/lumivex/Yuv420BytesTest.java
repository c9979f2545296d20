package com.orvan.lumivex;

import static com.orvan.lumivex.TestFrames.CANARY;
import static com.orvan.lumivex.TestFrames.digest;
import static com.orvan.lumivex.TestFrames.hex;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * YUV_420_888 planes in every layout a camera gives give the bytes of the C++ NV21 API on the
 * reference frame. NV12 is enhanced where it lies, and must give exactly the NV21 bytes with
 * each pair swapped: that holds only because the engine maps V and U bytes alike.
 */
class Yuv420BytesTest {
  /** The three planes of one image, laid out as a camera might give them. */
  static final class Image {
    YuvPlane y;
    YuvPlane u;
    YuvPlane v;
  }

  /** How the chroma samples lie. */
  enum Kind {
    NV21, // one block V,U,V,U..., the V and U buffers one byte apart, as Android gives them
    NV12, // one block U,V,U,V...
    PLANAR, // two planes of pixel stride 1, rows padded
    APART // two buffers of pixel stride 2 that are not one block
  }

  static final int PADDING = 10;

  /** Planes of kind holding the packed NV21 frame (luma, chroma), or fill when they are null. */
  static Image image(Kind kind, int w, int h, byte[] luma, byte[] chroma, byte fill) {
    int pairs = w / 2;
    int rows = h / 2;
    Image image = new Image();
    int ys = w + PADDING;
    image.y = new YuvPlane(TestFrames.plane(luma, h, w, ys, 0, fill).slice(), ys, 1);
    byte[] vs = new byte[pairs * rows];
    byte[] us = new byte[pairs * rows];
    if (chroma != null) {
      for (int i = 0; i < pairs * rows; ++i) {
        vs[i] = chroma[2 * i];
        us[i] = chroma[2 * i + 1];
      }
    }
    if (kind == Kind.NV21 || kind == Kind.NV12) {
      int cs = 2 * pairs + PADDING;
      byte[] first = kind == Kind.NV21 ? vs : us;
      byte[] second = kind == Kind.NV21 ? us : vs;
      byte[] block = new byte[rows * 2 * pairs];
      for (int i = 0; i < pairs * rows; ++i) {
        block[2 * i] = first[i];
        block[2 * i + 1] = second[i];
      }
      ByteBuffer b = TestFrames.plane(chroma == null ? null : block, rows, 2 * pairs, cs, 0, fill);
      // Each buffer ends at its plane's last sample, so neither holds the whole block.
      int sampleSpan = (rows - 1) * cs + 2 * (pairs - 1) + 1;
      ByteBuffer a = window(b, 0, sampleSpan);
      ByteBuffer c = window(b, 1, sampleSpan);
      YuvPlane firstPlane = new YuvPlane(a, cs, 2);
      YuvPlane secondPlane = new YuvPlane(c, cs, 2);
      image.v = kind == Kind.NV21 ? firstPlane : secondPlane;
      image.u = kind == Kind.NV21 ? secondPlane : firstPlane;
    } else {
      int ps = kind == Kind.PLANAR ? 1 : 2;
      int rowStride = ps * pairs + PADDING;
      image.v = new YuvPlane(sampled(vs, chroma != null, rows, pairs, rowStride, ps, fill), rowStride, ps);
      image.u = new YuvPlane(sampled(us, chroma != null, rows, pairs, rowStride, ps, fill), rowStride, ps);
    }
    return image;
  }

  static ByteBuffer window(ByteBuffer b, int from, int length) {
    ByteBuffer d = b.duplicate();
    d.position(from);
    d.limit(from + length);
    return d.slice();
  }

  static ByteBuffer sampled(
      byte[] samples, boolean withSamples, int rows, int count, int rowStride, int ps, byte fill) {
    ByteBuffer b = TestFrames.filled(rows * rowStride, fill);
    if (withSamples) {
      for (int r = 0; r < rows; ++r) {
        for (int p = 0; p < count; ++p) {
          b.put(r * rowStride + p * ps, samples[r * count + p]);
        }
      }
    }
    return b;
  }

  /** Luma rows, then V,U pairs: the packed NV21 frame the planes hold. */
  static byte[] packedNv21(Image image, int w, int h) {
    byte[] out = new byte[w * h + 2 * (w / 2) * (h / 2)];
    ByteBuffer y = image.y.getBuffer();
    for (int r = 0; r < h; ++r) {
      for (int x = 0; x < w; ++x) {
        out[r * w + x] = y.get(y.position() + r * image.y.getRowStride() + x);
      }
    }
    int at = w * h;
    for (int r = 0; r < h / 2; ++r) {
      for (int p = 0; p < w / 2; ++p) {
        out[at++] = sample(image.v, r, p);
        out[at++] = sample(image.u, r, p);
      }
    }
    return out;
  }

  static byte sample(YuvPlane plane, int row, int index) {
    ByteBuffer b = plane.getBuffer();
    return b.get(b.position() + row * plane.getRowStride() + index * plane.getPixelStride());
  }

  static Stream<Arguments> layouts() {
    return Stream.of(
        Arguments.of(Kind.NV21, Kind.NV21, ChromaLayout.NV21),
        Arguments.of(Kind.NV12, Kind.NV12, ChromaLayout.NV12),
        Arguments.of(Kind.PLANAR, Kind.PLANAR, ChromaLayout.GATHERED),
        Arguments.of(Kind.APART, Kind.APART, ChromaLayout.GATHERED),
        Arguments.of(Kind.NV21, Kind.PLANAR, ChromaLayout.NV21),
        Arguments.of(Kind.PLANAR, Kind.NV21, ChromaLayout.GATHERED),
        Arguments.of(Kind.NV12, Kind.NV21, ChromaLayout.NV12));
  }

  @ParameterizedTest(name = "{0} into {1}")
  @MethodSource("layouts")
  void everyLayoutMatchesTheCxxNv21Api(Kind in, Kind out, ChromaLayout expectedLayout)
      throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    ByteArrayOutputStream produced = new ByteArrayOutputStream();
    try (Yuv420Enhancer enhancer = new Yuv420Enhancer(w, h)) {
      for (int f = 0; f < ref.frames; ++f) {
        Image source = image(in, w, h, ref.luma, ref.chroma, (byte) 0x5A);
        Image target = image(out, w, h, null, null, CANARY);
        assertEquals(expectedLayout, Yuv420Enhancer.layoutOf(source.u, source.v));
        Region region =
            enhancer.process(source.y, source.u, source.v, target.y, target.u, target.v);
        assertEquals(new Region(0, 0, 328, 248), region);
        produced.write(packedNv21(target, w, h));
      }
      boolean direct = in == out && expectedLayout != ChromaLayout.GATHERED;
      assertEquals(!direct, enhancer.holdsGatheredPairs(), "pairs gathered or not");
    }
    assertEquals(hex(ref.expected("nv21")), hex(digest(produced.toByteArray())));
  }

  /** In place, every layout gives what separate outputs that started as the input give. */
  @ParameterizedTest
  @MethodSource("kinds")
  void inPlaceEqualsSeparateOutputs(Kind kind) throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    try (Yuv420Enhancer inPlace = new Yuv420Enhancer(w, h);
        Yuv420Enhancer separate = new Yuv420Enhancer(w, h)) {
      for (int f = 0; f < ref.frames; ++f) {
        Image image = image(kind, w, h, ref.luma, ref.chroma, (byte) 0x5A);
        Image copy = image(kind, w, h, ref.luma, ref.chroma, (byte) 0x5A);
        separate.process(image.y, image.u, image.v, copy.y, copy.u, copy.v);
        inPlace.process(image.y, image.u, image.v);
        assertArrayEquals(packedNv21(copy, w, h), packedNv21(image, w, h), "frame " + f);
      }
      assertEquals(kind == Kind.PLANAR || kind == Kind.APART, inPlace.holdsGatheredPairs());
    }
  }

  static Stream<Kind> kinds() {
    return Stream.of(Kind.values());
  }

  /**
   * Row stride 0 means packed rows: for a block of V,U pairs, rows of 2 x pairs bytes, the
   * engine's own packed chroma, so 0 and 2 x pairs give the C++ API's bytes alike.
   */
  @ParameterizedTest(name = "{0}, row strides given as {1}")
  @CsvSource({"NV21, packed", "NV21, 0", "NV12, packed", "NV12, 0"})
  void rowStrideZeroIsPackedPairs(Kind kind, String strides) throws Exception {
    TestFrames ref = TestFrames.reference();
    int w = ref.width;
    int h = ref.height;
    int pairs = w / 2;
    int rows = h / 2;
    int lumaStride = strides.equals("0") ? 0 : w;
    int chromaStride = strides.equals("0") ? 0 : 2 * pairs;
    ByteArrayOutputStream produced = new ByteArrayOutputStream();
    try (Yuv420Enhancer enhancer = new Yuv420Enhancer(w, h)) {
      for (int f = 0; f < ref.frames; ++f) {
        byte[] pairsBytes = ref.chroma.clone();  // V,U
        if (kind == Kind.NV12) {
          swapPairs(pairsBytes);
        }
        YuvPlane[] in = packedPlanes(kind, ref.luma, pairsBytes, w, h, lumaStride, chromaStride);
        YuvPlane[] out = packedPlanes(kind, null, null, w, h, lumaStride, chromaStride);
        enhancer.process(in[0], in[1], in[2], out[0], out[1], out[2]);
        byte[] frame = new byte[w * h + 2 * pairs * rows];
        out[0].getBuffer().duplicate().get(frame, 0, w * h);
        byte[] chroma = new byte[2 * pairs * rows];
        ByteBuffer block = kind == Kind.NV21 ? out[2].getBuffer() : out[1].getBuffer();
        block.duplicate().get(chroma, 0, chroma.length - 1);  // the last U is in the other buffer
        chroma[chroma.length - 1] = kind == Kind.NV21
            ? out[1].getBuffer().get(chroma.length - 2)
            : out[2].getBuffer().get(chroma.length - 2);
        if (kind == Kind.NV12) {
          swapPairs(chroma);
        }
        System.arraycopy(chroma, 0, frame, w * h, chroma.length);
        produced.write(frame);
      }
      assertFalse(enhancer.holdsGatheredPairs(), "the block was gathered");
    }
    assertEquals(hex(ref.expected("nv21")), hex(digest(produced.toByteArray())));
  }

  /**
   * Packed luma and one packed block of pairs (the canary when the bytes are null) as Y, U, V,
   * each chroma buffer ending at its plane's last sample.
   */
  static YuvPlane[] packedPlanes(
      Kind kind, byte[] luma, byte[] pairs, int w, int h, int lumaStride, int chromaStride) {
    int count = w / 2;
    int rows = h / 2;
    ByteBuffer y = TestFrames.plane(luma, h, w, w, 0, CANARY);
    ByteBuffer block = TestFrames.plane(pairs, rows, 2 * count, 2 * count, 0, CANARY);
    int span = (rows - 1) * 2 * count + 2 * (count - 1) + 1;
    YuvPlane first = new YuvPlane(window(block, 0, span), chromaStride, 2);
    YuvPlane second = new YuvPlane(window(block, 1, span), chromaStride, 2);
    YuvPlane yPlane = new YuvPlane(y, lumaStride, 1);
    return kind == Kind.NV21
        ? new YuvPlane[] {yPlane, second, first}
        : new YuvPlane[] {yPlane, first, second};
  }

  static void swapPairs(byte[] pairs) {
    for (int i = 0; i + 1 < pairs.length; i += 2) {
      byte t = pairs[i];
      pairs[i] = pairs[i + 1];
      pairs[i + 1] = t;
    }
  }

  /** Pixel strides 2 whose buffers are not one byte apart are not taken for a block. */
  @Test
  void onlyAdjacentPairsAreInterleaved() {
    ByteBuffer block = TestFrames.filled(64, (byte) 0);
    YuvPlane first = new YuvPlane(Yuv420BytesTest.window(block, 0, 31), 32, 2);
    YuvPlane second = new YuvPlane(Yuv420BytesTest.window(block, 1, 31), 32, 2);
    YuvPlane twoAhead = new YuvPlane(Yuv420BytesTest.window(block, 2, 31), 32, 2);
    YuvPlane otherStride = new YuvPlane(Yuv420BytesTest.window(block, 1, 31), 30, 2);
    assertEquals(ChromaLayout.NV21, Yuv420Enhancer.layoutOf(second, first));
    assertEquals(ChromaLayout.NV12, Yuv420Enhancer.layoutOf(first, second));
    assertEquals(ChromaLayout.GATHERED, Yuv420Enhancer.layoutOf(first, twoAhead));
    assertEquals(ChromaLayout.GATHERED, Yuv420Enhancer.layoutOf(otherStride, first));
  }
}
