package com.orvan.lumivex;

import androidx.camera.core.CameraEffect;
import androidx.core.util.Consumer;

/**
 * Android only: the {@link LumivexSurfaceProcessor} as a CameraX effect for the given targets
 * ({@code CameraEffect.PREVIEW | CameraEffect.VIDEO_CAPTURE}), called on the processor's GL
 * thread. errorListener hears of failures CameraX forwards (a GPU that cannot run the effect).
 */
public final class LumivexCameraEffect extends CameraEffect {
  public LumivexCameraEffect(
      int targets, LumivexSurfaceProcessor processor, Consumer<Throwable> errorListener) {
    super(targets, processor.getExecutor(), processor, errorListener);
  }
}
