"""Transform Func as a user meets it: the menu of sliders and buttons, what a
pick on each does to the viewing matrix (seen through generic.mat, byte for
byte), Reset Matrix, the coordinate mode kept between runs, misses and a
matrix file that cannot be written."""

import os
import unittest

from varilume_run import fresh_dir, read_ppm, run
from view_script import (DRAWN, MAGENTA, PLAIN_PATH, YELLOW, copy_example, default_view, identity,
                         load_keys, multiply, picked, px, py, quit_keys, rot_x, rot_y, rot_z, scale,
                         view_pixels)

PI = 3.141592653589793
SAVE = (1.6, -0.28)
RESET = (1.6, -0.43)
QUIT = (1.6, -0.83)
TOGGLE = (1.6, 0.87)


def mat_text(m):
    return "".join("".join("%12f " % e for e in row) + "\n" for row in m)


def slider_t(x, y, centre_x=1.6):
    return (picked(x, y)[0] - centre_x) / 0.3


def rotation_of(x, y):
    return rot_x(slider_t(x, y) * 45.0 * PI / 180)


def scale_of(x, y):
    t = slider_t(x, y)
    return scale(t * 2 + 1 if t > 0 else 1 / (-t * 2 + 1))


def point(p):
    return "point %r %r" % p


def picks(points):
    """Each pick, followed by the idle of the picture it may draw."""
    out = []
    for p in points:
        out += [point(p), DRAWN]
    return out


class Picks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = fresh_dir("varilume-transform-")
        copy_example(cls.directory, "torus")
        steps = [
            ("entry", [SAVE]),
            ("rotate", [(1.75, 0.67), SAVE]),        # t = 0.5 on the X rotation slider
            ("reset", [RESET, SAVE]),
            ("tick", [(1.6, -0.13), SAVE]),          # the pixel nearest the scale tick
            ("object", [RESET, TOGGLE, (1.45, 0.67), SAVE]),  # t = -0.5, object coordinates
            ("scaled", [(1.895, -0.13)] * 3 + [SAVE]),  # three times at the right end
        ]
        script = load_keys("torus") + ["key e", "key t"]
        for name, points in steps:
            script += picks(points) + ["shot %s.ppm" % name]
        script += picks([(1.6, 0.77)])               # the "Rotate" title: no box
        script += [point(QUIT), "shot quit.ppm", "key t", point(QUIT)] + quit_keys()
        cls.steps = steps
        cls.result = run(script, directory=cls.directory, mouse=True, env=PLAIN_PATH)

    def test_run_ends_normally(self):
        self.assertEqual(self.result.status, 0, self.result.stderr)

    def test_the_last_saved_matrix_is_byte_for_byte_the_product_of_the_picks(self):
        d = default_view()
        expected = multiply(rot_x(slider_t(1.45, 0.67) * 45.0 * PI / 180), d)
        for _ in range(3):
            expected = multiply(scale_of(1.895, -0.13), expected)
        with open(self.result.path("generic.mat"), "rb") as f:
            self.assertEqual(f.read().decode(), mat_text(expected))
        # Three picks near the right end: nearly 27 times larger.
        self.assertAlmostEqual(expected[0][0] / d[0][0], scale_of(1.895, -0.13)[0][0] ** 3)
        self.assertGreater(scale_of(1.895, -0.13)[0][0] ** 3, 25)

    def test_menu_shows_titles_boxes_and_slider_labels_centred(self):
        texts = [(t.x, t.y, t.colour, t.text) for t in self.result.texts()]
        for x, y, colour, label in [(1.6, 0.77, 4, "Rotate"), (1.6, 0.37, 2, "Translate"),
                                    (1.6, -0.03, 3, "Scale"), (1.6, 0.87, 14, "Screen Coords."),
                                    (1.6, -0.28, 14, "Save Matrix"), (1.6, -0.43, 14, "Reset Matrix"),
                                    (1.6, -0.83, 15, "Quit"), (1.275, 0.67, 4, "X"),
                                    (1.275, 0.07, 2, "Z")]:
            self.assertIn((px(x), py(y), colour, label), texts)

    def test_coordinate_mode_is_kept_for_the_next_transform_func(self):
        labels = [t.text for t in self.result.texts()
                  if t.text.endswith("Coords.") and t.colour == 14]
        # Entry, the toggle, and the second entry after Quit.
        self.assertEqual(labels, ["Screen Coords.", "Object Coords.", "Object Coords."])

    def test_a_pick_outside_every_box_sounds_three_tones(self):
        self.assertEqual(self.result.beeps(), [(1000, 100), (1500, 100), (1000, 100)])

    def test_pictures_are_drawn_from_the_stored_samples(self):
        # Reset draws the view of the entry again, the same picture as before.
        entry = view_pixels(read_ppm(self.result.path("entry.ppm")), MAGENTA)
        rotated = view_pixels(read_ppm(self.result.path("rotate.ppm")), MAGENTA)
        reset = view_pixels(read_ppm(self.result.path("reset.ppm")), MAGENTA)
        self.assertEqual(entry, reset)
        self.assertNotEqual(entry, rotated)
        # Quit leaves the picture and clears the menu window for the main menu.
        self.assertEqual(view_pixels(read_ppm(self.result.path("quit.ppm")), MAGENTA),
                         view_pixels(read_ppm(self.result.path("scaled.ppm")), MAGENTA))


