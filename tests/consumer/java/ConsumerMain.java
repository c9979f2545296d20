// Enhances one synthetic NV21 frame through the installed jar and JNI library, as an Android
// app's code would on a desktop JVM, and checks what the API promises: the reported region,
// output outside it left alone, and a bad argument refused before native code. Exits non-zero
// on the first broken promise.
import com.orvan.lumivex.Lumivex;
import com.orvan.lumivex.Nv21Enhancer;
import com.orvan.lumivex.Region;
import java.nio.ByteBuffer;

public final class ConsumerMain {
  private static final int WIDTH = 100; // processed 96
  private static final int HEIGHT = 84; // processed 80
  private static final int LUMA_STRIDE = WIDTH + 12;
  private static final int CHROMA_STRIDE = WIDTH + 4;
  private static final byte CANARY = (byte) 0xA5;

  private static void check(boolean ok, String what) {
    if (!ok) {
      System.err.println("ConsumerMain: " + what);
      System.exit(1);
    }
  }

  private static boolean outsideUntouched(
      ByteBuffer plane, int rows, int stride, int regionRows, int regionBytes) {
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < stride; ++x) {
        boolean inside = y < regionRows && x < regionBytes;
        if (!inside && plane.get(y * stride + x) != CANARY) {
          return false;
        }
      }
    }
    return true;
  }

  public static void main(String[] args) {
    ByteBuffer inY = ByteBuffer.allocateDirect(HEIGHT * LUMA_STRIDE);
    ByteBuffer inVu = ByteBuffer.allocateDirect(HEIGHT / 2 * CHROMA_STRIDE);
    for (int y = 0; y < HEIGHT; ++y) {
      for (int x = 0; x < WIDTH; ++x) {
        inY.put(y * LUMA_STRIDE + x, (byte) (40 + x + y));
      }
    }
    for (int y = 0; y < HEIGHT / 2; ++y) {
      for (int x = 0; x < WIDTH; ++x) {
        inVu.put(y * CHROMA_STRIDE + x, (byte) (100 + x % 56));
      }
    }
    ByteBuffer outY = ByteBuffer.allocateDirect(inY.capacity());
    ByteBuffer outVu = ByteBuffer.allocateDirect(inVu.capacity());
    for (int i = 0; i < outY.capacity(); ++i) outY.put(i, CANARY);
    for (int i = 0; i < outVu.capacity(); ++i) outVu.put(i, CANARY);

    Region region;
    try (Nv21Enhancer enhancer = new Nv21Enhancer(WIDTH, HEIGHT)) {
      region =
          enhancer.process(
              inY, LUMA_STRIDE, inVu, CHROMA_STRIDE, outY, LUMA_STRIDE, outVu, CHROMA_STRIDE);
      try {
        enhancer.process(ByteBuffer.allocate(inY.capacity()), LUMA_STRIDE, inVu, CHROMA_STRIDE);
        check(false, "a heap buffer was accepted");
      } catch (IllegalArgumentException expected) {
        check(expected.getMessage().startsWith("inY: a heap buffer"), expected.getMessage());
      }
    }
    check(region.equals(new Region(0, 0, 96, 80)), "region " + region + ", want 96 x 80");
    check(outsideUntouched(outY, HEIGHT, LUMA_STRIDE, 80, 96), "luma outside the region written");
    check(
        outsideUntouched(outVu, HEIGHT / 2, CHROMA_STRIDE, 40, 96),
        "chroma outside the region written");
    check(outY.get(0) != CANARY, "the region was not written");
    String version = Lumivex.version();
    check(version.startsWith("veld-2.6.1"), "unexpected version text " + version);
    System.out.println("ConsumerMain: " + version + ", region " + region);
  }
}
