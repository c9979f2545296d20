package android.os;

/** Stand-in declaring only what LumivexSurfaceProcessor uses. */
public class HandlerThread extends Thread {
  public HandlerThread(String name) {
    throw new UnsupportedOperationException("stand-in");
  }

  public Looper getLooper() {
    throw new UnsupportedOperationException("stand-in");
  }

  public boolean quitSafely() {
    throw new UnsupportedOperationException("stand-in");
  }
}