class EachPick(unittest.TestCase):
    """One pick after entry, then Save Matrix: generic.mat byte for byte."""

    def saved(self, points):
        directory = fresh_dir("varilume-transform-")
        copy_example(directory, "torus")
        script = (load_keys("torus") + ["key e", "key t"] + picks(points)
                  + [point(SAVE), point(QUIT)] + quit_keys())
        result = run(script, directory=directory, mouse=True, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        with open(result.path("generic.mat"), "rb") as f:
            return f.read().decode()

    def test_each_slider_in_screen_coordinates(self):
        d = default_view()
        cases = [
            ((1.75, 0.67), lambda: multiply(d, rotation_of(1.75, 0.67))),
            ((1.45, 0.67), lambda: multiply(d, rotation_of(1.45, 0.67))),
            ((1.6, 0.67), lambda: multiply(d, rotation_of(1.6, 0.67))),  # nearest the tick
            ((1.7, 0.57), lambda: multiply(d, rot_y(slider_t(1.7, 0.57) * 45.0 * PI / 180))),
            ((1.75, 0.47), lambda: multiply(d, rot_z(slider_t(1.75, 0.47) * 45.0 * PI / 180))),
            ((1.8, 0.27), lambda: self.translated(d, 0, slider_t(1.8, 0.27) * 2.0)),
            ((1.5, 0.17), lambda: self.translated(d, 1, slider_t(1.5, 0.17) * 2.0)),
            ((1.4, 0.07), lambda: self.translated(d, 2, slider_t(1.4, 0.07) * 2.0)),
            ((1.32, -0.13), lambda: multiply(d, scale_of(1.32, -0.13))),  # towards 1/3
            (RESET, lambda: d),
        ]
        for pick, expected in cases:
            with self.subTest(pick=pick):
                self.assertEqual(self.saved([pick]), mat_text(expected()))
        # Near the tick the turn is a fraction of a degree, not the unit matrix:
        # a pixel cannot fall on the tick exactly.
        self.assertLess(abs(slider_t(1.6, 0.67)), 0.02)

    @staticmethod
    def translated(d, axis, amount):
        m = identity()
        m[3][axis] = amount
        return multiply(d, m)

    def test_a_pick_between_two_sliders_hits_neither(self):
        # Between the X and Y rotation sliders (no box), then just inside the X one.
        d = default_view()
        self.assertEqual(self.saved([(1.75, 0.62)]), mat_text(d))
        self.assertEqual(self.saved([(1.75, 0.635)]), mat_text(multiply(d, rotation_of(1.75, 0.635))))


class QuitAtOnce(unittest.TestCase):
    def test_quit_right_after_entry_changes_nothing_and_gives_the_menu_window_back(self):
        directory = fresh_dir("varilume-transform-")
        copy_example(directory, "torus")
        script = (load_keys("torus") + ["key e", "shot before.ppm", "key t", point(QUIT),
                                        "shot after.ppm", "key s", "key f", "type out",
                                        "key Return", "key e"] + quit_keys())
        result = run(script, directory=directory, mouse=True, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        with open(result.path("out.mat")) as f:
            self.assertEqual(f.read(), mat_text(default_view()))
        # The picture is as it was (the pick cursor has moved, so only the view
        # window is compared), and the main menu is drawn again after Quit.
        def uncovered(name, colour):
            # Not under the 25 x 25 cursor at the screen centre, where it stood before.
            return {(x, y) for x, y in view_pixels(read_ppm(result.path(name)), colour)
                    if not (319 <= x < 345 and 239 <= y < 265)}
        for colour in (MAGENTA, YELLOW):
            self.assertEqual(uncovered("before.ppm", colour), uncovered("after.ppm", colour))
        titles = [t.text for t in result.texts() if t.colour == 14 and t.x == px(1.6)]
        self.assertEqual(titles[-4:], ["Function Drawing", "Save Function", "Function Drawing",
                                       "Quit Program"])


class SaveFails(unittest.TestCase):
    def test_generic_mat_that_cannot_be_written_gives_one_low_tone(self):
        # Not created (a directory of that name), or not written to its end (a full disk).
        for make_unwritable in (lambda path: os.mkdir(path),
                                lambda path: os.symlink("/dev/full", path)):
            directory = fresh_dir("varilume-transform-")
            copy_example(directory, "torus")
            make_unwritable(os.path.join(directory, "generic.mat"))
            script = (load_keys("torus") + ["key e", "key t", point(SAVE), point(QUIT)]
                      + quit_keys())
            result = run(script, directory=directory, mouse=True, env=PLAIN_PATH)
            self.assertEqual(result.status, 0, result.stderr)
            self.assertEqual(result.beeps(), [(700, 200)])
            self.assertFalse(result.shown("Press Return:"))


class DoubleBuffer(unittest.TestCase):
    """Each picture drawn on the page not shown, then shown: what the user sees
    after every pick is what one page shows, and the program ends on page 0."""

    def shots(self, config):
        directory = fresh_dir("varilume-transform-")
        copy_example(directory, "torus")
        script = load_keys("torus") + ["key e", "key t"]
        for i, p in enumerate([(1.75, 0.67), TOGGLE, (1.7, 0.47), SAVE, (1.8, -0.13)]):
            script += picks([p]) + ["shot pick%d.ppm" % i]
        # After Quit on page 1 the last picture is drawn once more on page 0.
        script += [point(QUIT), DRAWN, "shot quit.ppm", "key r", DRAWN, "shot redraw.ppm",
                   "key t", point((1.7, 0.27)), DRAWN, point(QUIT), DRAWN, "shot second.ppm"]
        result = run(script + quit_keys(), directory=directory, config=config, mouse=True,
                     env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        names = ["pick%d.ppm" % i for i in range(5)] + ["quit.ppm", "redraw.ppm", "second.ppm"]
        return {name: read_ppm(result.path(name)) for name in names}

    def test_the_screen_is_the_same_with_and_without_double_buffering(self):
        for driver in (9, 1):  # VGA has a second page, CGA has none
            with self.subTest(driver=driver):
                single = self.shots("GraphDriver %d\nDblBuffer False\n" % driver)
                double = self.shots("GraphDriver %d\nDblBuffer True\n" % driver)
                for name in single:
                    self.assertEqual(single[name], double[name], name)
                # The picks did turn the picture.
                self.assertNotEqual(single["pick0.ppm"], single["pick2.ppm"])

    def test_a_picture_being_drawn_is_not_in_view(self):
        def mid_drawing(config):
            directory = fresh_dir("varilume-transform-")
            copy_example(directory, "torus")
            # The shot is taken at the first check for a stop of the new picture.
            script = (load_keys("torus") + ["key e", "key t", point((1.75, 0.67)),
                                            "shot mid.ppm", DRAWN, point(QUIT), DRAWN]
                      + quit_keys())
            result = run(script, directory=directory, config=config, mouse=True,
                         env=PLAIN_PATH)
            self.assertEqual(result.status, 0, result.stderr)
            return view_pixels(read_ppm(result.path("mid.ppm")), MAGENTA)
        # One page: the view window has just been cleared. Two: the last
        # picture stays in view until the new one is complete.
        self.assertEqual(mid_drawing("DblBuffer False\n"), set())
        self.assertGreater(len(mid_drawing("DblBuffer True\n")), 3000)


if __name__ == "__main__":
    unittest.main()
