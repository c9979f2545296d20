package androidx.camera.core;

/** Stand-in declaring only what LumivexSurfaceProcessor uses. */
public class ProcessingException extends Exception {
  private static final long serialVersionUID = 1L;

  public ProcessingException() {}
}
