"""The main menu loop as a user meets it: the menu on the screen, choosing by
letter and by pointing, the refusals without a surface, Quit and Alt-Q."""

import os
import unittest

from varilume_run import compare_with_reference, fresh_dir, pixel, PLAIN_PATH, px, py, read_ppm, run, SOURCE_DIR

NO_CONFIG = "Warning: No config. file (varilume.cfg) found.\n"
# A drawing checks for a stop key between its lines and drops other keys;
# idle lets those checks find none, so the next keys reach the menu.
DRAWN = "idle 2000"
DATA = os.path.join(SOURCE_DIR, "tests", "frame", "data")

# VGA, the adapter a scripted run detects: 239 pixels a unit of y, x scaled by 0.88.


def entry_y(n, i):
    """The real y of the label of entry i (0 for the title) in a menu of n entries."""
    base = 0.94 - n * 0.11 - 0.2
    return base + (n + 0.7) * 0.11 if i == 0 else base + (n - i + 0.4) * 0.11


MAIN_MENU = [(14, "Function Drawing"), (5, "Get Function"), (3, "Parameters set"),
             (3, "Redraw"), (3, "Transform Func"), (5, "Save Function"), (5, ""),
             (3, "Help"), (5, ""), (1, "Quit")]


def quit_keys():
    return ["key q", "key y"]


def count_shown(result, text):
    return sum(1 for t in result.texts() if t.text == text and t.colour != 0)


