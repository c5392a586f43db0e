"""The window under the hand, in an X server without a screen (Xvfb) driven
with xdotool: thin lines one pixel wide at sizes that are no whole multiple
of the screen and right after a resize, every frame of a drag showing the
surface, the drawn arrow where the pointer is after any movement, and a
keyboard choice as quick with the mouse on as with it off."""

import os
import shutil
import statistics
import threading
import time
import unittest

from PIL import Image, ImageChops

import varilume_run
from sdl_window_test import WindowTestCase

MAGENTA = (170, 0, 170)
# The densest surface: 100 iso-lines of 1000 samples each way.
DENSE = ("(0.5+0.25*cos(v))*cos(u)\n(0.5+0.25*cos(v))*sin(u)\n0.25*sin(v)\n"
         "0\n6.283185\n0\n6.283185\n100\n1000\n")
WHITE = (255, 255, 255)


def frame_image(path):
    """The X screen's frame buffer as an RGB image."""
    with open(path, "rb") as f:
        data = f.read()
    fields = [int.from_bytes(data[i:i + 4], "big") for i in range(0, 100, 4)]
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise AssertionError("frame buffer of %d bits per pixel" % bits_per_pixel)
    start = header_size + colours * 12
    raw = "BGRX" if byte_order == 0 else "XRGB"
    return Image.frombuffer("RGBX", (width, height), data[start:start + bytes_per_line * height], "raw", raw,
                            bytes_per_line, 1).convert("RGB")


def colour_mask(image, colour):
    """A "1" image lit where image has exactly colour."""
    r, g, b = (band.point(lambda v, c=c: 255 if v == c else 0) for band, c in zip(image.split(), colour))
    return ImageChops.logical_and(ImageChops.logical_and(r.convert("1"), g.convert("1")), b.convert("1"))


def lit(mask):
    return mask.histogram()[-1]


def one_pixel_share(image):
    """The share of the wire frame's pixels on lines one pixel wide: those in
    no 2 x 2 square all lit. Thin lines make such a square only where two run
    side by side; a line drawn two pixels thick, or stretched by a factor
    that is not whole, is made of them."""
    m = colour_mask(image, MAGENTA)
    corners = m
    for dx, dy in ((-1, 0), (0, -1), (-1, -1)):
        corners = ImageChops.logical_and(corners, ImageChops.offset(m, dx, dy))
    squares = corners
    for dx, dy in ((1, 0), (0, 1), (1, 1)):
        squares = ImageChops.logical_or(squares, ImageChops.offset(corners, dx, dy))
    total = lit(m)
    return (total - lit(squares)) / total if total else 0.0, total


