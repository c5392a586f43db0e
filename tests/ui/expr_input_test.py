"""Reading the three expressions with error reports, from a function file and
from the keyboard, through Get Function."""

import os
import unittest

from varilume_run import fresh_dir, PLAIN_PATH, px, py, run

# A drawing checks for a stop key between its lines and drops other keys;
# idle lets those checks find none, so the next keys reach the menu.
DRAWN = "idle 2000"



PROMPT = (px(1.25), py(-0.7))
MESSAGE = (px(1.25), py(-0.8))
INPUT = (px(1.25), py(-0.9))
BOUNDS = ["-1", "1", "-1", "1"]


def load_file(lines, after=()):
    """Get Function, File, "surf" holding lines; then Exit, Redraw, Alt-Q."""
    directory = fresh_dir("varilume-")
    with open(os.path.join(directory, "surf.fun"), "w") as f:
        f.write("".join(line + "\n" for line in lines))
    script = ["key g", "key f", "type surf", "key Return"] + list(after)
    script += [DRAWN, "key e", "key r", DRAWN, "key Return", "key Alt-Q"]
    result = run(script, directory=directory, env=PLAIN_PATH)
    assert result.status == 0, result.stderr
    return result


def at(result, place, text=None):
    """(colour, text) of the texts drawn at place, in order."""
    return [(t.colour, t.text) for t in result.texts()
            if (t.x, t.y) == place and (text is None or t.text == text)]


class FromFile(unittest.TestCase):
    def test_a_bad_line_is_shown_and_the_next_line_is_tried(self):
        result = load_file(["#made by hand", "u+", "u", "v", "u*v"] + BOUNDS,
                           after=["key Return"])
        # The faulty text, upper-cased, in yellow on the prompt line; then erased.
        self.assertEqual(at(result, PROMPT, "U+"), [(14, "U+"), (0, "U+")])
        self.assertEqual(at(result, MESSAGE, "One Operand Method!"),
                         [(4, "One Operand Method!"), (0, "One Operand Method!")])
        # The yellow text stands while the message waits.
        order = [(t.colour, t.text) for t in result.texts()
                 if t.text in ("U+", "One Operand Method!")]
        self.assertEqual(order, [(14, "U+"), (4, "One Operand Method!"),
                                 (0, "One Operand Method!"), (0, "U+")])
        # The surface is loaded: Redraw is not refused.
        self.assertFalse(result.shown("Load Surf. first"))

    def test_each_message_of_the_parser(self):
        cases = [("", "Wrong syntax"), ("sin", "Param. expected"), ("sinh(u)", "Two Operands Method!"),
                 ("(u", "Mismatch paranth."), ("u#2", "Undef. func, used")]
        for text, message in cases:
            # An empty X line stands for u, so the faulty text goes into Z.
            result = load_file(["u", "v", text, "u"] + BOUNDS, after=["key Return"])
            self.assertTrue(result.shown(message), (text, message))
            self.assertFalse(result.shown("Load Surf. first"))

    def test_a_parameter_other_than_u_and_v(self):
        result = load_file(["u+w", "w*b+z", "u", "v", "u"] + BOUNDS,
                           after=["key Return", "key Return"])
        messages = [t for t in at(result, MESSAGE) if t[0] == 4]
        self.assertEqual(messages, [(4, "W - Invalid Parameter"), (4, "B - Invalid Parameter")])
        self.assertFalse(result.shown("Load Surf. first"))

    def test_the_end_of_the_file_gives_up(self):
        result = load_file(["u", "v", "u+"], after=["key Return"])
        self.assertTrue(result.shown("One Operand Method!"))
        # Nothing was loaded.
        self.assertTrue(result.shown("Load Surf. first"))

    def test_empty_lines_take_the_defaults_of_x_and_y(self):
        result = load_file(["", "", "u*v"] + BOUNDS)
        self.assertFalse(result.shown("Wrong syntax"))
        self.assertFalse(result.shown("Load Surf. first"))


class FromKeyboard(unittest.TestCase):
    def run_keyboard(self, keys):
        directory = fresh_dir("varilume-")
        script = ["key g", "key s"] + keys + ["key Return"] * 4
        script += [DRAWN, "key e", "key r", DRAWN, "key Return", "key Alt-Q"]
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        return result

    def test_an_empty_entry_takes_the_default(self):
        # X: the line offers u; emptied with Esc and ended, it is u all the same.
        # Y: v is kept. Z has no default: u*v is typed.
        result = self.run_keyboard(["key Esc", "key Return", "key Return",
                                    "type u*v", "key Return"])
        self.assertIn((3, "u"), at(result, INPUT))
        self.assertIn((3, "v"), at(result, INPUT))
        self.assertFalse(result.shown("Wrong syntax"))
        self.assertFalse(result.shown("Load Surf. first"))
        self.assertEqual(at(result, PROMPT, "X(u, v) ="), [(3, "X(u, v) ="), (0, "X(u, v) =")])

    def test_a_syntax_error_is_shown_then_edited(self):
        result = self.run_keyboard(["key Return", "key Esc", "type u+", "key Return",
                                    "key Return",            # the message
                                    "key End", "type 1", "key Return",
                                    "type u*v", "key Return"])
        self.assertEqual(at(result, PROMPT, "U+"), [(14, "U+"), (0, "U+")])
        self.assertTrue(result.shown("One Operand Method!"))
        # The line offered again is the upper-cased faulty text, then the edit.
        offered = [text for colour, text in at(result, INPUT) if colour == 3]
        after_error = offered[offered.index("u+") + 1:]
        self.assertEqual(after_error[0], "U+")
        self.assertIn("U+1", after_error)
        self.assertFalse(result.shown("Load Surf. first"))


if __name__ == "__main__":
    unittest.main()
