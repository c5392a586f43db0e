#!/usr/bin/python3
"""Times Pillow's GIF encoder on the pixels of bench/gif_bench.cpp, beside ours.

Usage: gif_pillow.py PATH/TO/gif_bench [repetitions]

Runs the benchmark (which writes its pixels to a temporary directory), encodes
the same pixels with Pillow the same number of times, and prints milliseconds
per frame, megabytes of pixels per second, our time over Pillow's and the
goal for it, for each image (dump_*: the whole screen dump, reading included).
"""
import io
import json
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

WIDTH, HEIGHT = 640, 480
# Our time as a fraction of Pillow's that each measure should stay within.
GOALS = {"screen": 0.6, "noisy": 1.0, "dump_screen": 0.8, "dump_noisy": 0.8}
VGA_MAP = [0, 0, 0, 0, 0, 170, 0, 170, 0, 0, 170, 170, 170, 0, 0, 170, 0, 170, 170, 170, 0,
           170, 170, 170, 85, 85, 85, 85, 85, 255, 85, 255, 85, 85, 255, 255, 255, 85, 85,
           255, 85, 255, 255, 255, 85, 255, 255, 255]


def run_ours(binary, pixel_dir):
    # Both encoders write their files into pixel_dir.
    env = dict(os.environ, VARILUME_GIF_BENCH_PIXELS=pixel_dir, TMPDIR=pixel_dir)
    out = subprocess.run([binary, "--benchmark_format=json"], env=env, check=True,
                         capture_output=True, text=True).stdout
    results = {}
    for bench in json.loads(out)["benchmarks"]:
        name = bench["name"].split("/")[-1]
        ms = bench["real_time"] if bench["time_unit"] == "ms" else bench["real_time"] / 1e6
        results[name] = (ms, int(bench.get("gif_bytes", 0)))
    return results


def time_pillow(raw, repetitions, path):
    image = Image.frombytes("P", (WIDTH, HEIGHT), raw)
    image.putpalette(VGA_MAP)
    image.save(path, format="GIF", optimize=False)  # warm up
    start = time.perf_counter()
    for _ in range(repetitions):
        image.save(path, format="GIF", optimize=False)
    elapsed = (time.perf_counter() - start) / repetitions
    return elapsed * 1000.0, os.path.getsize(path)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        return 2
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    # In memory where the system has it: replacing a file on disk may wait
    # for the disk, which is no part of either encoder's time.
    memory = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=memory) as pixel_dir:
        ours = run_ours(sys.argv[1], pixel_dir)
        megabytes = WIDTH * HEIGHT / 1e6
        print("%-12s %9s %9s %9s   %9s %11s %11s   %8s %6s" % (
            "image", "ours ms", "ours MB/s", "ours size", "Pillow ms", "Pillow MB/s",
            "Pillow size", "ours/Pil", "goal"))
        for name, (ms, size) in ours.items():
            with open(os.path.join(pixel_dir, name + ".raw"), "rb") as f:
                raw = f.read()
            pillow_ms, pillow_size = time_pillow(raw, repetitions,
                                                 os.path.join(pixel_dir, name + ".gif"))
            print("%-12s %9.3f %9.1f %9d   %9.3f %11.1f %11d   %8.2f %6s" % (
                name, ms, megabytes / (ms / 1000.0), size, pillow_ms,
                megabytes / (pillow_ms / 1000.0), pillow_size, ms / pillow_ms,
                GOALS.get(name, "")))
        print("ours/Pil = our time / Pillow's time (below 1: ours is faster)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
