#!/usr/bin/python3
"""The densest redraw of the example torus (100 iso-lines of 1000 samples) timed
from outside, as scripted runs of the real program: K redraws against none, and
K picks of Transform Func (each drawn from the stored samples) against none,
the whole processes timed by farm-bench (pairs A B A B ..., min and median of
RUNS), a redraw's time taken as the difference over K. muparser's evaluation of
the same grid is measured by redraw_bench in the same run, and each figure is
given as a ratio to it. With --busy every core is kept busy by a spinning
process of this script's own while everything is measured.

    bench/redraw_scripted.py BUILD [--busy] [--redraws K] [--runs RUNS]

BUILD is an optimised build with the benchmarks (build-bench after scripts/bench).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

LOAD = ["key g", "key f", "type torus", "key Return", "idle 1000", "key e"]
QUIT = ["key q", "key y"]
# A pick on the X rotation slider (t = 0.5), and the Quit box of Transform Func.
ROTATE = "point 1.75 0.67"
TRANSFORM_QUIT = "point 1.6 -0.83"
DRAWN = "idle 1000"


def scripts(redraws):
    """The four scripts: K redraws and none, K picks and none."""
    return {
        "full": LOAD + ["key r", DRAWN] * redraws + QUIT,
        "none": LOAD + QUIT,
        "stored": LOAD + ["key t"] + [ROTATE, DRAWN] * redraws + [TRANSFORM_QUIT, DRAWN] + QUIT,
        "stored_none": LOAD + ["key t", TRANSFORM_QUIT, DRAWN] + QUIT,
    }


def farm_bench(program, directory, a, b, runs):
    """farm-bench's min and median wall seconds of scripts a and b."""
    def command(name):
        return "env VARILUME_SCRIPT=%s %s" % (os.path.join(directory, name + ".script"), program)
    environment = dict(os.environ, VARILUME_MOUSE="1")
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    out = subprocess.run(["farm-bench", "-n", str(runs), "--timeout", "600", "--vs", command(b), "--",
                          *command(a).split()],
                         cwd=directory, env=environment, capture_output=True, text=True, check=True).stdout
    walls = {}
    for side in ("A", "B"):
        match = re.search(r"^%s wall s\s+([\d.]+)\s+([\d.]+)" % side, out, re.M)
        if match is None:
            sys.exit("farm-bench printed no wall time:\n" + out)
        walls[side] = (float(match.group(1)), float(match.group(2)))
    return walls


def muparser_seconds(build):
    out = subprocess.run([os.path.join(build, "bench", "redraw_bench"),
                          "--benchmark_filter=^BM_MuparserDensestGrid$", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=csv"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith('"BM_MuparserDensestGrid_median"'):
            return float(line.split(",")[2]) / 1000.0   # real_time, in ms
    sys.exit("redraw_bench gave no muparser figure:\n" + out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--redraws", type=int, default=50)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    program = os.path.join(build, "varilume")
    spinners = []
    if options.busy:
        for _ in range(os.cpu_count() or 1):
            spinners.append(subprocess.Popen(["sh", "-c", "while :; do :; done"]))
    try:
        with tempfile.TemporaryDirectory(prefix="varilume-redraw-") as directory:
            with open(os.path.join(SOURCE_DIR, "examples", "torus.fun")) as f:
                lines = [line for line in f.read().splitlines() if line and not line.startswith("#")]
            with open(os.path.join(directory, "torus.fun"), "w") as f:
                f.write("\n".join(lines[:7] + ["100", "1000"]) + "\n")
            for name, script in scripts(options.redraws).items():
                with open(os.path.join(directory, name + ".script"), "w") as f:
                    f.write("\n".join(script) + "\n")
            muparser = muparser_seconds(build)
            print("machine: %s; load average at the start %s" %
                  ("every core busy with a spinning process" if options.busy else "as it is",
                   open("/proc/loadavg").read().split()[0]))
            print("muparser, densest grid (redraw_bench, median of 5): %.2f ms" % (muparser * 1e3))
            for kind, a, b in (("full redraw", "full", "none"), ("stored redraw", "stored", "stored_none")):
                walls = farm_bench(program, directory, a, b, options.runs)
                for index, label in ((0, "min"), (1, "median")):
                    each = (walls["A"][index] - walls["B"][index]) / options.redraws
                    print("%-14s %-6s of %d runs: %.2f ms a redraw, %.3f x muparser" %
                          (kind, label, options.runs, each * 1e3, each / muparser))
            muparser_after = muparser_seconds(build)
            print("muparser again after: %.2f ms" % (muparser_after * 1e3))
    finally:
        for spinner in spinners:
            spinner.kill()
            spinner.wait()


if __name__ == "__main__":
    main()
