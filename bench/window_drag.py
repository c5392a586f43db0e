#!/usr/bin/python3
"""The time from a drag's pointer movement to its picture in the window, timed
from outside: the program in an X server without a screen (Xvfb), its window
at 640 K x 480 K (K the factor it then shows the screen at), a surface loaded,
the picture style chosen with the style key (V) of the main menu, the left
button held in the view window and the pointer moved MOVES times by a few
pixels, each move sent with xdotool and the frame buffer read until the view
window changes. Reported for the example torus in the wire frame at K = 2 and
K = 3 and shaded (the lit surface, and with its visible iso-lines) at K = 3,
and for the densest torus (100 iso-lines of 1000 samples) in the wire frame
at K = 2: the median and 95th percentile of the latency, and the same for
xdotool's own call, which the latency includes. Then the pointer is moved 60
times a second for a few seconds, and the pictures the window shows a second
meanwhile are counted. The machine's load is printed beside them.

    bench/window_drag.py BINARY [--moves MOVES] [--apart SECONDS] [--only NAME]

Needs Xvfb and xdotool (scripts/test installs them).
"""

import argparse
import mmap
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DENSEST = ("(0.5+0.25*cos(v))*cos(u)\n(0.5+0.25*cos(v))*sin(u)\n0.25*sin(v)\n"
           "0\n6.283185\n0\n6.283185\n100\n1000\n")
# The styles in the order the style key cycles them.
STYLES = ("wire", "hidden", "shaded", "shaded+wire")
# Inside the view window, in adapter pixels of the window's top-left corner
# (the window put at the screen's top-left corner).
VIEW = (30, 100, 430, 450)
# Where the drag starts, in adapter pixels.
GRAB = (200, 280)
# Every this many rows of the view window are compared: a turn changes rows
# all over it, and a shorter read answers sooner.
ROW_STRIDE = 3
# The steady drag: pointer moves a second, for this many seconds.
STEADY_RATE = 60
STEADY_SECONDS = 3.0


class Server:
    def __init__(self):
        self.frames = tempfile.mkdtemp(prefix="varilume-bench-fb-")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1440x24", "-fbdir", self.frames,
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()
        self.file = None
        self.data = None

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=30).stdout

    def view_bytes(self, k):
        """Rows of the view window at K in the frame buffer, as bytes."""
        if self.data is None:
            self.file = open(os.path.join(self.frames, "Xvfb_screen0"), "rb")
            self.data = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        fields = struct.unpack(">25I", self.data[:100])
        start = fields[0] + fields[19] * 12
        stride = fields[12]
        left, top, right, bottom = (k * edge for edge in VIEW)
        return b"".join(self.data[start + y * stride + 4 * left:start + y * stride + 4 * right]
                        for y in range(top, bottom, ROW_STRIDE))

    def close(self):
        if self.data is not None:
            self.data.close()
            self.file.close()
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


