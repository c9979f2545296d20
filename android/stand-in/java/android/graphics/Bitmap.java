package android.graphics;

/** Stand-in declaring only what BitmapEnhancer uses, so a desktop build can compile it. */
public final class Bitmap {
  public enum Config {
    ALPHA_8,
    RGB_565,
    ARGB_4444,
    ARGB_8888
  }

  public Config getConfig() {
    throw new UnsupportedOperationException("stand-in");
  }

  public int getWidth() {
    throw new UnsupportedOperationException("stand-in");
  }

  public int getHeight() {
    throw new UnsupportedOperationException("stand-in");
  }

  public boolean isMutable() {
    throw new UnsupportedOperationException("stand-in");
  }

  public boolean isRecycled() {
    throw new UnsupportedOperationException("stand-in");
  }
}
