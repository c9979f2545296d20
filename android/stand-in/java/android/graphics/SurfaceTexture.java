package android.graphics;

import android.os.Handler;

/** Stand-in declaring only what LumivexSurfaceProcessor uses, so a desktop build can compile it. */
public class SurfaceTexture {
  public interface OnFrameAvailableListener {
    void onFrameAvailable(SurfaceTexture surfaceTexture);
  }

  public SurfaceTexture(int texName) {
    throw new UnsupportedOperationException("stand-in");
  }

  public void setDefaultBufferSize(int width, int height) {
    throw new UnsupportedOperationException("stand-in");
  }

  public void setOnFrameAvailableListener(OnFrameAvailableListener listener, Handler handler) {
    throw new UnsupportedOperationException("stand-in");
  }

  public void updateTexImage() {
    throw new UnsupportedOperationException("stand-in");
  }

  public void getTransformMatrix(float[] mtx) {
    throw new UnsupportedOperationException("stand-in");
  }

  public long getTimestamp() {
    throw new UnsupportedOperationException("stand-in");
  }

  public void release() {
    throw new UnsupportedOperationException("stand-in");
  }
}
