package com.orvan.lumivex;

import android.graphics.ImageFormat;
import android.media.Image;
import androidx.camera.core.ImageProxy;

/**
 * Android only: the planes of a CameraX {@code ImageProxy} or a Camera2 {@code Image} in
 * YUV_420_888, handed to a {@link Yuv420Enhancer} and enhanced in place.
 */
public final class ImageProxies {
  private ImageProxies() {}

  public static Region enhance(Yuv420Enhancer enhancer, ImageProxy image) {
    if (image.getFormat() != ImageFormat.YUV_420_888) {
      throw new IllegalArgumentException("image: format " + image.getFormat() + ", not YUV_420_888");
    }
    checkSize(enhancer, image.getWidth(), image.getHeight());
    ImageProxy.PlaneProxy[] p = image.getPlanes();
    return enhancer.process(plane(p[0]), plane(p[1]), plane(p[2]));
  }

  public static Region enhance(Yuv420Enhancer enhancer, Image image) {
    if (image.getFormat() != ImageFormat.YUV_420_888) {
      throw new IllegalArgumentException("image: format " + image.getFormat() + ", not YUV_420_888");
    }
    checkSize(enhancer, image.getWidth(), image.getHeight());
    Image.Plane[] p = image.getPlanes();
    return enhancer.process(plane(p[0]), plane(p[1]), plane(p[2]));
  }

  private static YuvPlane plane(ImageProxy.PlaneProxy p) {
    return new YuvPlane(p.getBuffer(), p.getRowStride(), p.getPixelStride());
  }

  private static YuvPlane plane(Image.Plane p) {
    return new YuvPlane(p.getBuffer(), p.getRowStride(), p.getPixelStride());
  }

  private static void checkSize(Yuv420Enhancer enhancer, int width, int height) {
    if (width != enhancer.getWidth() || height != enhancer.getHeight()) {
      throw new IllegalArgumentException(
          "image: "
              + width
              + " x "
              + height
              + ", but the enhancer is "
              + enhancer.getWidth()
              + " x "
              + enhancer.getHeight());
    }
  }
}
