package androidx.camera.core;

import android.util.Size;
import android.view.Surface;
import androidx.core.util.Consumer;
import java.util.concurrent.Executor;

/** Stand-in declaring only what LumivexSurfaceProcessor uses. */
public final class SurfaceRequest {
  private SurfaceRequest() {}

  public Size getResolution() {
    throw new UnsupportedOperationException("stand-in");
  }

  public void provideSurface(Surface surface, Executor executor, Consumer<Result> resultListener) {
    throw new UnsupportedOperationException("stand-in");
  }

  public boolean willNotProvideSurface() {
    throw new UnsupportedOperationException("stand-in");
  }

  public abstract static class Result {
    public abstract int getResultCode();

    public abstract Surface getSurface();
  }
}
