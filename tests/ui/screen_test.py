"""Graphics start-up of the real program: the framed screen on each adapter,
the refusals of adapters it cannot drive, the mouse message and the end of a
script that runs out."""

import os
import subprocess
import tempfile
import unittest

from varilume_run import pixel, read_ppm, run

HERE = os.path.dirname(os.path.abspath(__file__))
SHOTS = os.path.join(HERE, "shots")

# Set to 1 to write the stored shots afresh from this build (then look at them).
UPDATE = os.environ.get("VARILUME_UPDATE_SHOTS") == "1"

LIGHT_RED = (255, 85, 85)
LIGHT_GREEN = (85, 255, 85)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

# Per adapter: code, shot size, the MenuWindow and ViewWindow in pixels
# (left, right, top, bottom) worked out from the real-coordinate mapping, and
# the colours the two frames come out in.
ADAPTERS = {
    "vga": (9, (640, 480), (462, 630, 7, 470), (6, 441, 7, 470), LIGHT_RED, LIGHT_GREEN),
    "ega": (3, (640, 350), (459, 626, 5, 342), (6, 438, 5, 342), LIGHT_RED, LIGHT_GREEN),
    "cga": (1, (640, 200), (453, 618, 2, 193), (6, 433, 2, 193), WHITE, WHITE),
    "hercules": (7, (720, 348), (507, 692, 5, 340), (6, 484, 5, 340), WHITE, WHITE),
}


def masked(ppm, window):
    """The shot's bytes with the inside of window blacked out.

    The menus own the MenuWindow's contents; these tests are about the
    frames and the empty ViewWindow, so the menu text is not compared."""
    width, height, rgb = ppm
    left, right, top, bottom = window
    data = bytearray(rgb)
    for y in range(top + 1, bottom):
        start = (y * width + left + 1) * 3
        data[start:(y * width + right) * 3] = bytes((right - left - 1) * 3)
    return width, height, bytes(data)


def write_ppm(path, ppm):
    width, height, rgb = ppm
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


class FramedScreen(unittest.TestCase):
    def check_adapter(self, name):
        code, size, menu, view, menu_colour, view_colour = ADAPTERS[name]
        result = run(["shot screen.ppm", "key Alt-Q"], config="GraphDriver %d\n" % code)
        self.assertEqual(result.status, 0, result.stderr)
        shot = read_ppm(result.path("screen.ppm"))
        self.assertEqual(shot[:2], size)

        # The frames stand on the window edges; the ViewWindow is empty.
        for window, colour in ((menu, menu_colour), (view, view_colour)):
            left, right, top, bottom = window
            middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
            for x, y in ((left, middle_y), (right, middle_y), (middle_x, top), (middle_x, bottom),
                         (left, top), (right, bottom)):
                self.assertEqual(pixel(shot, x, y), colour, (name, x, y))
        left, right, top, bottom = view
        for y in range(top + 1, bottom, 7):
            for x in range(left + 1, right, 7):
                self.assertEqual(pixel(shot, x, y), BLACK, (name, x, y))

        stored = os.path.join(SHOTS, name + ".ppm")
        got = masked(shot, menu)
        if UPDATE:
            os.makedirs(SHOTS, exist_ok=True)
            write_ppm(stored, got)
        self.assertTrue(os.path.exists(stored), "no stored shot " + stored)
        want = read_ppm(stored)
        self.assertEqual(got[:2], want[:2])
        if got[2] != want[2]:
            width = got[0]
            differ = [(i // 3 % width, i // 3 // width) for i in range(0, len(got[2]), 3)
                      if got[2][i:i + 3] != want[2][i:i + 3]]
            self.fail("%s: %d pixels differ from the stored shot, first at %s"
                      % (name, len(differ), differ[0]))

    def test_vga(self):
        self.check_adapter("vga")

    def test_ega(self):
        self.check_adapter("ega")

    def test_cga(self):
        self.check_adapter("cga")

    def test_hercules(self):
        self.check_adapter("hercules")


class StartFailures(unittest.TestCase):
    def test_adapters_outside_the_table_are_refused_with_code_1(self):
        for code in (2, 6, 8, 10):
            result = run(["key Alt-Q"], config="GraphDriver %d\n" % code)
            self.assertEqual(result.status, 1, code)
            self.assertEqual(result.stderr,
                             "Requested graphic device (%d - see .CFG file) is not supported\n"
                             % code)
            self.assertEqual(result.texts(), [], "nothing may be drawn")

    def test_no_display_and_no_script_finds_no_device(self):
        directory = tempfile.mkdtemp(prefix="varilume-")
        with open(os.path.join(directory, "varilume.cfg"), "w") as f:
            f.write("Mouse false\n")
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VARILUME_SCRIPT",
                                    "VARILUME_MOUSE", "VARILUME_TRACE")}
        environment["SDL_VIDEODRIVER"] = "x11"   # no display there: nothing to fall back on
        completed = subprocess.run([os.environ["VARILUME_BINARY"]], cwd=directory,
                                   env=environment, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=60)
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(completed.stderr.decode("latin-1"),
                         "Auto detect: No graphics device detected\n")


class ScriptEnd(unittest.TestCase):
    def test_a_script_that_ends_early_ends_the_run_with_status_2(self):
        result = run(["shot screen.ppm"], config="GraphDriver 3\n")
        self.assertEqual(result.status, 2)
        self.assertEqual(result.stderr, "Input script ended\n")
        self.assertTrue(os.path.exists(result.path("screen.ppm")))


if __name__ == "__main__":
    unittest.main()
