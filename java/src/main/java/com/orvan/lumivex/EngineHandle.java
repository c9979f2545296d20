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
  private final Region region;
  private final AtomicInteger state = new AtomicInteger(IDLE);

  EngineHandle(String owner, boolean rgba, int width, int height) {
    Checks.side("width", width, 1);
    Checks.side("height", height, 1);
    this.owner = owner;
    this.rgba = rgba;
    long created = rgba ? NativeLib.rgbaCreate(width, height) : NativeLib.nv21Create(width, height);
    if (created == 0) {
      throw new OutOfMemoryError(owner + ": no memory for a " + width + " x " + height + " engine");
    }
    handle = created;
    long size = NativeLib.processedSize(handle, rgba);
    region = new Region(0, 0, (int) (size >>> 32), (int) size);
  }

  Region region() {
    return region;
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

  /** The most threads one frame may use; checked, then set under this object's call. */
  void setThreadCount(int threads) {
    Checks.threadCount(threads);
    long object = enter();
    try {
      NativeLib.setThreadCount(object, rgba, threads);
    } finally {
      exit();
    }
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
