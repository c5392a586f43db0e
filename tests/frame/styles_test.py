"""The picture styles of the main menu in a scripted run: V cycles wire,
hidden, shaded and shaded+wire, F fits the view. The picture shown (the
K-times picture with its true-colour layer) is `render`'s pixel for pixel in
every style, while the adapter's screen, which the program reads back, keeps
the wire frame; dragging turns the shaded picture too."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "view"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "cli"))

from cli_run import cli  # noqa: E402
from varilume_run import fresh_dir, read_ppm, run  # noqa: E402
from view_script import (DRAWN, VIEW_BOTTOM, VIEW_LEFT, VIEW_RIGHT, VIEW_TOP, copy_example,  # noqa: E402
                         load_keys, quit_keys)

K = 2
STYLES = ["wire", "hidden", "shaded", "shaded+wire"]


def crop(ppm, left, top, width, height):
    screen_width, _, rgb = ppm
    return b"".join(rgb[((top + y) * screen_width + left) * 3:((top + y) * screen_width + left + width) * 3]
                    for y in range(height))


def view_window_of_picture(ppm):
    """The view window of a K-times picture."""
    width = (VIEW_RIGHT - VIEW_LEFT + 1) * K
    height = (VIEW_BOTTOM - VIEW_TOP + 1) * K
    return width, height, crop(ppm, VIEW_LEFT * K, VIEW_TOP * K, width, height)


def scripted(directory, name, steps):
    """Loads the example, draws it, then the steps; quits."""
    copy_example(directory, name)
    script = ["scale %d" % K] + load_keys(name) + ["key e", "key r", DRAWN] + steps + quit_keys()
    result = run(script, directory=directory, mouse=True)
    assert result.status == 0, result.stderr
    return result


class Styles(unittest.TestCase):
    def test_each_style_shows_the_picture_render_writes_and_the_screen_keeps_the_wire(self):
        directory = fresh_dir()
        steps = ["picture wire.ppm", "shot wire-screen.ppm"]
        for style in STYLES[1:]:
            steps += ["key v", DRAWN, "picture %s.ppm" % style.replace("+", "-"),
                      "shot %s-screen.ppm" % style.replace("+", "-")]
        steps += ["key v", DRAWN, "picture back.ppm"]
        result = scripted(directory, "torus", steps)
        wire_screen = read_ppm(result.path("wire-screen.ppm"))
        for style in STYLES:
            with self.subTest(style=style):
                name = style.replace("+", "-")
                out = os.path.join(directory, "render-%s.ppm" % name)
                done = cli(["render", "torus.fun", "-o", out, "--style", style, "--scale", str(K)], directory)
                self.assertEqual(done.returncode, 0, done.stderr)
                want = read_ppm(out)
                width, height, shown = view_window_of_picture(read_ppm(result.path(name + ".ppm")))
                self.assertEqual((width, height), want[:2])
                if style == "wire":
                    # The pick cursor waits over the screen in the wire style.
                    differing = sum(1 for i in range(0, len(shown), 3) if shown[i:i + 3] != want[2][i:i + 3])
                    self.assertLess(differing, 25 * 25 * K * K)
                else:
                    self.assertEqual(shown, want[2])
                    self.assertEqual(read_ppm(result.path(name + "-screen.ppm")), wire_screen)
        # A fourth V is the wire frame again.
        self.assertEqual(read_ppm(result.path("back.ppm")), read_ppm(result.path("wire.ppm")))

    def test_f_fits_the_view_as_render_fit_does(self):
        directory = fresh_dir()
        result = scripted(directory, "helicoid", ["key v", "key v", "key f", DRAWN, "picture fit.ppm"])
        out = os.path.join(directory, "render-fit.ppm")
        done = cli(["render", "helicoid.fun", "-o", out, "--style", "shaded", "--fit", "--scale", str(K)], directory)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(view_window_of_picture(read_ppm(result.path("fit.ppm")))[2], read_ppm(out)[2])

    def test_a_drag_turns_the_shaded_picture(self):
        directory = fresh_dir()
        x, y = (VIEW_LEFT + VIEW_RIGHT) // 2, (VIEW_TOP + VIEW_BOTTOM) // 2
        drag = ["mouse %d %d left" % (x, y), "mouse %d %d left" % (x + 30, y + 10), "mouse %d %d" % (x + 30, y + 10),
                DRAWN]
        result = scripted(directory, "torus", ["key v", "key v", DRAWN, "picture before.ppm"] + drag +
                          ["picture after.ppm", "key v", "key v", DRAWN, "picture wire-after.ppm"])
        before = view_window_of_picture(read_ppm(result.path("before.ppm")))[2]
        after = view_window_of_picture(read_ppm(result.path("after.ppm")))[2]
        wire_after = view_window_of_picture(read_ppm(result.path("wire-after.ppm")))[2]
        self.assertNotEqual(before, after)
        # The lit surface is far more than the wire's few colours.
        colours = len(set(after[i:i + 3] for i in range(0, len(after), 3)))
        self.assertGreater(colours, 200)
        self.assertNotEqual(after, wire_after)


if __name__ == "__main__":
    unittest.main()
