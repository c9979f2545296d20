package com.orvan.lumivex;

import android.graphics.Bitmap;

/**
 * Android only: enhances {@code ARGB_8888} bitmaps (bytes R, G, B, A in memory) of one fixed
 * size through their locked pixels, without copying them. The source and target may be the
 * same bitmap. Region, alpha and threading are those of {@link RgbaEnhancer}: one thread at a
 * time, IllegalStateException for overlapping calls and calls after {@link #close()}.
 */
public final class BitmapEnhancer implements AutoCloseable {
  private final RgbaEnhancer rgba;

  public BitmapEnhancer(int width, int height) {
    rgba = new RgbaEnhancer(width, height);
  }

  public Region getRegion() {
    return rgba.getRegion();
  }

  /** Enhances the bitmap in place. */
  public Region process(Bitmap bitmap) {
    return process(bitmap, bitmap);
  }

  /** Enhances source into target (mutable); both ARGB_8888 and of this enhancer's size. */
  public Region process(Bitmap source, Bitmap target) {
    check("source", source);
    check("target", target);
    if (!target.isMutable()) {
      throw new IllegalArgumentException("target: immutable, but it is written");
    }
    EngineHandle engine = rgba.engine();
    long handle = engine.enter();
    try {
      int result = nativeProcess(handle, source, target);
      if (result == 2) {
        throw new IllegalArgumentException("source, target: not RGBA_8888 of the enhancer's size");
      }
      if (result != 0) {
        throw new IllegalStateException("BitmapEnhancer: the bitmap pixels could not be locked");
      }
      return rgba.getRegion();
    } finally {
      engine.exit();
    }
  }

  @Override
  public void close() {
    rgba.close();
  }

  private void check(String name, Bitmap bitmap) {
    if (bitmap == null) {
      throw new IllegalArgumentException(name + ": null");
    }
    if (bitmap.isRecycled()) {
      throw new IllegalArgumentException(name + ": recycled");
    }
    if (bitmap.getConfig() != Bitmap.Config.ARGB_8888) {
      throw new IllegalArgumentException(
          name + ": config " + bitmap.getConfig() + ", but ARGB_8888 is needed");
    }
    if (bitmap.getWidth() != rgba.getWidth() || bitmap.getHeight() != rgba.getHeight()) {
      throw new IllegalArgumentException(
          name
              + ": "
              + bitmap.getWidth()
              + " x "
              + bitmap.getHeight()
              + ", but the enhancer is "
              + rgba.getWidth()
              + " x "
              + rgba.getHeight());
    }
  }

  private static native int nativeProcess(long handle, Bitmap source, Bitmap target);
}
