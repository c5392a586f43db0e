"""The picture styles in the window under Xvfb: V names the style in the
title and the window shows the shaded torus at K = 2 pixel for pixel as
`render --style shaded --scale 2` writes it while the pointer is away from
the view window, the program's arrow over it where the pointer is over it,
and at once at K = 3 when the window grows; a drag turns it."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "platform"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "view"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "cli"))

import varilume_run  # noqa: E402
from cli_run import cli  # noqa: E402
from sdl_window_test import WindowTestCase  # noqa: E402
from view_script import VIEW_BOTTOM, VIEW_LEFT, VIEW_RIGHT, VIEW_TOP  # noqa: E402

K = 2
# Adapter pixels: a place for the pointer beside the view window, and one in it.
AWAY = (560, 100)
OVER = (200, 240)
# The program's arrow is an image this many adapter pixels square.
CURSOR_SIZE = 25


class StyledWindow(WindowTestCase):
    SCREEN = "1920x1440x24"

    def view_window(self, k=K):
        """The view window of the window at k, as RGB bytes."""
        _, _, rgb = self.screen()
        return b"".join(bytes(rgb(x, y)) for y in range(VIEW_TOP * k, (VIEW_BOTTOM + 1) * k)
                        for x in range(VIEW_LEFT * k, (VIEW_RIGHT + 1) * k))

    def rendered(self, k):
        """The shaded torus as `render --scale k` writes it."""
        out = os.path.join(self.directory, "render-%d.ppm" % k)
        done = cli(["render", "torus.fun", "-o", out, "--style", "shaded", "--scale", str(k)], self.directory)
        self.assertEqual(done.returncode, 0, done.stderr)
        return varilume_run.read_ppm(out)[2]

    def press(self, key):
        self.xdotool("windowfocus", "--sync", self.window())
        self.xdotool("key", key)

    def test_the_window_shows_the_shaded_picture_render_writes(self):
        shutil.copy(os.path.join(varilume_run.SOURCE_DIR, "examples", "torus.fun"), self.directory)
        want = self.rendered(K)
        wantLarger = self.rendered(K + 1)

        self.start()
        window = self.window()
        self.xdotool("windowmove", window, "0", "0")
        self.xdotool("windowsize", window, str(640 * K), str(480 * K))
        self.wait_for(lambda: self.geometry(self.window())[2:] == (640 * K, 480 * K), "window size", seconds=30)
        # The program's arrow starts in the middle of the screen, over the
        # view window; away from it the view window is the picture alone.
        self.xdotool("mousemove", "--window", window, str(AWAY[0] * K), str(AWAY[1] * K))
        self.load("torus.fun")
        self.wait_for(lambda: self.window("Varilume - torus.fun"), "title naming torus.fun", seconds=60)
        self.press_once_waiting("e")
        self.wait_for(lambda: sum(line.endswith(" Function Drawing") for line in self.trace_lines()) >= 2,
                      "main menu again", seconds=30)
        self.wait_for(lambda: self.trace_lines()[-1:] == ["sleep"], "a menu waiting", seconds=60)
        self.press("v")
        self.wait_for(lambda: self.window("Varilume - torus.fun [hidden]"), "title naming hidden", seconds=30)
        self.wait_for(lambda: self.trace_lines()[-1:] == ["sleep"], "a menu waiting", seconds=60)
        self.press("v")
        self.wait_for(lambda: self.window("Varilume - torus.fun [shaded]"), "title naming shaded", seconds=30)
        # The window shows the layer at its next refresh.
        self.wait_for(lambda: self.view_window() == want, "the shaded picture shown", seconds=30)

        # Over the view window the arrow shows on the layer: the window
        # differs from the picture there and nowhere else.
        self.xdotool("mousemove", "--window", window, str(OVER[0] * K), str(OVER[1] * K))
        self.wait_for(lambda: self.view_window() != want, "the arrow over the picture", seconds=30)
        shown = self.view_window()
        width = (VIEW_RIGHT - VIEW_LEFT + 1) * K
        changed = [((i // 3) % width + VIEW_LEFT * K, (i // 3) // width + VIEW_TOP * K)
                   for i in range(0, len(shown), 3) if shown[i:i + 3] != want[i:i + 3]]
        xs = [x for x, _ in changed]
        ys = [y for _, y in changed]
        self.assertGreaterEqual(min(xs), OVER[0] * K)
        self.assertLess(max(xs), (OVER[0] + CURSOR_SIZE) * K)
        self.assertGreaterEqual(min(ys), OVER[1] * K)
        self.assertLess(max(ys), (OVER[1] + CURSOR_SIZE) * K)
        # An arrow's outline, not a speck.
        self.assertGreater(max(xs) - min(xs), 4 * K)
        self.assertGreater(max(ys) - min(ys), 4 * K)
        self.xdotool("mousemove", "--window", window, str(AWAY[0] * K), str(AWAY[1] * K))
        self.wait_for(lambda: self.view_window() == want, "the picture whole again", seconds=30)

        # A larger window draws it again at its own K at once, with no input.
        self.xdotool("windowsize", window, str(640 * (K + 1)), str(480 * (K + 1)))
        self.wait_for(lambda: self.view_window(K + 1) == wantLarger, "the shaded picture at the new K", seconds=30)

        # A drag turns it; the picture stays shaded.
        drawn = self.view_window(K + 1)
        self.drag(window, (400, 480), (10, 2), 5)
        self.wait_for(lambda: self.view_window(K + 1) != drawn, "picture turned", seconds=60)
        shown = self.view_window(K + 1)
        colours = len(set(shown[i:i + 3] for i in range(0, len(shown), 3)))
        self.assertGreater(colours, 200)
        self.quit()


if __name__ == "__main__":
    unittest.main()
