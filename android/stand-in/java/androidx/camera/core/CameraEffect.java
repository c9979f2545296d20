package androidx.camera.core;

import androidx.core.util.Consumer;
import java.util.concurrent.Executor;

/** Stand-in declaring only what LumivexCameraEffect uses. */
public abstract class CameraEffect {
  public static final int PREVIEW = 1;
  public static final int VIDEO_CAPTURE = 1 << 1;
  public static final int IMAGE_CAPTURE = 1 << 2;

  protected CameraEffect(
      int targets,
      Executor executor,
      SurfaceProcessor surfaceProcessor,
      Consumer<Throwable> errorListener) {
    throw new UnsupportedOperationException("stand-in");
  }
}
