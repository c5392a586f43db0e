#!/usr/bin/python3
"""The densest redraw of the example torus (100 iso-lines of 1000 samples) timed
from outside, as scripted runs of the real program: K redraws against none, and
K picks of Transform Func (each drawn from the stored samples) against none.
Each run is a whole process timed by this script (time.perf_counter around it);
a round runs every script once, and muparser's evaluation of the same grid
(redraw_bench's BM_MuparserDensestGrid, a process of its own) once beside them,
so that the peer meets the same load as we do; the order is reversed every
other round. A redraw's time is the difference over K; of RUNS rounds the
minimum and the median are given, each as a ratio to muparser's minimum and
median, and each round's redraw as a ratio to that round's muparser (the
runs of a round, next to each other, meet the same load), with the minimum
and median of those. With --busy every core is kept busy by a spinning process of this
script's own (one per core) while everything is measured; the output says
which, with the load average and the share of the machine's time left idle.

    bench/redraw_scripted.py BUILD [--busy] [--redraws K] [--runs RUNS]

BUILD is an optimised build with the benchmarks (build-bench after scripts/bench).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

LOAD = ["key g", "key f", "type torus", "key Return", "idle 1000", "key e"]
QUIT = ["key q", "key y"]
# A pick on the X rotation slider (t = 0.5), and the Quit box of Transform Func.
ROTATE = "point 1.75 0.67"
TRANSFORM_QUIT = "point 1.6 -0.83"
DRAWN = "idle 1000"

# The goals, as ratios to muparser's evaluation of the same grid.
GOALS = {"full": 0.28, "stored": 0.15}


def scripts(redraws):
    """The four scripts: K redraws and none, K picks and none."""
    return {
        "full": LOAD + ["key r", DRAWN] * redraws + QUIT,
        "none": LOAD + QUIT,
        "stored": LOAD + ["key t"] + [ROTATE, DRAWN] * redraws + [TRANSFORM_QUIT, DRAWN] + QUIT,
        "stored_none": LOAD + ["key t", TRANSFORM_QUIT, DRAWN] + QUIT,
    }


def program_seconds(program, directory, name):
    """The wall seconds of one scripted run of the program."""
    environment = dict(os.environ, VARILUME_MOUSE="1",
                       VARILUME_SCRIPT=os.path.join(directory, name + ".script"))
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    start = time.perf_counter()
    subprocess.run([program], cwd=directory, env=environment, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=600)
    return time.perf_counter() - start


def muparser_seconds(build):
    """muparser's seconds for one walk over the grid, the mean of a short run."""
    out = subprocess.run([os.path.join(build, "bench", "redraw_bench"),
                          "--benchmark_filter=^BM_MuparserDensestGrid$", "--benchmark_min_time=0.3",
                          "--benchmark_format=csv"],
                         capture_output=True, text=True, check=True, timeout=600).stdout
    for line in out.splitlines():
        if line.startswith('"BM_MuparserDensestGrid"'):
            return float(line.split(",")[2]) / 1000.0   # real_time, in ms
    sys.exit("redraw_bench gave no muparser figure (built without muparser?):\n" + out)


def cpu_times():
    """The machine's busy and idle time since boot, from /proc/stat."""
    with open("/proc/stat") as f:
        fields = [int(n) for n in f.readline().split()[1:]]
    idle = fields[3] + fields[4]   # idle and waiting for I/O
    return sum(fields) - idle, idle


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--redraws", type=int, default=50)
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    program = os.path.join(build, "varilume")
    cores = os.cpu_count() or 1
    spinners = []
    load_before = load_average()
    if options.busy:
        for _ in range(cores):
            spinners.append(subprocess.Popen(["sh", "-c", "while :; do :; done"]))
        time.sleep(0.2)
    try:
        with tempfile.TemporaryDirectory(prefix="varilume-redraw-") as directory:
            with open(os.path.join(SOURCE_DIR, "examples", "torus.fun")) as f:
                lines = [line for line in f.read().splitlines() if line and not line.startswith("#")]
            with open(os.path.join(directory, "torus.fun"), "w") as f:
                f.write("\n".join(lines[:7] + ["100", "1000"]) + "\n")
            for name, script in scripts(options.redraws).items():
                with open(os.path.join(directory, name + ".script"), "w") as f:
                    f.write("\n".join(script) + "\n")
            runs = ["full", "none", "stored", "stored_none", "muparser"]
            seconds = {name: [] for name in runs}
            busy_start, idle_start = cpu_times()
            for round_number in range(options.runs):
                for name in runs if round_number % 2 == 0 else reversed(runs):
                    seconds[name].append(muparser_seconds(build) if name == "muparser"
                                         else program_seconds(program, directory, name))
            busy_end, idle_end = cpu_times()
            load_after = load_average()
    finally:
        for spinner in spinners:
            spinner.kill()
            spinner.wait()

    idle_share = (idle_end - idle_start) / max((busy_end - busy_start) + (idle_end - idle_start), 1)
    if options.busy:
        state = "busy: every core kept busy by %d spinning processes of this script" % cores
    else:
        state = "as it is, no load of ours (%s)" % ("quiet" if load_before < 1.0 else "busy with other work")
    print("machine: %s; %d cores; load average %.2f before, %.2f at the end; "
          "%.0f %% of the machine's time idle while measuring" %
          (state, cores, load_before, load_after, 100 * idle_share))
    muparser = {"min": min(seconds["muparser"]), "median": statistics.median(seconds["muparser"])}
    print("muparser, densest grid, one walk (redraw_bench, one run a round): min %.2f ms, median %.2f ms"
          " (%s)" % (muparser["min"] * 1e3, muparser["median"] * 1e3,
                     " ".join("%.1f" % (s * 1e3) for s in seconds["muparser"])))
    for kind, label, a, b in (("full", "full redraw", "full", "none"),
                              ("stored", "stored redraw", "stored", "stored_none")):
        for statistic, pick in (("min", min), ("median", statistics.median)):
            each = (pick(seconds[a]) - pick(seconds[b])) / options.redraws
            ratio = each / muparser[statistic]
            print("%-14s %-6s of %d rounds: %.2f ms a redraw, %.3f x muparser's %s (goal %.2f: %s)" %
                  (label, statistic, options.runs, each * 1e3, ratio, statistic, GOALS[kind],
                   "met" if ratio <= GOALS[kind] else "NOT met"))
        # Each round's redraw against the same round's muparser, the runs of a
        # round being next to each other and so under the same load: the
        # fastest runs of different rounds are not paired by chance.
        paired = sorted((seconds[a][r] - seconds[b][r]) / options.redraws / seconds["muparser"][r]
                        for r in range(options.runs))
        print("%-14s each round beside its own muparser: min %.3f x, median %.3f x (goal %.2f: %s)" %
              (label, paired[0], statistics.median(paired), GOALS[kind],
               "met" if statistics.median(paired) <= GOALS[kind] else "NOT met"))


if __name__ == "__main__":
    main()
