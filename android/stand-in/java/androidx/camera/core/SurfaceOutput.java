package androidx.camera.core;

import android.util.Size;
import android.view.Surface;
import androidx.core.util.Consumer;
import java.io.Closeable;
import java.util.concurrent.Executor;

/** Stand-in declaring only what LumivexSurfaceProcessor uses. */
public interface SurfaceOutput extends Closeable {
  Surface getSurface(Executor executor, Consumer<Event> listener);

  int getTargets();

  Size getSize();

  void updateTransformMatrix(float[] updated, float[] original);

  @Override
  void close();

  abstract class Event {
    public static final int EVENT_REQUEST_CLOSE = 0;

    public abstract int getEventCode();

    public abstract SurfaceOutput getSurfaceOutput();
  }
}
