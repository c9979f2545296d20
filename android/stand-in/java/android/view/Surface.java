package android.view;

import android.graphics.SurfaceTexture;

/** Stand-in declaring only what LumivexSurfaceProcessor uses. */
public class Surface {
  public Surface(SurfaceTexture surfaceTexture) {
    throw new UnsupportedOperationException("stand-in");
  }

  public void release() {
    throw new UnsupportedOperationException("stand-in");
  }
}
