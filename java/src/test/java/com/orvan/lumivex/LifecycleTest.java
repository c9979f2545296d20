package com.orvan.lumivex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Regions, close, use after close, memory over many objects, and calls from two threads. */
class LifecycleTest {
  @ParameterizedTest(name = "{0} x {1} -> {2} x {3}")
  @CsvSource({"1000, 750, 1000, 744", "1002, 600, 1000, 600", "7, 100, 0, 96", "1, 1, 0, 0"})
  void regionIsTheLargestMultipleOf8(int w, int h, int rw, int rh) {
    try (Nv21Enhancer nv21 = new Nv21Enhancer(w, h);
        RgbaEnhancer rgba = new RgbaEnhancer(w, h)) {
      assertEquals(new Region(0, 0, rw, rh), nv21.getRegion());
      assertEquals(new Region(0, 0, rw, rh), rgba.getRegion());
    }
  }

  @Test
  void closeTwiceIsHarmlessAndUseAfterCloseThrows() {
    ByteBuffer y = ByteBuffer.allocateDirect(80 * 72);
    ByteBuffer vu = ByteBuffer.allocateDirect(80 * 36);
    ByteBuffer frame = ByteBuffer.allocateDirect(4 * 80 * 72);
    Nv21Enhancer nv21 = new Nv21Enhancer(80, 72);
    RgbaEnhancer rgba = new RgbaEnhancer(80, 72);
    Yuv420Enhancer yuv = new Yuv420Enhancer(80, 72);
    nv21.process(y, 0, vu, 0);
    nv21.close();
    nv21.close();
    rgba.close();
    rgba.close();
    yuv.close();
    yuv.close();
    IllegalStateException e = assertThrows(IllegalStateException.class, () -> nv21.process(y, 0, vu, 0));
    assertEquals("Nv21Enhancer: a call after close()", e.getMessage());
    assertThrows(IllegalStateException.class, () -> rgba.process(frame, 0));
    YuvPlane p = new YuvPlane(y, 80, 1);
    assertThrows(IllegalStateException.class, () -> yuv.process(p, p, p));
  }

  /** Resident memory in bytes, from /proc (Linux). */
  static long residentBytes() throws IOException {
    List<String> statm = Files.readAllLines(Paths.get("/proc/self/statm"));
    return Long.parseLong(statm.get(0).split(" ")[1]) * 4096;
  }

  /**
   * Each RGBA enhancer that has run a 640 x 480 frame holds its engine and two NV21 planes of
   * 460800 bytes; 150 of them not released would add more than 100 MB.
   */
  @Test
  void manyObjectsCreatedAndClosedLeaveMemoryFlat() throws IOException {
    Assumptions.assumeTrue(Files.exists(Paths.get("/proc/self/statm")), "no /proc here");
    // Freed memory waits in AddressSanitizer's quarantine (256 MB) before it is reused, so
    // there resident size grows until the quarantine is full, whatever the library does.
    Assumptions.assumeTrue(
        System.getenv("ASAN_OPTIONS") == null,
        "AddressSanitizer's quarantine makes resident size meaningless");
    int w = 640;
    int h = 480;
    ByteBuffer in = TestFrames.filled(4 * w * h, (byte) 100);
    ByteBuffer out = ByteBuffer.allocateDirect(4 * w * h);
    for (int i = 0; i < 20; ++i) {
      try (RgbaEnhancer e = new RgbaEnhancer(w, h)) {
        e.process(in, 0, out, 0);
      }
    }
    long before = residentBytes();
    for (int i = 0; i < 150; ++i) {
      try (RgbaEnhancer e = new RgbaEnhancer(w, h);
          Nv21Enhancer n = new Nv21Enhancer(w, h)) {
        assertEquals(e.process(in, 0, out, 0), n.getRegion());
      }
    }
    long grown = residentBytes() - before;
    assertTrue(grown < 16L << 20, "resident size grew by " + grown + " bytes");
  }

