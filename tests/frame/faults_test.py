"""The report of faults by the main loop: a message is shown once, and the
division flag goes before a fault message, which waits for the next report."""

import os
import unittest

from varilume_run import fresh_dir, PLAIN_PATH, run



def load_and_help(z_text, lines=3):
    """Loads X = u, Y = v and z_text over the default square; after the
    drawing's own report, leaves Get Function and asks for Help, whose
    choice makes the main loop report again."""
    directory = fresh_dir("varilume-")
    with open(os.path.join(directory, "surf.fun"), "w") as f:
        f.write("u\nv\n%s\n-1\n1\n-1\n1\n%d\n5\n" % (z_text, lines))
    with open(os.path.join(directory, "Varilume.hlp"), "w") as f:
        f.write("MAINMENU\nhelp page\n$\n")
    script = ["key g", "key f", "type surf", "key Return",
              "idle 2000",               # the drawing's checks for a stop key
              "key Return",              # the drawing's report
              "key e", "key h",
              "key Return",              # a report of the main loop, if any
              "key Return",              # the help page
              "key Alt-Q"]
    result = run(script, directory=directory, env=PLAIN_PATH)
    assert result.status == 0, result.stderr
    return result


def shown(result):
    """Messages and the help text, as shown (colour not 0), in order."""
    return [t.text for t in result.texts() if t.colour != 0 and t.text in (
        "DOMAIN err, func. log", "DOMAIN err, func. sqrt", "Div by zero", "help page")]


class Reports(unittest.TestCase):
    def test_a_fault_message_is_shown_once(self):
        result = load_and_help("ln(u - 2)")
        self.assertEqual(shown(result), ["DOMAIN err, func. log", "help page"])

    def test_the_division_flag_first_then_the_waiting_message(self):
        # u = -1 divides by zero (flagged, the drawing goes on); u = 1 then
        # takes the root of a negative number and stops the drawing.
        result = load_and_help("1 / (u + 1) + sqrt(0.5 - u)")
        self.assertEqual(shown(result), ["Div by zero", "DOMAIN err, func. sqrt", "help page"])
        message = next(t for t in result.texts() if t.text == "DOMAIN err, func. sqrt")
        self.assertEqual(message.colour, 4)


class ResumingTheChoice(unittest.TestCase):
    def test_a_fault_in_save_function_shows_its_message_and_the_menu_again(self):
        # ln(|u - 0.5|) is finite at every point the drawing samples (u at
        # thirds and halves of [-1, 1] but never 0.5); the sample writer with
        # five u values reaches u = 0.5 and fails in the middle of its work.
        directory = fresh_dir("varilume-")
        with open(os.path.join(directory, "surf.fun"), "w") as f:
            f.write("u\nv\nln(abs(u - 0.5))\n-1\n1\n-1\n1\n3\n4\n")
        script = ["key g", "key f", "type surf", "key Return", "idle 2000", "key e",
                  "key s", "key s", "type grid", "key Return",
                  "type 5", "key Return", "type 2", "key Return",
                  "key Return",              # the report of the main loop
                  "key e", "key Alt-Q"]
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        texts = [t for t in result.texts() if t.colour != 0]
        titles = [i for i, t in enumerate(texts) if t.text == "Save Function" and t.colour == 14]
        faults = [i for i, t in enumerate(texts) if "err, func. log" in t.text]
        self.assertEqual(len(titles), 2)
        self.assertEqual(len(faults), 1)
        self.assertLess(titles[0], faults[0])
        self.assertLess(faults[0], titles[1])
        self.assertEqual(texts[faults[0]].colour, 4)


if __name__ == "__main__":
    unittest.main()