def measure(binary, fun_text, style, k, moves, apart):
    directory = tempfile.mkdtemp(prefix="varilume-bench-")
    with open(os.path.join(directory, "surface.fun"), "w") as f:
        f.write(fun_text)
    trace = os.path.join(directory, "trace")
    server = Server()
    environment = {k: v for k, v in os.environ.items() if not k.startswith("VARILUME_")}
    environment.update(DISPLAY=server.display, VARILUME_TRACE=trace, SDL_AUDIODRIVER="dummy")
    try:
        program = subprocess.Popen([binary], cwd=directory, env=environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        server.close()
        shutil.rmtree(directory, ignore_errors=True)
        raise

    def trace_lines():
        if not os.path.exists(trace):
            return []
        with open(trace, encoding="latin-1") as f:
            return f.read().splitlines()

    def traced_count(text):
        return sum(line.startswith("text ") and line.endswith(text) for line in trace_lines())

    def menu_waiting():
        return wait_until(lambda: trace_lines()[-1:] == ["sleep"], 120)

    def titled(note):
        return server.xdotool("search", "--name", "^Varilume - surface.fun \\[%s\\]$" % re.escape(note)).split()
    try:
        found = []

        def find_window():
            found[:] = server.xdotool("search", "--name", "^Varilume").split()
            return found
        if not wait_until(find_window, 30):
            raise RuntimeError("no window")
        window = found[0]
        server.xdotool("windowmove", window, "0", "0")
        server.xdotool("windowsize", window, str(640 * k), str(480 * k))
        wait_until(lambda: traced_count(" Quit") > 0, 30)
        server.xdotool("windowfocus", "--sync", window)
        for key in ("g", "f"):
            server.xdotool("key", key)
            time.sleep(0.5)
        server.xdotool("type", "--delay", "20", "surface")
        server.xdotool("key", "Return")
        if not wait_until(lambda: traced_count(" Z(u, v) = 0.25*sin(V)") > 0, 120):
            raise RuntimeError("surface not drawn: " + " | ".join(trace_lines()[-8:]))
        if not menu_waiting():
            raise RuntimeError("no menu waiting after the surface")
        server.xdotool("key", "e")
        # Each press of the style key once the main menu waits for it.
        for note in STYLES[1:STYLES.index(style) + 1]:
            if not menu_waiting():
                raise RuntimeError("no main menu waiting for the style key")
            server.xdotool("key", "v")
            if not wait_until(lambda: titled(note), 30):
                raise RuntimeError("the style did not become " + note)
        if not menu_waiting():
            raise RuntimeError("no main menu waiting for the drag")
        x, y = GRAB[0] * k, GRAB[1] * k
        server.xdotool("mousemove", "--window", window, str(x), str(y))
        server.xdotool("mousedown", "1")
        time.sleep(0.3)
        latencies, calls = [], []
        for i in range(moves):
            before = server.view_bytes(k)
            x += 2 * k if i % 20 < 10 else -2 * k
            start = time.monotonic()
            server.xdotool("mousemove", "--window", window, str(x), str(y))
            calls.append(time.monotonic() - start)
            while server.view_bytes(k) == before:
                if time.monotonic() - start > 10:
                    raise RuntimeError("no picture for a move")
            latencies.append(time.monotonic() - start)
            time.sleep(apart)
        frames = steady_frames(server, window, k, x, y)
        server.xdotool("mouseup", "1")
        return latencies, calls, frames
    finally:
        program.kill()
        program.wait()
        server.close()
        shutil.rmtree(directory, ignore_errors=True)


def steady_frames(server, window, k, x, y):
    """Pictures shown a second while the pointer moves STEADY_RATE times a
    second, by 2 adapter pixels each time the same way (moves to and fro that
    the program takes together would turn the view by nothing)."""
    moving = threading.Event()
    moving.set()

    def move():
        step, n = 2 * k, 0
        next_move = time.monotonic()
        while moving.is_set():
            n += 1
            server.xdotool("mousemove", "--window", window, str(x + step * n), str(y))
            next_move += 1.0 / STEADY_RATE
            time.sleep(max(0.0, next_move - time.monotonic()))
    mover = threading.Thread(target=move)
    mover.start()
    try:
        # A picture counts once two reads in a row agree on it, so that one
        # read while the server was still writing the frame does not count.
        shown, count = server.view_bytes(k), 0
        start = time.monotonic()
        previous = shown
        while time.monotonic() - start < STEADY_SECONDS:
            now = server.view_bytes(k)
            if now == previous and now != shown:
                shown, count = now, count + 1
            previous = now
            # The moving thread's turn.
            time.sleep(0.001)
        return count / (time.monotonic() - start)
    finally:
        moving.clear()
        mover.join()


def p95(values):
    return sorted(values)[max(0, int(round(0.95 * len(values))) - 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("--moves", type=int, default=60)
    parser.add_argument("--apart", type=float, default=0.05)
    parser.add_argument("--only", help="run only the cases whose name contains this")
    args = parser.parse_args()
    with open(os.path.join(SOURCE_DIR, "examples", "torus.fun")) as f:
        torus = f.read()
    cases = (("torus", torus, "wire", 2), ("densest torus", DENSEST, "wire", 2), ("torus", torus, "wire", 3),
             ("torus", torus, "shaded", 3), ("torus", torus, "shaded+wire", 3))
    print("load average %.1f %.1f %.1f, %d processors seen" % (*os.getloadavg(), os.cpu_count()))
    for surface, text, style, k in cases:
        name = "%s, %s, K = %d" % (surface, style, k)
        if args.only and args.only not in name:
            continue
        latencies, calls, frames = measure(os.path.abspath(args.binary), text, style, k, args.moves, args.apart)
        print("%-30s move to picture: median %6.1f ms, p95 %6.1f ms (xdotool's call: median %5.1f ms); "
              "%4.1f pictures a second at %d moves a second"
              % (name, 1000 * statistics.median(latencies), 1000 * p95(latencies), 1000 * statistics.median(calls),
                 frames, STEADY_RATE))
    return 0


if __name__ == "__main__":
    sys.exit(main())