  /**
   * Two threads call one object at once: the calls that find it busy get
   * IllegalStateException, never a crash, and the object's state is that of the calls that ran,
   * one after another: its next frame equals a sequential object's after as many frames.
   */
  @Test
  void twoThreadsOnOneObjectGetIllegalStateException() throws Exception {
    int w = 320;
    int h = 240;
    ByteBuffer y = TestFrames.filled(w * h, (byte) 60);
    ByteBuffer vu = TestFrames.filled(w * h / 2, (byte) 140);
    AtomicInteger ran = new AtomicInteger();
    AtomicInteger refused = new AtomicInteger();
    try (Nv21Enhancer shared = new Nv21Enhancer(w, h)) {
      AtomicBoolean stop = new AtomicBoolean();
      ExecutorService pool = Executors.newFixedThreadPool(2);
      try {
        Future<?>[] workers = new Future<?>[2];
        for (int t = 0; t < 2; ++t) {
          workers[t] =
              pool.submit(
                  () -> {
                    ByteBuffer outY = ByteBuffer.allocateDirect(w * h);
                    ByteBuffer outVu = ByteBuffer.allocateDirect(w * h / 2);
                    while (!stop.get()) {
                      try {
                        shared.process(y, 0, vu, 0, outY, 0, outVu, 0);
                        ran.incrementAndGet();
                      } catch (IllegalStateException busy) {
                        if (refused.incrementAndGet() >= 20) {
                          stop.set(true);
                        }
                      }
                    }
                    return null;
                  });
        }
        assertTimeoutPreemptively(
            Duration.ofSeconds(60),
            () -> {
              for (Future<?> worker : workers) {
                worker.get();
              }
            });
      } finally {
        stop.set(true);
        pool.shutdown();
      }
      assertTrue(refused.get() >= 20);
      ByteBuffer nextY = ByteBuffer.allocateDirect(w * h);
      ByteBuffer nextVu = ByteBuffer.allocateDirect(w * h / 2);
      shared.process(y, 0, vu, 0, nextY, 0, nextVu, 0);
      ByteBuffer expectedY = ByteBuffer.allocateDirect(w * h);
      ByteBuffer expectedVu = ByteBuffer.allocateDirect(w * h / 2);
      try (Nv21Enhancer sequential = new Nv21Enhancer(w, h)) {
        for (int i = 0; i <= ran.get(); ++i) {
          sequential.process(y, 0, vu, 0, expectedY, 0, expectedVu, 0);
        }
      }
      assertEquals(expectedY, nextY, "luma after " + ran.get() + " frames");
      assertEquals(expectedVu, nextVu, "chroma after " + ran.get() + " frames");
    }
  }

  /** close() while another thread is inside a call is refused; the object stays usable. */
  @Test
  void closeWhileAnotherThreadProcessesIsRefused() throws Exception {
    int w = 640;
    int h = 480;
    ByteBuffer frame = TestFrames.filled(4 * w * h, (byte) 100);
    boolean refusedOnce = false;
    for (int attempt = 0; attempt < 20 && !refusedOnce; ++attempt) {
      RgbaEnhancer shared = new RgbaEnhancer(w, h);
      AtomicBoolean stop = new AtomicBoolean();
      AtomicInteger calls = new AtomicInteger();
      Thread worker =
          new Thread(
              () -> {
                while (!stop.get()) {
                  try {
                    shared.process(frame, 0);
                  } catch (IllegalStateException closedBetweenCalls) {
                    return;
                  }
                  calls.incrementAndGet();
                }
              });
      worker.start();
      try {
        while (calls.get() == 0) {
          Thread.yield();
        }
        try {
          shared.close();
        } catch (IllegalStateException busy) {
          assertTrue(
              busy.getMessage().startsWith("RgbaEnhancer: close() while another call"),
              busy.getMessage());
          refusedOnce = true;
        }
      } finally {
        stop.set(true);
        worker.join();
      }
      shared.close();
      assertThrows(IllegalStateException.class, () -> shared.process(frame, 0));
    }
    assertTrue(refusedOnce, "close() never met a running call");
  }

  /** Enhancers of each kind, the RGBA ones after a frame, left without close(). */
  static void abandonEnhancers(int each) {
    int w = 640;
    int h = 480;
    ByteBuffer frame = TestFrames.filled(4 * w * h, (byte) 100);
    for (int i = 0; i < each; ++i) {
      new Nv21Enhancer(w, h);
      new Yuv420Enhancer(w, h);
      new RgbaEnhancer(w, h).process(frame, 0);
    }
  }

  /**
   * Enhancers that become unreachable without close() have their engines released once the
   * collector finds them. The wait polls the count of native engines with a deadline: when
   * the collector runs is its own choice.
   */
  @Test
  void unreachableEnhancersReleaseTheirEngines() throws Exception {
    int before = EngineHandle.liveEngines();
    abandonEnhancers(40);
    long deadline = System.nanoTime() + 20_000_000_000L;
    while (EngineHandle.liveEngines() > before && System.nanoTime() < deadline) {
      System.gc();
      Thread.sleep(10);
    }
    assertEquals(before, EngineHandle.liveEngines(), "engines still held after 20 s of collections");
  }

  /**
   * The owner found unreachable while a call is inside (its last call may still run): the
   * engine stays until the call exits, which releases it; close() or a second notice after
   * that release nothing twice (the count would go below where it started).
   */
  @Test
  void aCallInsideKeepsTheEngineUntilItExits() {
    int before = EngineHandle.liveEngines();
    Object owner = new Object();
    EngineHandle busy = new EngineHandle(owner, "Test", false, 640, 480);
    EngineHandle idle = new EngineHandle(owner, "Test", true, 640, 480);
    assertEquals(before + 2, EngineHandle.liveEngines());
    busy.enter();
    busy.ownerCollected();
    idle.ownerCollected();
    assertEquals(before + 1, EngineHandle.liveEngines(), "the idle engine is released at once");
    busy.ownerCollected();
    assertEquals(before + 1, EngineHandle.liveEngines(), "the busy engine waits for its call");
    busy.exit();
    assertEquals(before, EngineHandle.liveEngines());
    busy.close();
    idle.close();
    idle.ownerCollected();
    assertEquals(before, EngineHandle.liveEngines());
    assertThrows(IllegalStateException.class, busy::enter);
  }
}
