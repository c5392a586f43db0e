"""Turning the surface by dragging it in the main menu and scaling it with the
wheel, in scripted runs: the matrix Save Matrix writes is byte for byte the
product of the rotations and scalings Transform Func's sliders build, one per
step of the drag; a click without movement and a drag without a surface
change nothing; a step that comes while the picture is drawn is not lost."""

import math
import unittest

from varilume_run import fresh_dir, read_ppm, run
from view_script import (DRAWN, MAGENTA, PLAIN_PATH, YELLOW, copy_example, default_view, load_keys, multiply,
                         quit_keys, rot_x, rot_y, scale, view_pixels)

PI = 3.141592653589793
SAVE = "point 1.6 -0.28"
QUIT = "point 1.6 -0.83"
# A pixel inside the view window.
START = (200, 240)


def mat_text(m):
    return "".join("".join("%12f " % e for e in row) + "\n" for row in m)


def turned(m, dx, dy):
    """A drag step as Transform Func's Y then X slider would apply it, a degree a pixel."""
    if dx:
        m = multiply(m, rot_y(dx * 1.0 * PI / 180))
    if dy:
        m = multiply(m, rot_x(dy * 1.0 * PI / 180))
    return m


def drag(points, between=()):
    """Left button down at the first point, held through the others, let go at the last."""
    lines = ["mouse %d %d left" % points[0]]
    for p in points[1:]:
        lines += list(between) + ["mouse %d %d left" % p]
    return lines + ["mouse %d %d" % points[-1], DRAWN]


def drawings(result):
    """How many times the surface's captions were drawn."""
    return sum(t.text.startswith("X(u, v) = ") and t.colour != 0 for t in result.texts())


def saved_matrix(gestures, fun="torus"):
    """Loads torus, runs the gestures in the main menu, saves the matrix in
    Transform Func; the text of generic.mat and the shot after the gestures."""
    directory = fresh_dir("varilume-drag-")
    copy_example(directory, "torus")
    script = (load_keys(fun) + ["key e"] + ["shot before.ppm"] + gestures + ["shot after.ppm", "key t", SAVE,
              DRAWN, QUIT] + quit_keys())
    result = run(script, directory=directory, mouse=True, env=PLAIN_PATH)
    with open(result.path("generic.mat"), "rb") as f:
        text = f.read().decode()
    return result, text


class Drag(unittest.TestCase):
    def test_a_drag_turns_the_view_as_the_rotation_sliders_would(self):
        steps = [START, (210, 240), (220, 240), (230, 245), (240, 235)]
        result, text = saved_matrix(drag(steps))
        self.assertEqual(result.status, 0, result.stderr)
        expected = default_view()
        for (x0, y0), (x1, y1) in zip(steps, steps[1:]):
            expected = turned(expected, x1 - x0, y1 - y0)
        self.assertEqual(text, mat_text(expected))
        self.assertGreater(drawings(result), 1)
        # Forty pixels to the right in all, turned about the screen's vertical axis.
        self.assertNotEqual(view_pixels(read_ppm(result.path("before.ppm")), MAGENTA),
                            view_pixels(read_ppm(result.path("after.ppm")), MAGENTA))

    def test_forty_pixels_to_the_right_is_forty_degrees_about_the_vertical_axis(self):
        result, text = saved_matrix(drag([START, (START[0] + 40, START[1])]))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(text, mat_text(multiply(default_view(), rot_y(40 * 1.0 * PI / 180))))

    def test_no_step_is_lost_while_the_picture_is_drawn(self):
        # The pauses let the next step come while the picture of the one
        # before is drawn; the stop check leaves it for the drag.
        steps = [START, (205, 240), (205, 250), (190, 250), (191, 251)]
        result, text = saved_matrix(drag(steps, between=["idle 10"]))
        self.assertEqual(result.status, 0, result.stderr)
        expected = default_view()
        for (x0, y0), (x1, y1) in zip(steps, steps[1:]):
            expected = turned(expected, x1 - x0, y1 - y0)
        self.assertEqual(text, mat_text(expected))

    def test_a_click_without_movement_changes_nothing(self):
        for gesture in (["click %d %d" % START, DRAWN], drag([START, START])):
            with self.subTest(gesture=gesture):
                result, text = saved_matrix(gesture)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(text, mat_text(default_view()))
                # Nothing was drawn again: the captions only once, when loaded.
                self.assertEqual(drawings(result), 1)

    def test_wheel_steps_scale_the_view(self):
        result, text = saved_matrix(["wheel 2", DRAWN, "wheel -1", DRAWN])
        self.assertEqual(result.status, 0, result.stderr)
        up, down = scale(1.1), scale(1 / 1.1)
        expected = multiply(multiply(multiply(default_view(), up), up), down)
        self.assertEqual(text, mat_text(expected))
        self.assertNotEqual(view_pixels(read_ppm(result.path("before.ppm")), MAGENTA),
                            view_pixels(read_ppm(result.path("after.ppm")), MAGENTA))

    def test_without_a_surface_a_drag_and_the_wheel_do_nothing(self):
        directory = fresh_dir("varilume-drag-")
        script = (["shot before.ppm"] + drag([START, (260, 260)]) + ["wheel 3", DRAWN, "shot after.ppm"]
                  + quit_keys())
        result = run(script, directory=directory, mouse=True, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        # Nothing is drawn: no surface, no axes.
        for colour in (MAGENTA, YELLOW):
            self.assertEqual(view_pixels(read_ppm(result.path("after.ppm")), colour), set())


if __name__ == "__main__":
    unittest.main()