class WindowUnderTheHand(WindowTestCase):
    SCREEN = "1920x1440x24"

    def frame(self):
        return frame_image(os.path.join(self.frames, "Xvfb_screen0"))

    def captions_drawn(self):
        return sum(line.startswith("text ") and " X(u, v) = " in line and not line.split(" ")[3] == "0"
                   for line in self.trace_lines())

    def start_with(self, config="", fun="torus"):
        with open(os.path.join(self.directory, "varilume.cfg"), "w") as f:
            f.write(config)
        shutil.copy(os.path.join(varilume_run.SOURCE_DIR, "examples", fun + ".fun"), self.directory)
        with open(os.path.join(self.directory, "dense.fun"), "w") as f:
            f.write(DENSE)
        self.start()
        window = self.window()
        self.xdotool("windowmove", window, "0", "0")
        return window

    def load_surface(self, fun="torus"):
        drawn = self.captions_drawn()
        menus = sum(line.endswith(" Function Drawing") for line in self.trace_lines())
        self.load(fun + ".fun")
        self.wait_for(lambda: self.captions_drawn() > drawn, "surface drawn", seconds=120)
        self.press_once_waiting("e")   # back to the main menu
        self.wait_for(lambda: sum(line.endswith(" Function Drawing") for line in self.trace_lines()) > menus,
                      "main menu again", seconds=30)

    def resize(self, width, height):
        self.xdotool("windowsize", self.window(), str(width), str(height))
        self.wait_for(lambda: self.geometry(self.window())[2:] == (width, height), "window size", seconds=30)

    def settled_frame(self, width, height):
        """The window's area once two frames a moment apart agree."""
        previous = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            time.sleep(0.3)
            current = self.frame().crop((0, 0, width, height))
            if previous is not None and ImageChops.difference(previous, current).getbbox() is None:
                return current
            previous = current
        self.fail("the window's picture did not settle")

    def wire_area(self, width, height):
        """The part of the view window below the captions, where only the
        wire frame and the axes are, in a window of width x height showing
        the screen at the largest whole K, centred."""
        k = min(width // 640, height // 480)
        left, top = (width - 640 * k) // 2, (height - 480 * k) // 2
        area = (20, 90, 440, 450)
        return self.settled_frame(width, height).crop(tuple(
            (left if i % 2 == 0 else top) + k * v for i, v in enumerate(area)))

    def test_thin_lines_are_one_pixel_wide_at_any_size_and_right_after_a_resize(self):
        # Each size is held to the window of exactly 640 x 480 times the K
        # it shows: at K = 1 the torus's lines lie closer together, so more
        # of them touch than at K = 2, sharp as they are.
        self.start_with()
        self.resize(1280, 960)
        self.load_surface()
        drawn = self.captions_drawn()
        shares = {}
        for width, height in ((1280, 960), (640, 480), (960, 720), (1000, 750), (1280, 960)):
            with self.subTest(size=(width, height)):
                self.resize(width, height)
                k = min(width // 640, height // 480)
                share, pixels = one_pixel_share(self.wire_area(width, height))
                self.assertGreater(pixels, 1000 * k)
                exact = shares.setdefault(k, share)
                self.assertGreaterEqual(share, exact, "%.3f at %dx%d, %.3f at %dx%d"
                                        % (share, width, height, exact, 640 * k, 480 * k))
        # Without a Redraw: the window draws again at each new size by itself.
        self.assertEqual(self.captions_drawn(), drawn, "the program drew the surface again")
        self.quit()

    def test_every_frame_of_a_drag_shows_the_surface(self):
        window = self.start_with()
        self.resize(1280, 960)
        view = (60, 50, 860, 900)   # inside the view window at K = 2
        for fun, moves in (("torus", 60), ("dense", 30)):
            with self.subTest(surface=fun):
                self.load_surface(fun)
                shown = lit(colour_mask(self.settled_frame(1280, 960).crop(view), MAGENTA))
                self.assertGreater(shown, 1000)
                counts = []
                frames = set()
                done = threading.Event()

                def capture():
                    while not done.is_set():
                        picture = self.frame().crop(view)
                        frames.add(picture.tobytes())
                        counts.append(lit(colour_mask(picture, MAGENTA)))
                catcher = threading.Thread(target=capture)
                drawn = self.captions_drawn()
                self.xdotool("mousemove", "--window", window, "400", "480")
                self.xdotool("mousedown", "1")
                catcher.start()
                try:
                    for step in range(1, moves + 1):
                        self.xdotool("mousemove", "--window", window, str(400 + 4 * step), str(480 + (step % 7)))
                        time.sleep(0.02)
                    self.xdotool("mouseup", "1")
                    self.wait_for(lambda: self.captions_drawn() > drawn + 2, "the drag's pictures", seconds=60)
                    self.wait_for(lambda: self.trace_lines()[-1:] == ["sleep"], "the menu waiting", seconds=60)
                finally:
                    done.set()
                    catcher.join()
                self.assertGreater(len(frames), 2, "the drag changed too few frames to judge")
                # A torus turned stays about as large; an empty view window has none.
                self.assertGreater(min(counts), shown * 0.3, "fewest %d of %d magenta pixels" % (min(counts), shown))
        self.quit()

    def arrow_tip(self, near_x, near_y):
        """The arrow's tip, its top-left white pixel, within 40 pixels of a point."""
        picture = self.frame().crop((near_x - 40, near_y - 40, near_x + 40, near_y + 40))
        box = colour_mask(picture, WHITE).getbbox()
        return None if box is None else (near_x - 40 + box[0], near_y - 40 + box[1])

    def test_the_drawn_arrow_is_where_the_pointer_is_after_any_movement(self):
        window = self.start_with()
        self.resize(1280, 960)
        self.settled_frame(1280, 960)
        x, y = 300, 400
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        # Runs of small movements, some a pixel, in every direction, each
        # run ending where the arrow is looked for.
        for run, (dx, dy) in enumerate([(1, 0), (0, 1), (-1, -1), (3, 2), (-2, 3), (5, -1), (1, 1), (-4, 0)]):
            for _ in range(12):
                x, y = x + dx, y + dy
                self.xdotool("mousemove", "--window", window, str(x), str(y))
            deadline = time.monotonic() + 5
            tip = None
            while time.monotonic() < deadline:
                tip = self.arrow_tip(x, y)
                if tip is not None and abs(tip[0] - x) <= 2 and abs(tip[1] - y) <= 2:
                    break
                time.sleep(0.05)
            with self.subTest(run=run):
                self.assertIsNotNone(tip, "no arrow near %d, %d" % (x, y))
                self.assertLessEqual(abs(tip[0] - x), 2, "arrow at %r, pointer at %d, %d" % (tip, x, y))
                self.assertLessEqual(abs(tip[1] - y), 2, "arrow at %r, pointer at %d, %d" % (tip, x, y))
        self.quit()

    def redraw_seconds(self, repeats):
        """The times from a Redraw key to the surface's captions drawn again."""
        times = []
        for _ in range(repeats):
            self.wait_for(lambda: self.trace_lines()[-1:] == ["sleep"], "a menu waiting", seconds=60)
            before = self.captions_drawn()
            start = time.monotonic()
            self.xdotool("key", "r")
            while self.captions_drawn() == before:
                if time.monotonic() - start > 60:
                    self.fail("no picture after Redraw")
                time.sleep(0.002)
            times.append(time.monotonic() - start)
        return times

    def test_a_keyboard_choice_with_the_mouse_on_is_as_quick_as_with_it_off(self):
        medians = {}
        for mouse in ("FALSE", "TRUE"):
            self.start_with("Mouse %s\n" % mouse)
            self.load_surface()
            self.xdotool("windowfocus", "--sync", self.window())
            medians[mouse] = statistics.median(self.redraw_seconds(9))
            self.quit()
            os.remove(self.trace)
        # The pick's wait for a button's release took 250 ms after every
        # choice; from the keyboard no button is held.
        self.assertLess(medians["TRUE"], medians["FALSE"] * 1.5 + 0.01,
                        "%.3f s with the mouse, %.3f s without" % (medians["TRUE"], medians["FALSE"]))


if __name__ == "__main__":
    unittest.main()
