package android.os;

/** Stand-in declaring only what LumivexSurfaceProcessor uses. */
public final class Looper {
  private Looper() {}
}
