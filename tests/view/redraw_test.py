"""Redraw as a user meets it: a surface loaded and drawn, its captions, its
matrix file, the user's stop with the space bar, and the faults of the
expressions, each reported with the menu working afterwards."""

import os
import unittest

from varilume_run import fresh_dir, read_ppm, run, SOURCE_DIR
from view_script import (DRAWN, MAGENTA, PLAIN_PATH, VIEW_STRETCH, YELLOW, compare_with_view_reference,
                         copy_example, default_view, load_keys, picked, px, py, quit_keys, view_pixels,
                         write_fun)

CAPTION_ROWS = {py(0.7 + 0.1 * k) + d for k in range(3) for d in range(8)}


def shown_count(result, text):
    return sum(1 for t in result.texts() if t.text == text and t.colour != 0)


class TorusFromFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        directory = fresh_dir()
        copy_example(directory, "torus")
        cls.result = run(load_keys("torus") + ["shot torus.ppm", "key e"] + quit_keys(),
                         directory=directory, env=PLAIN_PATH)

    def test_run_ends_normally(self):
        self.assertEqual(self.result.status, 0, self.result.stderr)

    def test_screen_matches_its_reference(self):
        shot = read_ppm(self.result.path("torus.ppm"))
        compare_with_view_reference(self, shot, "torus_vga.png")
        # Some thousands of magenta pixels: 24 + 24 closed curves of 59 pieces.
        self.assertGreater(len(view_pixels(shot, MAGENTA)), 3000)

    def test_captions_show_the_printed_form_in_magenta_at_the_upper_left(self):
        captions = [(t.x, t.y, t.colour, t.text) for t in self.result.texts()
                    if "(u, v) = " in t.text]
        # x -0.95 on the screen: the view window's stretch is undone for them.
        x = px(-0.95)
        self.assertEqual(captions, [
            (x, py(0.7), 5, "X(u, v) = (0.5+0.25*cos(V))*cos(U)"),
            (x, py(0.8), 5, "Y(u, v) = (0.5+0.25*cos(V))*sin(U)"),
            (x, py(0.9), 5, "Z(u, v) = 0.25*sin(V)"),
        ])

    def test_axes_letters_stand_at_the_ends_of_the_default_view_axes(self):
        letters = [(t.x, t.y, t.colour) for t in self.result.texts() if t.text in "XYZ"
                   and len(t.text) == 1]
        s = VIEW_STRETCH
        d = default_view()
        # The unit points' images are the first three rows of the matrix.
        self.assertEqual(letters, [(px(d[k][0], s), py(d[k][1]), 14) for k in range(3)])


