package android.os;

/** Stand-in declaring only what LumivexSurfaceProcessor uses. */
public class Handler {
  public Handler(Looper looper) {
    throw new UnsupportedOperationException("stand-in");
  }

  public final boolean post(Runnable r) {
    throw new UnsupportedOperationException("stand-in");
  }
}
