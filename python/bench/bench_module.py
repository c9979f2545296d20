#!/usr/bin/env python3
"""What the Python module costs over the C++ it wraps, in one process, interleaved.

  bench_module.py BASELINE_LIBRARY SAMPLE_PNG [--quick]

1. lumivex.enhance on a 1920x1080 RGB array against the tool's path around the RGBA front end
   on the same frame as RGBA (edge extension to 1920x1088, a new front end, crop back: the
   baseline library, called through ctypes): fastest call of each side over interleaved
   batches, and their ratio.
2. 16 such photos by 1 and by 4 threads, for each side: each side's speed-up (fastest 1-thread
   time over fastest 4-thread time, batches interleaved), and the module's speed-up over the
   C++ one's.
The module must be importable (PYTHONPATH). Prints one line per figure.
"""
import ctypes
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from PIL import Image

import lumivex


def frames(sample, count):
    with Image.open(sample) as image:
        base = np.asarray(image.convert("RGB").resize((1920, 1080), Image.BILINEAR))
    return [np.ascontiguousarray(np.clip(base.astype(np.int16) + (i * 7) % 40 - 20, 0, 255)
                                 .astype(np.uint8)) for i in range(count)]


def main():
    baseline_path, sample = sys.argv[1], sys.argv[2]
    quick = "--quick" in sys.argv
    baseline = ctypes.CDLL(os.path.abspath(baseline_path)).toolPhotoBaseline
    baseline.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p]
    baseline.restype = None
    rgb = frames(sample, 16)
    rgba = [np.dstack([f, np.full(f.shape[:2], 255, np.uint8)]) for f in rgb]
    outs = [np.empty_like(f) for f in rgba]

    def module_call(i):
        lumivex.enhance(rgb[i])

    def cpp_call(i):
        baseline(rgba[i].ctypes.data, 1920, 1080, outs[i].ctypes.data)

    batches, calls = (3, 3) if quick else (15, 10)
    best = {"module": float("inf"), "cpp": float("inf")}
    for _ in range(batches):
        for name, call in (("module", module_call), ("cpp", cpp_call)):
            for i in range(calls):
                start = time.perf_counter()
                call(i % len(rgb))
                best[name] = min(best[name], time.perf_counter() - start)
    print(f"enhance 1920x1080 RGB:            {best['module'] * 1e3:8.3f} ms")
    print(f"C++ front end + tool extension:   {best['cpp'] * 1e3:8.3f} ms")
    print(f"ratio module / C++:               {best['module'] / best['cpp']:8.3f}  (target <= 1.1)")

    # Both counts run on pool threads, so the allocator treats them alike (the main thread's
    # heap returns large blocks to the system more eagerly than a thread's own arena does).
    best = {}
    with ThreadPoolExecutor(1) as one, ThreadPoolExecutor(4) as four:
        for _ in range(max(2, batches // 2)):
            for name, call in (("module", module_call), ("cpp", cpp_call)):
                for threads, pool in ((1, one), (4, four)):
                    start = time.perf_counter()
                    list(pool.map(call, range(len(rgb))))
                    key = (name, threads)
                    best[key] = min(best.get(key, float("inf")), time.perf_counter() - start)
    speedup = {name: best[(name, 1)] / best[(name, 4)] for name in ("module", "cpp")}
    for name in ("module", "cpp"):
        print(f"{name:6s} 16 photos: 1 thread {best[(name, 1)] * 1e3:8.2f} ms, "
              f"4 threads {best[(name, 4)] * 1e3:8.2f} ms, speed-up {speedup[name]:.2f}")
    print(f"speed-up module / C++:            {speedup['module'] / speedup['cpp']:8.3f}  "
          f"(target >= 0.85; {os.cpu_count()} CPUs)")


if __name__ == "__main__":
    main()
