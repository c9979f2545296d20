package com.orvan.lumivex;

import java.util.concurrent.atomic.AtomicInteger;

/**
 * One native front end and who is using it. A call enters and exits; a second call while one
 * is inside, or any call after close, throws IllegalStateException instead of reaching the
 * native object, which must never see overlapping calls or a call after release.
 */
final class EngineHandle {
  private static final int IDLE = 0;
  private static final int BUSY = 1;
  private static final int CLOSED = 2;

  private final String owner;
  private final boolean rgba;
  private final long handle;
  private final int width;
  private final int height;
  private final Region region;  // upright
  private int rotation;  // the output's turn, as the native object has it
  private boolean mirror;
  private final AtomicInteger state = new AtomicInteger(IDLE);

  EngineHandle(String owner, boolean rgba, int width, int height) {
    Checks.side("width", width, 1);
    Checks.side("height", height, 1);
    this.owner = owner;
    this.rgba = rgba;
    this.width = width;
    this.height = height;
    long created = rgba ? NativeLib.rgbaCreate(width, height) : NativeLib.nv21Create(width, height);
    if (created == 0) {
      throw new OutOfMemoryError(owner + ": no memory for a " + width + " x " + height + " engine");
    }
    handle = created;
    long size = NativeLib.processedSize(handle, rgba);
    region = new Region(0, 0, (int) (size >>> 32), (int) size);
  }

  /** The region process writes, where the output's turn puts it. */
  Region region() {
    int w = region.getWidth();
    int h = region.getHeight();
    switch (rotation) {
      case 90:
        return new Region(mirror ? 0 : height - h, 0, h, w);
      case 180:
        return new Region(mirror ? 0 : width - w, height - h, w, h);
      case 270:
        return new Region(mirror ? height - h : 0, width - w, h, w);
      default:
        return mirror ? new Region(width - w, 0, w, h) : region;
    }
  }

  /** The processed region of the input: (0, 0, width and height rounded down to 8). */
  Region uprightRegion() {
    return region;
  }

  /** Whether the output is turned a quarter: its planes are height wide and width high. */
  boolean transposed() {
    return rotation == 90 || rotation == 270;
  }

  /** Whether the output is turned or mirrored at all. */
  boolean turned() {
    return rotation != 0 || mirror;
  }

  void setStrength(float strength) {
    if (!(strength >= 0.0f && strength <= 1.0f)) {
      throw new IllegalArgumentException(owner + ": strength " + strength + " is not within 0 to 1");
    }
    long h = enter();
    try {
      NativeLib.setStrength(h, rgba, strength);
    } finally {
      exit();
    }
  }

  void setOutputRotation(int degreesClockwise, boolean mirror) {
    if (degreesClockwise != 0
        && degreesClockwise != 90
        && degreesClockwise != 180
        && degreesClockwise != 270) {
      throw new IllegalArgumentException(
          owner + ": degreesClockwise " + degreesClockwise + " is not 0, 90, 180 or 270");
    }
    long h = enter();
    try {
      NativeLib.setOutputRotation(h, rgba, degreesClockwise, mirror);
      rotation = degreesClockwise;
      this.mirror = mirror;
    } finally {
      exit();
    }
  }

  void restartTemporal() {
    long h = enter();
    try {
      NativeLib.restartTemporal(h, rgba);
    } finally {
      exit();
    }
  }

  /** Takes the object for one call; pair with exit() in a finally block. */
  long enter() {
    if (!state.compareAndSet(IDLE, BUSY)) {
      throw busyOrClosed("a call");
    }
    return handle;
  }

  void exit() {
    state.set(IDLE);
  }

  /** Releases the native object once; later calls do nothing. */
  void close() {
    while (true) {
      int now = state.get();
      if (now == CLOSED) {
        return;
      }
      if (now == BUSY) {
        throw busyOrClosed("close()");
      }
      if (state.compareAndSet(IDLE, CLOSED)) {
        break;
      }
    }
    if (rgba) {
      NativeLib.rgbaDestroy(handle);
    } else {
      NativeLib.nv21Destroy(handle);
    }
  }

  private IllegalStateException busyOrClosed(String what) {
    if (state.get() == CLOSED) {
      return new IllegalStateException(owner + ": " + what + " after close()");
    }
    return new IllegalStateException(
        owner
            + ": "
            + what
            + " while another call on this object is running; an enhancer serves one thread"
            + " at a time");
  }
}