class MainMenuScreen(unittest.TestCase):
    def test_labels_are_centred_in_their_rows_in_their_colours(self):
        result = run(quit_keys(), env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        drawn = [(t.x, t.y, t.colour, t.text) for t in result.texts()[:10]]
        expected = [(px(1.6), py(entry_y(9, i)), colour, label)
                    for i, (colour, label) in enumerate(MAIN_MENU)]
        self.assertEqual(drawn, expected)

    def check_shot(self, driver, name):
        config = "GraphDriver %d\n" % driver
        result = run(["shot menu.ppm"] + quit_keys(), config=config, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        shot = read_ppm(result.path("menu.ppm"))
        compare_with_reference(self, shot, os.path.join(DATA, name))
        return shot

    def test_vga_screen_matches_its_reference(self):
        shot = self.check_shot(9, "main_menu_vga.png")
        # The box is drawn in red: its top edge runs at y 0.94 across the menu.
        self.assertEqual(pixel(shot, px(1.6), py(0.94)), (170, 0, 0))

    def test_cga_screen_matches_its_reference(self):
        shot = self.check_shot(1, "main_menu_cga.png")
        self.assertEqual(shot[:2], (640, 200))


class Choosing(unittest.TestCase):
    def test_g_and_capital_g_open_get_function(self):
        for key in ("g", "G"):
            result = run(["key " + key, "key Alt-Q"], env=PLAIN_PATH)
            self.assertEqual(result.status, 0, result.stderr)
            titles = [t for t in result.texts()
                      if t.text == "Get Function" and t.colour == 14]
            self.assertEqual(len(titles), 1, key)
            # Its title stands where every menu's title stands.
            self.assertEqual((titles[0].x, titles[0].y), (px(1.6), py(entry_y(8, 0))))

    def test_pointing_at_an_entry_chooses_it(self):
        help_row = 0.74 - 6.5 * 0.11
        result = run(["point 1.6 %r" % help_row, "key Return", "key Alt-Q"],
                     mouse=True, env=PLAIN_PATH, directory=self.help_directory())
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("only help"))

    def test_pointing_outside_the_entries_chooses_nothing(self):
        places = {
            "title band": (1.6, 0.85),
            "blank row 6": (1.6, 0.74 - 5.5 * 0.11),
            "blank row 8": (1.6, 0.74 - 7.5 * 0.11),
            "below the box": (1.6, -0.3),
            "left of the box": (1.21, 0.62),
        }
        for name, (x, y) in places.items():
            result = run(["point %r %r" % (x, y)] + quit_keys(), mouse=True,
                         env=PLAIN_PATH, directory=self.help_directory())
            self.assertEqual(result.status, 0, name)
            # Nothing ran: the menu was drawn once, and the next thing on the
            # screen is the question of Quit.
            labels = [t.text for t in result.texts() if t.colour != 0]
            self.assertEqual(labels[:11], [label for _, label in MAIN_MENU] + ["Quit Program"],
                             name)

    def test_a_letter_that_begins_no_entry_picks_under_the_cursor(self):
        # The cursor starts at the screen centre, outside the menu: nothing is chosen.
        result = run(["key x", "key 5"] + quit_keys(), env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        labels = [t.text for t in result.texts() if t.colour != 0]
        self.assertEqual(labels[10], "Quit Program")

    def help_directory(self):
        directory = fresh_dir("varilume-")
        with open(os.path.join(directory, "Varilume.hlp"), "w") as f:
            f.write("MAINMENU\nonly help\n$\n")
        return directory


class WithoutSurface(unittest.TestCase):
    def test_the_four_surface_actions_are_refused(self):
        script = []
        for key in ("p", "r", "t", "s"):
            script += ["key " + key, "key Return"]
        result = run(script + quit_keys(), env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        refusals = [t for t in result.texts() if t.text == "Load Surf. first"]
        # Each is shown in red where messages stand, then erased.
        self.assertEqual([(t.x, t.y, t.colour) for t in refusals],
                         [(px(1.25), py(-0.8), 4), (px(1.25), py(-0.8), 0)] * 4)
        # After each, the main menu comes back.
        self.assertEqual(count_shown(result, "Function Drawing"), 5)


def surface_directory():
    directory = fresh_dir("varilume-")
    with open(os.path.join(directory, "surf.fun"), "w") as f:
        f.write("u\nv\nu*v\n-1\n1\n-1\n1\n4\n5\n")
    return directory


LOAD = ["key g", "key f", "type surf", "key Return", DRAWN, "key e"]


def view_texts(result, start=0):
    """The texts written in the ViewWindow (the captions of a drawing)."""
    return [(t.x, t.y, t.text) for t in result.texts()[start:]
            if t.colour != 0 and t.x < px(1.1)]


class WithSurface(unittest.TestCase):
    def test_a_shared_letter_sounds_two_tones_and_chooses_nothing(self):
        # The six Set entries of Set Parameters all begin with S.
        result = run(LOAD + ["key p", "key s", "key e", DRAWN, "key Alt-Q"],
                     directory=surface_directory(), env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.beeps(), [(2000, 100), (500, 100)])

    def test_parameters_set_then_exit_draws_the_surface_again(self):
        result = run(LOAD + ["key p", "key e", DRAWN, "key Alt-Q"],
                     directory=surface_directory(), env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        texts = result.texts()
        params = next(i for i, t in enumerate(texts) if t.text == "Set Parameters")
        after_load = view_texts(result)[:len(view_texts(result)) - len(view_texts(result, params))]
        self.assertTrue(after_load)
        self.assertEqual(view_texts(result, params), after_load)
        self.assertFalse(result.shown("Load Surf. first"))

    def test_a_failed_load_makes_the_surface_actions_refused_again(self):
        script = LOAD + ["key r", DRAWN,                            # loaded: drawn
                         "key g", "key f", "type nosuch", "key Return", "key Return", "key e",
                         "key r", "key Return", "key Alt-Q"]
        result = run(script, directory=surface_directory(), env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("File not found"))
        self.assertEqual(count_shown(result, "Load Surf. first"), 1)
        refusal = next(i for i, t in enumerate(result.texts()) if t.text == "Load Surf. first")
        failure = next(i for i, t in enumerate(result.texts()) if t.text == "File not found")
        self.assertLess(failure, refusal)


class Leaving(unittest.TestCase):
    def test_quit_answered_no_then_yes(self):
        result = run(["key q", "key n", "key q", "key y"], env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.stderr, NO_CONFIG)
        self.assertEqual(count_shown(result, "Quit Program"), 2)
        # No returned to the main menu, drawn afresh.
        self.assertEqual(count_shown(result, "Function Drawing"), 2)
        question = next(t for t in result.texts() if t.text == "Quit Program")
        self.assertEqual((question.x, question.y, question.colour),
                         (px(1.6), py(entry_y(2, 0)), 14))
        yes = next(t for t in result.texts() if t.text == "Yes")
        self.assertEqual((yes.y, yes.colour), (py(entry_y(2, 1)), 5))

    def test_quit_answered_by_pointing(self):
        yes_row, no_row = 0.74 - 0.5 * 0.11, 0.74 - 1.5 * 0.11
        result = run(["key q", "point 1.6 %r" % no_row, "key q", "point 1.6 %r" % yes_row],
                     mouse=True, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(count_shown(result, "Quit Program"), 2)

    def test_the_script_running_out_is_not_a_quit(self):
        result = run(["key q", "key n"], env=PLAIN_PATH)
        self.assertEqual(result.status, 2)

    def test_alt_q_ends_at_once_in_every_menu(self):
        for script in (["key Alt-Q"], ["key q", "key Alt-Q"], ["key g", "key Alt-Q"]):
            result = run(script, env=PLAIN_PATH)
            self.assertEqual(result.status, 0, script)
            self.assertEqual(result.stderr, NO_CONFIG, script)


if __name__ == "__main__":
    unittest.main()
