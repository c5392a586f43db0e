#!/usr/bin/python3
"""The time from a drag's pointer movement to its picture in the window, timed
from outside: the program in an X server without a screen (Xvfb) at 1280 x 960
(K = 2), a surface loaded, the left button held in the view window and the
pointer moved MOVES times by a few pixels, each move sent with xdotool and the
frame buffer read until the view window changes. Reported for the example
torus and the densest torus (100 iso-lines of 1000 samples): the median and
95th percentile of the latency, and the same for xdotool's own call, which
the latency includes. The machine's load is printed beside them.

    bench/window_drag.py BINARY [--moves MOVES] [--apart SECONDS]

Needs Xvfb and xdotool (scripts/test installs them).
"""

import argparse
import mmap
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DENSEST = ("(0.5+0.25*cos(v))*cos(u)\n(0.5+0.25*cos(v))*sin(u)\n0.25*sin(v)\n"
           "0\n6.283185\n0\n6.283185\n100\n1000\n")
# Inside the view window at K = 2, in a window at the screen's top-left corner.
VIEW = (60, 200, 860, 900)


class Server:
    def __init__(self, directory):
        self.frames = tempfile.mkdtemp(prefix="varilume-bench-fb-")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-fbdir", self.frames,
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()
        self.directory = directory

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=30).stdout

    def view_bytes(self):
        """The view window's rows of the frame buffer, as bytes."""
        with open(os.path.join(self.frames, "Xvfb_screen0"), "rb") as f:
            with mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
                fields = struct.unpack(">25I", data[:100])
                start = fields[0] + fields[19] * 12
                stride = fields[12]
                left, top, right, bottom = VIEW
                return b"".join(data[start + y * stride + 4 * left:start + y * stride + 4 * right]
                                for y in range(top, bottom))

    def close(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.frames, ignore_errors=True)


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def measure(binary, fun_text, moves, apart):
    directory = tempfile.mkdtemp(prefix="varilume-bench-")
    with open(os.path.join(directory, "surface.fun"), "w") as f:
        f.write(fun_text)
    trace = os.path.join(directory, "trace")
    server = Server(directory)
    environment = {k: v for k, v in os.environ.items() if not k.startswith("VARILUME_")}
    environment.update(DISPLAY=server.display, VARILUME_TRACE=trace, SDL_AUDIODRIVER="dummy")
    program = subprocess.Popen([binary], cwd=directory, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def traced_count(text):
        if not os.path.exists(trace):
            return 0
        with open(trace, encoding="latin-1") as f:
            return sum(line.startswith("text ") and line.rstrip("\n").endswith(text) for line in f)
    try:
        if not wait_until(lambda: server.xdotool("search", "--name", "^Varilume").split(), 30):
            raise RuntimeError("no window")
        window = server.xdotool("search", "--name", "^Varilume").split()[0]
        server.xdotool("windowmove", window, "0", "0")
        server.xdotool("windowsize", window, "1280", "960")
        wait_until(lambda: traced_count(" Quit") > 0, 30)
        server.xdotool("windowfocus", "--sync", window)
        for key in ("g", "f"):
            server.xdotool("key", key)
            time.sleep(0.5)
        server.xdotool("type", "--delay", "20", "surface")
        server.xdotool("key", "Return")
        if not wait_until(lambda: traced_count(" Z(u, v) = 0.25*sin(V)") > 0, 120):
            with open(trace, encoding="latin-1") as f:
                raise RuntimeError("surface not drawn: " + " | ".join(f.read().splitlines()[-8:]))
        server.xdotool("key", "e")
        time.sleep(1.0)
        x, y = 400, 560
        server.xdotool("mousemove", "--window", window, str(x), str(y))
        server.xdotool("mousedown", "1")
        time.sleep(0.3)
        latencies, calls = [], []
        for i in range(moves):
            before = server.view_bytes()
            x += 4 if i % 20 < 10 else -4
            start = time.monotonic()
            server.xdotool("mousemove", "--window", window, str(x), str(y))
            calls.append(time.monotonic() - start)
            while server.view_bytes() == before:
                if time.monotonic() - start > 10:
                    raise RuntimeError("no picture for a move")
            latencies.append(time.monotonic() - start)
            time.sleep(apart)
        server.xdotool("mouseup", "1")
        return latencies, calls
    finally:
        program.kill()
        program.wait()
        server.close()
        shutil.rmtree(directory, ignore_errors=True)


def p95(values):
    return sorted(values)[max(0, int(round(0.95 * len(values))) - 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("--moves", type=int, default=60)
    parser.add_argument("--apart", type=float, default=0.05)
    args = parser.parse_args()
    with open(os.path.join(SOURCE_DIR, "examples", "torus.fun")) as f:
        torus = f.read()
    print("load average %.1f %.1f %.1f, %d processors seen" % (*os.getloadavg(), os.cpu_count()))
    for name, text in (("torus", torus), ("densest torus", DENSEST)):
        latencies, calls = measure(args.binary, text, args.moves, args.apart)
        print("%-14s move to picture: median %6.1f ms, p95 %6.1f ms (xdotool's call: median %5.1f ms)"
              % (name, 1000 * statistics.median(latencies), 1000 * p95(latencies), 1000 * statistics.median(calls)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
