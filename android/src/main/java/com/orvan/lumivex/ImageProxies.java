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

  /** Enhances the image in place, upright or not as the enhancer's output rotation says. */
  public static Region enhance(Yuv420Enhancer enhancer, ImageProxy image) {
    if (image.getFormat() != ImageFormat.YUV_420_888) {
      throw new IllegalArgumentException("image: format " + image.getFormat() + ", not YUV_420_888");
    }
    checkSize(enhancer, image.getWidth(), image.getHeight());
    ImageProxy.PlaneProxy[] p = image.getPlanes();
    return enhancer.process(plane(p[0]), plane(p[1]), plane(p[2]));
  }

  /**
   * Enhances a CameraX image into the output planes upright: turned clockwise by the image's
   * own rotation degrees ({@code getImageInfo().getRotationDegrees()}) and, if mirror (a front
   * camera's preview), flipped left to right, in the same pass. For 90 and 270 degrees the
   * output planes are the image's height wide and its width high. Sets the enhancer's output
   * rotation, which later calls keep.
   */
  public static Region enhanceUpright(
      Yuv420Enhancer enhancer,
      ImageProxy image,
      boolean mirror,
      YuvPlane outY,
      YuvPlane outU,
      YuvPlane outV) {
    if (image.getFormat() != ImageFormat.YUV_420_888) {
      throw new IllegalArgumentException("image: format " + image.getFormat() + ", not YUV_420_888");
    }
    checkSize(enhancer, image.getWidth(), image.getHeight());
    enhancer.setOutputRotation(image.getImageInfo().getRotationDegrees(), mirror);
    ImageProxy.PlaneProxy[] p = image.getPlanes();
    return enhancer.process(plane(p[0]), plane(p[1]), plane(p[2]), outY, outU, outV);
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