class MatrixFile(unittest.TestCase):
    def letters(self, mat):
        directory = fresh_dir()
        write_fun(directory, "tilt", ["u", "v", "u*v", "-1", "1", "-1", "1", "3", "5"], mat)
        result = run(load_keys("tilt.dat") + ["key e"] + quit_keys(), directory=directory,
                     env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        return [(t.x, t.y) for t in result.texts() if t.text in ("X", "Y", "Z")]

    def test_matrix_file_of_the_same_name_replaces_the_default_view(self):
        mat = ("0.5 0 0 0\n0 0.4 0 0\n0.1 0.3 0 0\n0.1 0.2 0 1\n")
        s = VIEW_STRETCH
        self.assertEqual(self.letters(mat), [(px(0.6, s), py(0.2)), (px(0.1, s), py(0.6)),
                                             (px(0.2, s), py(0.5))])

    def test_numbers_the_file_cannot_give_stay_as_the_default_view_has_them(self):
        # Rows 0 and 1 come from the file; rows 2 and 3 are the default view's.
        mat = "0.5 0 0 0\n0 0.4 0 0\n"
        s = VIEW_STRETCH
        z = default_view()[2][:2]
        self.assertEqual(self.letters(mat), [(px(0.5, s), py(0.0)), (px(0.0, s), py(0.4)),
                                             (px(z[0], s), py(z[1]))])


class Stop(unittest.TestCase):
    def test_space_during_the_v_lines_leaves_only_complete_lines_for_transform_func(self):
        directory = fresh_dir()
        write_fun(directory, "hat", ["u", "v", "0.5*(1-sqr(u))*(1-sqr(v))",
                                     "-1", "1", "-1", "1", "20", "50"])
        rx, ry = 1.6, -0.43  # Reset Matrix: the view as it was, drawn from the samples
        script = (load_keys("hat", drawn=False)
                  + ["idle 25", "key Space", "shot stopped.ppm", "key e",
                     "key t", "point %r %r" % (rx, ry), DRAWN, "shot stored.ppm",
                     "point 1.6 -0.83", "key r", DRAWN, "shot full.ppm"] + quit_keys())
        result = run(script, directory=directory, mouse=True, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        stopped = view_pixels(read_ppm(result.path("stopped.ppm")), MAGENTA)
        stored = view_pixels(read_ppm(result.path("stored.ppm")), MAGENTA)
        full = view_pixels(read_ppm(result.path("full.ppm")), MAGENTA)
        # The stop leaves no captions and no message; nothing was reported.
        self.assertEqual(shown_count(result, "Press Return:"), 0)
        outside = lambda pixels: {p for p in pixels if p[1] not in CAPTION_ROWS}
        # Transform Func draws the same complete lines again, and its captions.
        self.assertEqual(outside(stopped), outside(stored))
        self.assertGreater(len(stored - stopped), 0)
        # The 20 U lines and 5 V lines are far from the whole surface.
        self.assertGreater(len(outside(full) - outside(stored)), 500)

    def test_right_button_stops_the_drawing_and_other_mouse_events_do_not(self):
        directory = fresh_dir()
        write_fun(directory, "hat", ["u", "v", "0.5*(1-sqr(u))*(1-sqr(v))",
                                     "-1", "1", "-1", "1", "20", "50"])

        def drawn(event):
            script = (load_keys("hat", drawn=False) + ["idle 10", event, DRAWN, "shot s.ppm",
                                                       "key e"] + quit_keys())
            result = run(script, directory=directory, mouse=True, env=PLAIN_PATH)
            self.assertEqual(result.status, 0, result.stderr)
            self.assertFalse(result.shown("Press Return:"))
            return view_pixels(read_ppm(result.path("s.ppm")), MAGENTA)

        stopped = drawn("mouse 100 100 right")
        self.assertLess(len(stopped), len(drawn("mouse 100 100 left")) / 2)
        self.assertEqual(drawn("mouse 100 100 left"), drawn("mouse 120 90"))
        self.assertGreater(len(stopped), 100)  # the first U lines stay drawn

    def test_an_extended_key_during_the_drawing_is_dropped_whole(self):
        directory = fresh_dir()
        write_fun(directory, "flat", ["u", "v", "0", "-1", "1", "-1", "1", "2", "2"])
        # Up is 0 then 72 ("H"), pressed before the last of the four checks.
        # Its second code must not reach the Get Function menu as "Help".
        result = run(load_keys("flat", drawn=False) + ["idle 3", "key Up", "key e"] + quit_keys(),
                     directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertFalse(result.shown("Press Return:"))


class Faults(unittest.TestCase):
    def fault_run(self, z, counts=("20", "50"), umin="-1"):
        directory = fresh_dir()
        write_fun(directory, "bad", ["u", "v", z, umin, "1", "-1", "1", *counts])
        # Loaded and drawn, the report waits for Return; then the main menu's
        # Redraw faults again and is reported again; then the program quits.
        script = (load_keys("bad") + ["shot fault.ppm", "key Return", "key e", "key r", DRAWN,
                                      "key Return"] + quit_keys())
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        return result

    def test_each_fault_is_shown_after_every_drawing_and_the_menu_works_after(self):
        cases = [("ln(u-2)", "DOMAIN err, func. log"),
                 ("sqrt(u)", "DOMAIN err, func. sqrt"),
                 ("exp(1000*u)", "U.F. err, func. exp")]
        for z, message in cases:
            with self.subTest(z=z):
                result = self.fault_run(z)
                self.assertEqual(shown_count(result, message), 2)
                # Red, at the message place.
                shown = [t for t in result.texts() if t.text == message]
                self.assertEqual((shown[0].x, shown[0].y, shown[0].colour),
                                 (px(1.25), py(-0.8), 4))
                # The first sample fails: only the axes are drawn, no line, no caption.
                shot = read_ppm(result.path("fault.ppm"))
                self.assertEqual(view_pixels(shot, MAGENTA), set())
                self.assertGreater(len(view_pixels(shot, YELLOW)), 100)
                self.assertFalse(any("(u, v) = " in t.text for t in result.texts()))

    def test_a_matrix_too_large_for_the_axes_is_reported_and_the_menu_comes_back(self):
        directory = fresh_dir()
        write_fun(directory, "huge", ["u", "v", "u*v", "-1", "1", "-1", "1"],
                  "1.5e308 0 0 0\n0 1.5e308 0 0\n0 0 1.5e308 0\n1.5e308 1.5e308 1.5e308 1\n")
        # Loaded and drawn: reported once. Redraw from the main menu: once more,
        # and then the main menu takes the next choice.
        script = (load_keys("huge") + ["key Return", "key e", "key r", DRAWN, "key Return"]
                  + quit_keys())
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(shown_count(result, "numeric overflow"), 2)

    def test_one_over_u_hits_zero_exactly_with_three_lines_only(self):
        result = self.fault_run("1/u", ("3", "50"))
        self.assertEqual(shown_count(result, "Div by zero"), 2)
        self.assertTrue(result.shown("Z(u, v) = 1/U"))  # the drawing completed
        # With 20 lines the accumulated steps never give u = 0 exactly.
        directory = fresh_dir()
        write_fun(directory, "ok", ["u", "v", "1/u", "-1", "1", "-1", "1", "20", "50"])
        result = run(load_keys("ok") + ["key e"] + quit_keys(), directory=directory,
                     env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertFalse(result.shown("Div by zero"))
        self.assertFalse(result.shown("Press Return:"))


class Examples(unittest.TestCase):
    def test_every_example_loads_draws_and_survives_a_save_and_reload(self):
        names = sorted(f[:-4] for f in os.listdir(os.path.join(SOURCE_DIR, "examples"))
                       if f.endswith(".fun"))
        self.assertGreaterEqual(len(names), 7)
        for name in names:
            with self.subTest(example=name):
                directory = fresh_dir()
                copy_example(directory, name)
                # Saved in printed form and read back: a number the printer
                # writes with an exponent would not read back as itself.
                script = (load_keys(name) + ["key e", "key s", "key f", "type again",
                                             "key Return", "key e"]
                          + load_keys("again") + ["shot last.ppm", "key e"] + quit_keys())
                result = run(script, directory=directory, env=PLAIN_PATH)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertFalse(result.shown("Press Return:"))  # no error, no fault
                captions = [t.text for t in result.texts() if "(u, v) = " in t.text]
                self.assertEqual(len(captions), 6)
                self.assertEqual(captions[:3], captions[3:])
                drawn = view_pixels(read_ppm(result.path("last.ppm")), MAGENTA)
                self.assertGreater(len(drawn), 500)


if __name__ == "__main__":
    unittest.main()
