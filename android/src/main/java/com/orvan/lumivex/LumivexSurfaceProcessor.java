package com.orvan.lumivex;

import android.graphics.SurfaceTexture;
import android.os.Handler;
import android.os.HandlerThread;
import android.util.Size;
import android.view.Surface;
import androidx.camera.core.ProcessingException;
import androidx.camera.core.SurfaceOutput;
import androidx.camera.core.SurfaceProcessor;
import androidx.camera.core.SurfaceRequest;
import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.Executor;

/**
 * Android only: a CameraX {@code SurfaceProcessor} that enhances the camera's frames on the GPU
 * (liblumivex_gl) and draws them into every output CameraX gives it, the preview and the
 * recording alike. Each frame is enhanced once, at the camera's size, and drawn into each output
 * through that output's transform (crop, rotation, mirroring as CameraX computes them).
 *
 * <p>Everything runs on the processor's own GL thread; CameraX must call it there, so hand
 * {@link #getExecutor()} to the {@code CameraEffect} (as {@link LumivexCameraEffect} does). The
 * camera's own YUV-to-RGB conversion, done by the GPU as it samples the camera texture, comes
 * before the enhancement. {@link #close()} releases everything once the camera is unbound.
 */
public final class LumivexSurfaceProcessor implements SurfaceProcessor, AutoCloseable {
  static {
    System.loadLibrary("lumivex_gl_jni");
  }

  private final HandlerThread thread;
  private final Handler handler;
  private final Executor executor;
  // Touched on the GL thread only.
  private long renderer;
  private SurfaceTexture input;
  private int inputTexture;
  private final Map<SurfaceOutput, Integer> outputs = new HashMap<>();
  private final float[] cameraMatrix = new float[16];
  private final float[] outputMatrix = new float[16];
  private float strength = 1.0f;
  private boolean closed;

  public LumivexSurfaceProcessor() {
    thread = new HandlerThread("lumivex-gl");
    thread.start();
    handler = new Handler(thread.getLooper());
    executor = handler::post;
  }

  /** The GL thread's executor, on which CameraX must call this processor. */
  public Executor getExecutor() {
    return executor;
  }

  /** As {@link RgbaEnhancer#setStrength}: 1 the enhanced frame, 0 the camera's own. */
  public void setStrength(float newStrength) {
    if (!(newStrength >= 0.0f && newStrength <= 1.0f)) {
      throw new IllegalArgumentException("strength: " + newStrength + ", not within 0 to 1");
    }
    executor.execute(
        () -> {
          strength = newStrength;
          if (renderer != 0) nativeSetStrength(renderer, newStrength);
        });
  }

  @Override
  public void onInputSurface(SurfaceRequest request) throws ProcessingException {
    if (closed) {
      request.willNotProvideSurface();
      return;
    }
    startRenderer();
    Size size = request.getResolution();
    int texture = nativeCreateInput(renderer, size.getWidth(), size.getHeight());
    SurfaceTexture camera = new SurfaceTexture(texture);
    camera.setDefaultBufferSize(size.getWidth(), size.getHeight());
    Surface surface = new Surface(camera);
    camera.setOnFrameAvailableListener(this::onFrameAvailable, handler);
    input = camera;
    inputTexture = texture;
    request.provideSurface(
        surface,
        executor,
        result -> {
          // Frames may still arrive after this; onFrameAvailable ignores a released input.
          camera.setOnFrameAvailableListener(null, null);
          camera.release();
          surface.release();
          if (renderer != 0) nativeDeleteInput(renderer, texture);
          if (input == camera) input = null;
        });
  }

  @Override
  public void onOutputSurface(SurfaceOutput output) throws ProcessingException {
    if (closed) {
      output.close();
      return;
    }
    startRenderer();
    Surface surface =
        output.getSurface(
            executor,
            event -> {
              if (event.getEventCode() == SurfaceOutput.Event.EVENT_REQUEST_CLOSE) {
                Integer id = outputs.remove(output);
                if (id != null && renderer != 0) nativeRemoveOutput(renderer, id);
                output.close();
              }
            });
    int id = nativeAddOutput(renderer, surface);
    if (id == 0) {
      output.close();
      throw failure("EGL cannot draw into the output surface");
    }
    outputs.put(output, id);
  }

  /** Releases the outputs, the camera textures and the GL thread; later requests are refused. */
  @Override
  public void close() {
    executor.execute(
        () -> {
          if (closed) return;
          closed = true;
          for (Map.Entry<SurfaceOutput, Integer> entry : outputs.entrySet()) {
            nativeRemoveOutput(renderer, entry.getValue());
            entry.getKey().close();
          }
          outputs.clear();
          if (input != null) input.setOnFrameAvailableListener(null, null);
          input = null;
          if (renderer != 0) nativeDestroy(renderer);
          renderer = 0;
          thread.quitSafely();
        });
  }

  private void onFrameAvailable(SurfaceTexture camera) {
    if (closed || camera != input) return;  // a released or replaced stream
    camera.updateTexImage();
    camera.getTransformMatrix(cameraMatrix);
    nativeEnhance(renderer, inputTexture);
    long timestamp = camera.getTimestamp();
    for (Map.Entry<SurfaceOutput, Integer> entry : outputs.entrySet()) {
      entry.getKey().updateTransformMatrix(outputMatrix, cameraMatrix);
      nativeDraw(renderer, entry.getValue(), outputMatrix, timestamp);
    }
  }

  private void startRenderer() throws ProcessingException {
    if (renderer != 0) return;
    long made = nativeCreate();
    if (made == 0) throw failure("no memory for the GL renderer");
    String reason = nativeFailure(made);
    if (reason != null) {
      nativeDestroy(made);
      throw failure(reason);
    }
    renderer = made;
    nativeSetStrength(renderer, strength);
  }

  private static ProcessingException failure(String reason) {
    ProcessingException exception = new ProcessingException();
    exception.initCause(new IllegalStateException("LumivexSurfaceProcessor: " + reason));
    return exception;
  }

  private static native long nativeCreate();

  private static native String nativeFailure(long renderer);

  private static native void nativeDestroy(long renderer);

  private static native int nativeCreateInput(long renderer, int width, int height);

  private static native void nativeDeleteInput(long renderer, int texture);

  private static native void nativeSetStrength(long renderer, float strength);

  private static native int nativeAddOutput(long renderer, Surface surface);

  private static native void nativeRemoveOutput(long renderer, int output);

  private static native void nativeEnhance(long renderer, int texture);

  private static native boolean nativeDraw(
      long renderer, int output, float[] matrix, long timestampNanos);
}
