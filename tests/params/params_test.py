"""The Set Parameters menu as a user meets it: labels written from the values,
the edit lines, the ranges with "Wrong Format/Range", double buffering, and
the redraw that follows the menu."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))

from varilume_run import fresh_dir, run  # noqa: E402
from view_script import DRAWN, PLAIN_PATH, load_keys, px, py, quit_keys, write_fun  # noqa: E402


def entry_y(n, i):
    base = 0.94 - n * 0.11 - 0.2
    return base + (n - i + 0.4) * 0.11


def choose(i):
    """Points at entry i of the Set Parameters menu (the Set entries share a letter)."""
    return "point 1.6 %r" % entry_y(9, i)


# Return at a message. The message's wait also looks at the mouse in the same
# pass, and would take the next pick's click: the idle holds the click back
# until the menu asks for it.
WAIT = ["key Return", "idle 1"]


def edit(text):
    """Empties the edit line and types text."""
    return ["key Esc", "type " + text, "key Return"]


class SetParameters(unittest.TestCase):
    def menu_run(self, steps, extra=()):
        directory = fresh_dir("varilume-params-")
        write_fun(directory, "flat", ["u", "v", "0", "-1", "1", "-1", "1", "20", "50"])
        script = (load_keys("flat") + ["key e", "key p"] + steps + ["key e", DRAWN, *extra]
                  + quit_keys())
        result = run(script, directory=directory, mouse=True, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        return result

    def labels(self, result):
        """Every label drawn at the Set Parameters entries, in drawing order, per entry."""
        by_entry = {i: [] for i in range(1, 8)}
        for t in result.texts():
            for i in range(1, 8):
                # The main menu has as many rows at the same places.
                ours = t.text.startswith("Set ") or t.text.startswith("Double Buffer")
                if (t.x, t.y) == (px(1.6), py(entry_y(9, i))) and t.colour != 0 and ours:
                    by_entry[i].append(t.text)
        return by_entry

    def messages(self, result):
        return [t.text for t in result.texts()
                if (t.x, t.y, t.colour) == (px(1.25), py(-0.8), 4)]

    def test_labels_and_edit_lines_start_from_the_values(self):
        result = self.menu_run([choose(1), "key Return"])
        first = {i: texts[0] for i, texts in self.labels(result).items()}
        self.assertEqual(first, {1: "Set UMin=     -1", 2: "Set UMax=      1",
                                 3: "Set VMin=     -1", 4: "Set VMax=      1",
                                 5: "Set Samples=  50", 6: "Set IsoLines=  20",
                                 7: "Double Buffer OFF"})
        # The bound's edit line starts in "%lf" form behind its prompt.
        shown = [(t.x, t.y, t.text) for t in result.texts() if t.colour == 3]
        self.assertIn((px(1.25), py(-0.7), "Enter New UMin:"), shown)
        self.assertIn((px(1.25), py(-0.9), "-1.000000"), shown)
        # Return keeps the value: no message, and the label is unchanged.
        self.assertEqual(self.messages(result), [])

    def test_bounds_must_keep_the_interval_strict(self):
        wait = WAIT
        steps = ([choose(1)] + edit("1") + wait        # refused: not below UMax
                 + [choose(1)] + edit("0.999")         # accepted
                 + [choose(2)] + edit("-1") + wait     # refused: not above UMin
                 + [choose(4)] + edit("1.5abc")        # the leading number counts
                 + [choose(3)] + edit("abc") + wait)   # no number at all
        result = self.menu_run(steps)
        self.assertEqual(self.messages(result), ["Wrong Format/Range"] * 3)
        labels = self.labels(result)
        self.assertEqual(labels[1][-1], "Set UMin=  0.999")
        self.assertEqual(labels[2][-1], "Set UMax=      1")
        self.assertEqual(labels[3][-1], "Set VMin=     -1")
        self.assertEqual(labels[4][-1], "Set VMax=    1.5")

    def test_counts_have_their_ranges(self):
        cases = [(5, "2", None, "Set Samples=   2"),
                 (5, "1000", None, "Set Samples=1000"),
                 (5, "2.9", None, "Set Samples=   2"),
                 (5, "1", "Wrong Format/Range", None),
                 (5, "1001", "Wrong Format/Range", None),
                 (5, "1000.5", "Wrong Format/Range", None),
                 (6, "100", None, "Set IsoLines= 100"),
                 (6, "101", "Wrong Format/Range", None),
                 (6, "2", None, "Set IsoLines=   2")]
        steps = []
        for entry, text, message, _ in cases:
            steps += [choose(entry)] + edit(text) + (WAIT if message else [])
        result = self.menu_run(steps)
        self.assertEqual(self.messages(result),
                         [m for _, _, m, _ in cases if m is not None])
        labels = self.labels(result)
        # Label after each case (the menu is drawn again after every choice).
        samples = labels[5][1:]
        isolines = labels[6][1:]
        expected_samples, expected_isolines = [], []
        current = {5: "Set Samples=  50", 6: "Set IsoLines=  20"}
        for entry, _, _, label in cases:
            if label is not None:
                current[entry] = label
            expected_samples.append(current[5])
            expected_isolines.append(current[6])
        self.assertEqual(samples, expected_samples)
        self.assertEqual(isolines, expected_isolines)

    def test_double_buffer_toggles_and_exit_redraws(self):
        result = self.menu_run(["key d", "key d"])
        self.assertEqual(self.labels(result)[7],
                         ["Double Buffer OFF", "Double Buffer ON", "Double Buffer OFF"])
        # The surface is drawn on loading and again after the menu.
        self.assertEqual(sum(1 for t in result.texts() if t.text == "Z(u, v) = 0"), 2)

    def test_new_counts_are_drawn_by_the_redraw_after_the_menu(self):
        result = self.menu_run([choose(6)] + edit("3"), ["key s", "key f", "type out",
                                                          "key Return", "key e"])
        with open(result.path("out.fun")) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[-2:], ["3", "50"])


if __name__ == "__main__":
    unittest.main()
