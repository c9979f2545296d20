package android.media;

import java.nio.ByteBuffer;

/** Stand-in declaring only what ImageProxies uses. */
public abstract class Image implements AutoCloseable {
  public abstract int getFormat();

  public abstract int getWidth();

  public abstract int getHeight();

  public abstract Plane[] getPlanes();

  @Override
  public abstract void close();

  public abstract static class Plane {
    public abstract int getRowStride();

    public abstract int getPixelStride();

    public abstract ByteBuffer getBuffer();
  }
}
