package androidx.camera.core;

/** Stand-in declaring only what LumivexSurfaceProcessor implements. */
public interface SurfaceProcessor {
  void onInputSurface(SurfaceRequest request) throws ProcessingException;

  void onOutputSurface(SurfaceOutput surfaceOutput) throws ProcessingException;
}
