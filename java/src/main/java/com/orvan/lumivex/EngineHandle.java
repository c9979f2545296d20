package com.orvan.lumivex;

import java.lang.ref.PhantomReference;
import java.lang.ref.ReferenceQueue;
import java.util.Collections;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * One native front end and who is using it. A call enters and exits; a second call while one
 * is inside, or any call after close, throws IllegalStateException instead of reaching the
 * native object, which must never see overlapping calls or a call after release.
 *
 * <p>The native object is released by close(), or, when the enhancer that owns it becomes
 * unreachable without close(), by the package's release thread once the garbage collector has
 * found the enhancer. A call still inside then (the enhancer may become unreachable while its
 * last call runs) releases it itself on its way out, so the release never meets a running call.
 */
final class EngineHandle {
  private static final int IDLE = 0;
  private static final int BUSY = 1;
  private static final int CLOSED = 2;
  private static final int BUSY_UNREACHABLE = 3;  // a call is inside; its owner was collected

  /** Test seam: native front ends made and not yet released, by every handle. */
  private static final AtomicInteger liveEngines = new AtomicInteger();

  private static final ReferenceQueue<Object> unreachable = new ReferenceQueue<>();
  // Every Release until it runs or close() drops it: a reference that is itself unreachable is
  // never queued.
  private static final Set<Release> pending =
      Collections.newSetFromMap(new ConcurrentHashMap<Release, Boolean>());
  private static Thread releaser;  // started with the first engine

  private final String owner;
  private final boolean rgba;
  private final long handle;
  private final int width;
  private final int height;
  private final Region region;  // upright
  private int rotation;  // the output's turn, as the native object has it
  private boolean mirror;
  private final AtomicInteger state = new AtomicInteger(IDLE);
  private final Release release;

  /** Queued when the enhancer that owns an engine becomes unreachable. */
  private static final class Release extends PhantomReference<Object> {
    final EngineHandle engine;

    Release(Object owner, EngineHandle engine) {
      super(owner, unreachable);
      this.engine = engine;
    }
  }

  /** The engine of ownerObject (named owner in messages); it must not be referred to here. */
  EngineHandle(Object ownerObject, String owner, boolean rgba, int width, int height) {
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
    liveEngines.incrementAndGet();
    long size = NativeLib.processedSize(handle, rgba);
    region = new Region(0, 0, (int) (size >>> 32), (int) size);
    release = new Release(ownerObject, this);
    pending.add(release);
    startReleaser();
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
    if (!state.compareAndSet(BUSY, IDLE)) {
      // BUSY_UNREACHABLE: the owner was collected during this call, which releases it now.
      state.set(CLOSED);
      destroy();
    }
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
      if (now != IDLE) {
        throw busyOrClosed("close()");
      }
      if (state.compareAndSet(IDLE, CLOSED)) {
        break;
      }
    }
    pending.remove(release);
    release.clear();
    destroy();
  }

  /** The owner is unreachable: releases the native object now, or when the running call ends. */
  void ownerCollected() {
    while (true) {
      int now = state.get();
      if (now == IDLE && state.compareAndSet(IDLE, CLOSED)) {
        destroy();
        return;
      }
      if (now == BUSY && state.compareAndSet(BUSY, BUSY_UNREACHABLE)) {
        return;
      }
      if (now == CLOSED || now == BUSY_UNREACHABLE) {
        return;
      }
    }
  }

  /** Test seam: how many native front ends exist now. */
  static int liveEngines() {
    return liveEngines.get();
  }

  private void destroy() {
    if (rgba) {
      NativeLib.rgbaDestroy(handle);
    } else {
      NativeLib.nv21Destroy(handle);
    }
    liveEngines.decrementAndGet();
  }

  private static synchronized void startReleaser() {
    if (releaser != null) {
      return;
    }
    releaser =
        new Thread(
            () -> {
              while (true) {
                try {
                  Release r = (Release) unreachable.remove();
                  pending.remove(r);
                  r.engine.ownerCollected();
                } catch (InterruptedException e) {
                  // Nothing stops this thread: it ends with the process.
                }
              }
            },
            "lumivex-release");
    releaser.setDaemon(true);
    releaser.start();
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
