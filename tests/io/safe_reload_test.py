"""A saved function loads back as the same surface: where the printed form
of an expression would not read back (a number printed with an exponent, or
parentheses nested past the parser's stack) the text is kept and saved as it
was given, and the captions show it."""

import os
import unittest

from varilume_run import fresh_dir, PLAIN_PATH, run
from save_test import load, QUIT, save_function, save_rows, SAVE_MENU

BIG_AND_SMALL = "u*1000000+v*0.00001"
MINUSES = "-" * 60 + "u"
SURFACE = "%s\n%s\n3.14159265*u+v\n0\n1\n0\n1\n3\n4\n" % (BIG_AND_SMALL, MINUSES)


def saved_lines(directory, name):
    with open(os.path.join(directory, name)) as f:
        return f.read().splitlines()


class SavedFunctionsLoadBack(unittest.TestCase):
    def test_the_saved_file_loads_back_to_the_same_values(self):
        directory = fresh_dir("varilume-reload-")
        with open(os.path.join(directory, "surf.fun"), "w") as f:
            f.write(SURFACE)
        # The grid of the surface as given, the function saved, the saved
        # function loaded, and its grid.
        script = (load("surf") + SAVE_MENU + save_rows("first", 3, 3) + save_function("out")
                  + ["type e"] + load("out") + SAVE_MENU + save_rows("again", 3, 3) + QUIT)
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertFalse(result.shown("Press Return:"), "a message was shown")

        expressions = saved_lines(directory, "out.fun")[1:4]
        self.assertEqual([e.upper() for e in expressions[:2]], [BIG_AND_SMALL.upper(), MINUSES.upper()])
        # A form that reads back as the same surface is still the printed one.
        self.assertEqual(expressions[2], "(3.14159*U+V)")
        first = saved_lines(directory, "first.row")
        again = saved_lines(directory, "again.row")
        self.assertEqual(len(first), 3 * 4 + 1)
        x_and_y = [line.split()[:2] for line in first]
        self.assertEqual(x_and_y, [line.split()[:2] for line in again])

        captions = [t.text for t in result.texts() if t.text.startswith(("X(u, v) = ", "Y(u, v) = "))]
        self.assertIn("X(u, v) = " + expressions[0], captions)
        self.assertIn("Y(u, v) = " + expressions[1], captions)
        self.assertNotIn("X(u, v) = (U*1e+06+V*1e-05)", captions)


if __name__ == "__main__":
    unittest.main()
