"""Get Function as a user meets it: function files read field by field (the
optional header, default expressions, skipped bound lines, counts, the matrix
file), failed loads leaving no surface, and the surface typed on the keyboard."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))

from varilume_run import fresh_dir, run  # noqa: E402
from view_script import (DRAWN, PLAIN_PATH, VIEW_STRETCH, default_view, load_keys, px, py, quit_keys,  # noqa: E402
                         write_fun)

SAVE_AS_OUT = ["key s", "key f", "type out", "key Return", "key e"]


def captions(result):
    return [t.text for t in result.texts() if "(u, v) = " in t.text and t.colour == 5]


class FromFile(unittest.TestCase):
    def load(self, lines, after=(), name="surf", mat=None, typed=None):
        """Loads name.fun, leaves Get Function, runs after, saves out.fun, quits."""
        directory = fresh_dir()
        write_fun(directory, name, lines, mat)
        script = load_keys(typed or name) + ["key e", *after] + quit_keys()
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        return result

    def saved(self, result):
        with open(result.path("out.fun")) as f:
            return f.read().splitlines()[1:]

    def test_file_without_header_is_read_from_its_first_line(self):
        result = self.load(["u*v", "v", "u", "-2", "2", "-3", "3", "4", "5"], SAVE_AS_OUT)
        self.assertEqual(self.saved(result), ["U*V", "V", "U", "-2.000000", "2.000000",
                                              "-3.000000", "3.000000", "4", "5"])

    def test_header_is_skipped_and_empty_lines_stand_for_u_and_v(self):
        result = self.load(["# anything at all", "", "", "sqr(u)+v", "-1", "1", "-1", "1"],
                           SAVE_AS_OUT)
        self.assertEqual(captions(result)[:3], ["X(u, v) = U", "Y(u, v) = V",
                                                "Z(u, v) = (sqr(U)+V)"])
        # No counts in the file: the previous ones stay, and the load succeeds.
        self.assertEqual(self.saved(result)[-2:], ["20", "50"])

    def test_an_expression_whose_printed_form_would_not_fit_keeps_its_text(self):
        # 300 sums print with a pair of parentheses each: 1197 characters, more
        # than a text holds. Cut, the text could read back as another surface.
        long_x = "+".join(["u"] * 300)
        result = self.load([long_x, "v*1.50", "u"] + ["-1", "1", "-1", "1"], SAVE_AS_OUT)
        self.assertEqual(self.saved(result)[:3], [long_x.upper(), "V*1.5", "U"])

    def test_a_file_with_carriage_return_line_ends_loads_the_same(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "dos.fun"), "wb") as f:
            f.write(b"# written elsewhere\r\nu*v\r\nv\r\nsin(u)\r\n-2\r\n2\r\n-1\r\n1\r\n4 5\r\n")
        result = run(load_keys("dos") + ["key e"] + SAVE_AS_OUT + quit_keys(),
                     directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertFalse(result.shown("Undef. func, used"))
        self.assertEqual(self.saved(result), ["U*V", "V", "sin(U)", "-2.000000", "2.000000",
                                              "-1.000000", "1.000000", "4", "5"])

    def test_bound_lines_that_do_not_read_or_are_out_of_order_are_skipped(self):
        lines = ["u", "v", "u*v", "1", "-1", "2", "not a number", "0", "0", "0.5", "7 9"]
        result = self.load(lines, SAVE_AS_OUT)
        self.assertEqual(self.saved(result)[3:], ["1.000000", "2.000000", "0.000000",
                                                  "0.500000", "7", "9"])

    def test_counts_outside_their_ranges_are_brought_into_them(self):
        cases = [("500 1", ["100", "2"]), ("1 5000", ["2", "1000"]), ("-3 0", ["2", "2"]),
                 ("100 1000", ["100", "1000"]), ("30\n\n 40 junk", ["30", "40"]),
                 ("99999 50", ["20", "50"]),   # not a 16-bit number: both keep their values
                 ("12", ["20", "50"]), ("x 3", ["20", "50"])]
        for counts, expected in cases:
            with self.subTest(counts=counts):
                result = self.load(["u", "v", "0", "-1", "1", "-1", "1", counts], SAVE_AS_OUT)
                self.assertEqual(self.saved(result)[-2:], expected)

    def test_name_is_cut_at_its_first_point(self):
        mat = "0.5 0 0 0\n0 0.5 0 0\n0 0 0.5 0\n0 0 0 1\n"
        result = self.load(["u", "v", "0", "-1", "1", "-1", "1"], name="surf", mat=mat,
                           typed="surf.dat.x")
        x = [(t.x, t.y) for t in result.texts() if t.text == "X"]
        self.assertEqual(x, [(px(0.5, VIEW_STRETCH), py(0.0))])

    def test_line_longer_than_the_field_is_split_and_its_rest_read_as_the_next_field(self):
        # 1022 characters fill the field: "u" and 1021 blanks, the last of
        # which the reader drops as it would a line end. The "v" after them
        # becomes the Y line, so the file's next line is already Z.
        long_line = "u" + " " * 1021 + "v"
        result = self.load([long_line, "u*v", "-1", "1", "-1", "1"])
        self.assertEqual(captions(result)[:3], ["X(u, v) = U", "Y(u, v) = V",
                                                "Z(u, v) = U*V"])

    def test_file_ending_after_its_y_line_leaves_no_surface(self):
        result = self.load(["u", "v"], ["key r", "key Return"])
        self.assertTrue(result.shown("Load Surf. first"))
        self.assertEqual(captions(result), [])

    def test_failed_load_after_a_good_one_leaves_no_surface_either(self):
        directory = fresh_dir()
        write_fun(directory, "good", ["u", "v", "0", "-1", "1", "-1", "1"])
        write_fun(directory, "short", ["u", "v", "0", "-1", "1", "-1"])
        script = (load_keys("good") + ["key f", "type short", "key Return", DRAWN, "key f",
                                       "type missing", "key Return", "key Return", "key e",
                                       "key t", "key Return"] + quit_keys())
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        shown = [(t.x, t.y, t.text) for t in result.texts() if t.colour == 4]
        self.assertIn((px(1.25), py(-0.8), "File not found"), shown)
        self.assertIn((px(1.25), py(-0.8), "Load Surf. first"), shown)

    def test_function_file_that_cannot_be_read_is_not_found(self):
        # A directory of that name opens on this system but gives no byte.
        directory = fresh_dir()
        os.mkdir(os.path.join(directory, "sub.fun"))
        result = run(load_keys("sub", drawn=False) + ["key Return", "key e"] + quit_keys(),
                     directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("File not found"))

    def test_empty_name_goes_back_to_the_menu(self):
        directory = fresh_dir()
        result = run(["key g", "key f", "key Return", "key e"] + quit_keys(),
                     directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertFalse(result.shown("File not found"))


class FromKeyboard(unittest.TestCase):
    def test_typed_surface_with_a_refused_upper_bound(self):
        directory = fresh_dir()
        # A surface with its own matrix first: the typed one gets the default view.
        write_fun(directory, "tilt", ["u", "v", "0", "-1", "1", "-1", "1"],
                  "0.5 0 0 0\n0 0.5 0 0\n0 0 0.5 0\n0 0 0 1\n")
        esc_type = lambda text: ["key Esc", "type " + text, "key Return"]
        script = (load_keys("tilt") + ["key s"]
                  + esc_type("u*2") + esc_type("v") + esc_type("u*v")
                  + esc_type("1")            # U minimum
                  + ["key Return"]           # U maximum 1.000000: not above 1, asked again
                  + esc_type("2")            # U maximum
                  + ["key Return", "key Return"]  # V minimum and maximum as they are
                  + [DRAWN, "key e"] + SAVE_AS_OUT + quit_keys())
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        with open(result.path("out.fun")) as f:
            self.assertEqual(f.read().splitlines()[1:8],
                             ["U*2", "V", "U*V", "1.000000", "2.000000", "-1.000000",
                              "1.000000"])
        texts = [(t.x, t.y, t.colour, t.text) for t in result.texts()]
        prompts = [t for t in texts if t[3] == "U maximum :" and t[2] == 3]
        self.assertEqual(len(prompts), 2)
        # The edit line of the second try still holds the refused answer.
        self.assertGreaterEqual(sum(1 for t in texts if t[3] == "1.000000" and t[2] == 3), 2)
        for caption, y in (("Enter Function:", -0.49999999999954525),
                           ("Set U interval:", -0.6), ("Set V interval:", -0.6)):
            drawn = [(t[2]) for t in texts if t[3] == caption]
            self.assertEqual(drawn, [3, 0], caption)
            self.assertIn((px(1.25), py(y), 3, caption), texts)
        # The typed surface is drawn in the default view, not through tilt.mat.
        z = [(t[0], t[1]) for t in texts if t[3] == "Z"]
        self.assertEqual(z[-1], (px(default_view()[2][0], VIEW_STRETCH), py(default_view()[2][1])))


if __name__ == "__main__":
    unittest.main()
