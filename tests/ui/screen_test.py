"""Graphics start-up of the real program: the framed screen on each adapter,
the refusals of adapters it cannot drive, the mouse message and the end of a
script that runs out."""

import gzip
import os
import subprocess
import unittest

from varilume_run import fresh_dir, pixel, read_ppm, run

HERE = os.path.dirname(os.path.abspath(__file__))
SHOTS = os.path.join(HERE, "shots")

# Set to 1 to write the stored shots afresh from this build (then look at them).
UPDATE = os.environ.get("VARILUME_UPDATE_SHOTS") == "1"

LIGHT_RED = (255, 85, 85)
LIGHT_GREEN = (85, 255, 85)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

# Per adapter: code, shot size, the MenuWindow and ViewWindow in pixels
# (left, right, top, bottom) worked out from the real-coordinate mapping, the
# colours the two frames come out in, and where the pick cursor waits.
ADAPTERS = {
    "vga": (9, (640, 480), (462, 630, 7, 470), (6, 441, 7, 470), LIGHT_RED, LIGHT_GREEN, (319, 239)),
    "ega": (3, (640, 350), (459, 626, 5, 342), (6, 438, 5, 342), LIGHT_RED, LIGHT_GREEN, (319, 174)),
    "cga": (1, (640, 200), (453, 618, 2, 193), (6, 433, 2, 193), WHITE, WHITE, (319, 99)),
    "hercules": (7, (720, 348), (507, 692, 5, 340), (6, 484, 5, 340), WHITE, WHITE, (359, 173)),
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


# The stored shots are binary PPMs, gzipped: mostly black, they shrink to a
# few kilobytes.
def write_stored(path, ppm):
    width, height, rgb = ppm
    with gzip.open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


def read_stored(path):
    with gzip.open(path, "rb") as f:
        data = f.read()
    header, rgb = data.split(b"\n255\n", 1)
    magic, width, height = header.split()
    assert magic == b"P6"
    return int(width), int(height), rgb


class FramedScreen(unittest.TestCase):
    def check_adapter(self, name, config=None):
        code, size, menu, view, menu_colour, view_colour, cursor = ADAPTERS[name]
        if config is None:
            config = "GraphDriver %d\n" % code
        result = run(["shot screen.ppm", "key Alt-Q"], config=config)
        self.assertEqual(result.status, 0, result.stderr)
        shot = read_ppm(result.path("screen.ppm"))
        self.assertEqual(shot[:2], size)

        # The frames' rims stand just outside the window edges (clearing a
        # window clears its edge row and column too, the innermost ring).
        for window, colour in ((menu, menu_colour), (view, view_colour)):
            left, right, top, bottom = window
            middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
            for x, y in ((left - 1, middle_y), (right + 1, middle_y), (middle_x, top - 1),
                         (middle_x, bottom + 1), (left - 1, top - 1), (right + 1, bottom + 1)):
                self.assertEqual(pixel(shot, x, y), colour, (name, x, y))
            self.assertEqual(pixel(shot, left, middle_y), BLACK, (name, left, middle_y))
        # The ViewWindow is empty but for the pick cursor, whose tip is white.
        left, right, top, bottom = view
        cursor_x, cursor_y = cursor
        self.assertEqual(pixel(shot, cursor_x, cursor_y), WHITE)
        for y in range(top, bottom + 1, 3):
            for x in range(left, right + 1, 3):
                if not (cursor_x <= x < cursor_x + 25 and cursor_y <= y < cursor_y + 25):
                    self.assertEqual(pixel(shot, x, y), BLACK, (name, x, y))

        stored = os.path.join(SHOTS, name + ".ppm.gz")
        got = masked(shot, menu)
        if UPDATE:
            os.makedirs(SHOTS, exist_ok=True)
            write_stored(stored, got)
        self.assertTrue(os.path.exists(stored), "no stored shot " + stored)
        want = read_stored(stored)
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

    def test_detection_in_a_scripted_run_finds_vga(self):
        self.check_adapter("vga", config="GraphDriver 0\n")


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
        directory = fresh_dir("varilume-")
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


class MouseMessage(unittest.TestCase):
    def test_with_every_user_interrupt_taken_the_run_goes_on_without_the_mouse(self):
        # A click on "Get Function" would open its prompt if the mouse were
        # still on; without it, the click is lost and Alt-Q at the menu quits.
        result = run(["key Space", "shot screen.ppm", "click 542 56", "key Alt-Q"],
                     config="GraphDriver 3\nMouse TRUE\n", mouse=True,
                     env={"VARILUME_VECTORS_TAKEN": "1"})
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.stderr, "\nMouse Install: All interrupts in use (0x60..0x66)\n"
                                        "\n\n\tPress any key to continue:")
        self.assertFalse(result.shown("Stdin -> F(u, v)"), "the click must not open a menu")
        shot = read_ppm(result.path("screen.ppm"))
        self.assertEqual(pixel(shot, 458, 174), LIGHT_RED)   # the frames are up
        self.assertEqual(pixel(shot, 5, 174), LIGHT_GREEN)

    def test_with_a_free_user_interrupt_a_click_reaches_the_menu(self):
        result = run(["click 542 56", "key Alt-Q"],
                     config="GraphDriver 3\nMouse TRUE\n", mouse=True)
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stderr, "")
        self.assertTrue(result.shown("Stdin -> F(u, v)"), "the Get Function menu opens")


class ScriptEnd(unittest.TestCase):
    def test_a_script_that_ends_early_ends_the_run_with_status_2(self):
        result = run(["shot screen.ppm"], config="GraphDriver 3\n")
        self.assertEqual(result.status, 2)
        self.assertEqual(result.stderr, "Input script ended\n")
        self.assertTrue(os.path.exists(result.path("screen.ppm")))


if __name__ == "__main__":
    unittest.main()
