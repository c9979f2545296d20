package android.util;

/** Stand-in declaring only what LumivexSurfaceProcessor uses. */
public final class Size {
  public Size(int width, int height) {
    throw new UnsupportedOperationException("stand-in");
  }

  public int getWidth() {
    throw new UnsupportedOperationException("stand-in");
  }

  public int getHeight() {
    throw new UnsupportedOperationException("stand-in");
  }
}
