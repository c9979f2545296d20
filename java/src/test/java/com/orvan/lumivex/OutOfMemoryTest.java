package com.orvan.lumivex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;

/**
 * An engine that does not fit throws OutOfMemoryError and the JVM goes on. A child JVM (the
 * interpreter alone and the serial collector, so that nothing of its own needs new address
 * space meanwhile, and the C library mapping each large block afresh) limits its address space
 * with prlimit to what it uses plus LIMIT_ROOM: a
 * 16384 x 16384 NV21 engine needs more than that (its images of the 1/8 and 1/16 scales alone
 * are 5 MB), the RGBA one with its first frame's planes far more, and a 640 x 480 one fits.
 */
class OutOfMemoryTest {
  static final long LIMIT_ROOM = 4L << 20;

  /** The child: prints one line per step; any other outcome ends it otherwise. */
  public static void main(String[] args) throws Exception {
    // Everything the steps use is loaded and made before the limit (and they print only
    // constant lines: a first string concatenation would make classes).
    ByteBuffer y = ByteBuffer.allocateDirect(640 * 480);
    ByteBuffer vu = ByteBuffer.allocateDirect(640 * 240);
    new Nv21Enhancer(640, 480).close();
    new RgbaEnhancer(640, 480).close();
    String pid = ManagementFactory.getRuntimeMXBean().getName().split("@")[0];
    // A first child starts the JVM's process reaper thread, whose stack counts too.
    new ProcessBuilder("prlimit", "--pid", pid, "--as")
        .redirectOutput(ProcessBuilder.Redirect.DISCARD)
        .redirectError(ProcessBuilder.Redirect.DISCARD)
        .start()
        .waitFor();
    long used = 0;
    for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
      if (line.startsWith("VmSize:")) {
        used = Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
      }
    }
    String limit = Long.toString(used + LIMIT_ROOM);
    Process prlimit = new ProcessBuilder("prlimit", "--pid", pid, "--as=" + limit).inheritIO()
        .start();
    if (prlimit.waitFor() != 0) {
      System.out.println("prlimit failed");
      System.exit(2);
    }
    System.out.println("limited");
    try {
      new Nv21Enhancer(16384, 16384);
      System.out.println("16384 x 16384 NV21 built");
    } catch (OutOfMemoryError expected) {
      System.out.println("16384 x 16384 NV21: OutOfMemoryError");
    }
    try {
      new RgbaEnhancer(16384, 16384);
      System.out.println("16384 x 16384 RGBA built");
    } catch (OutOfMemoryError expected) {
      System.out.println("16384 x 16384 RGBA: OutOfMemoryError");
    }
    try (Nv21Enhancer small = new Nv21Enhancer(640, 480)) {
      small.process(y, 0, vu, 0);
      System.out.println("640 x 480 NV21 enhanced");
    }
  }

  static String jarOf(Class<?> c) throws Exception {
    return new File(c.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath();
  }

  @Test
  void anEngineThatDoesNotFitThrowsOutOfMemoryError() throws Exception {
    String preload = System.getenv("LD_PRELOAD");
    Assumptions.assumeTrue(
        preload == null || !preload.contains("asan"),
        "AddressSanitizer's shadow memory needs the address space a limit would take away");
    Assumptions.assumeTrue(Files.exists(Paths.get("/proc/self/status")), "no /proc here");
    List<String> command = new ArrayList<>();
    command.add(System.getProperty("java.home") + File.separator + "bin" + File.separator + "java");
    command.add("-Xint");
    command.add("-XX:+UseSerialGC");
    command.add("-Xmx64m");
    command.add("-Djava.library.path=" + System.getProperty("java.library.path"));
    command.add("-cp");
    command.add(jarOf(Nv21Enhancer.class) + File.pathSeparator + jarOf(OutOfMemoryTest.class));
    command.add(OutOfMemoryTest.class.getName());
    Process child;
    try {
      ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
      // One heap for every thread and blocks of 128 KB and more mapped each on its own: the C
      // library then holds no address space in reserve that a block could come from unseen.
      builder.environment().put("MALLOC_ARENA_MAX", "1");
      builder.environment().put("MALLOC_MMAP_THRESHOLD_", "131072");
      child = builder.start();
    } catch (java.io.IOException e) {
      Assumptions.abort("cannot start a JVM: " + e.getMessage());
      return;
    }
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (InputStream in = child.getInputStream()) {
      byte[] chunk = new byte[4096];
      for (int n; (n = in.read(chunk)) > 0; ) {
        out.write(chunk, 0, n);
      }
    }
    assertTrue(child.waitFor(120, TimeUnit.SECONDS), "the child did not end");
    String report = new String(out.toByteArray(), StandardCharsets.UTF_8);
    Assumptions.assumeFalse(report.contains("prlimit failed"), "prlimit is not usable here");
    assertEquals(0, child.exitValue(), report);
    assertEquals(
        "limited\n16384 x 16384 NV21: OutOfMemoryError\n16384 x 16384 RGBA: OutOfMemoryError\n"
            + "640 x 480 NV21 enhanced\n",
        report);
  }
}
