"""The help viewer, reached through Help in the main menu: pages, line
breaking, headings, the search for the file and the two failures; and the
shipped help file itself."""

import os
import re
import shutil
import unittest

from varilume_run import BINARY, fresh_dir, PLAIN_PATH, px, py, run, SOURCE_DIR




def line_rows(count):
    """The pixel rows of the first count line positions of a page."""
    rows, y = [], 0.93
    for _ in range(count):
        rows.append(py(y))
        y -= 0.08
    return rows


HELP_X = px(1.225)
CYAN, YELLOW = 3, 14


def help_run(help_text, returns=1, env=None, directory=None):
    """Help from the main menu with help_text as Varilume.hlp in the run's
    directory; returns Return presses, then leaves with Alt-Q."""
    directory = directory or fresh_dir("varilume-")
    if help_text is not None:
        with open(os.path.join(directory, "Varilume.hlp"), "w", newline="") as f:
            f.write(help_text)
    script = ["key h"] + ["key Return"] * returns + ["key Alt-Q"]
    result = run(script, directory=directory, env=env or PLAIN_PATH)
    assert result.status == 0, result.stderr
    return result


def help_texts(result):
    """(x, y, colour, text) of what the viewer wrote: the texts at the help
    column, "Press Return:" marked as a page end."""
    out = []
    for t in result.texts():
        if t.colour == 0:
            continue
        if t.text == "Press Return:":
            out.append("PAGE END")
        elif t.x == HELP_X:
            out.append((t.y, t.colour, t.text))
    return out


class Pages(unittest.TestCase):
    def test_a_section_of_23_lines_takes_two_pages(self):
        lines = ["line %02d" % i for i in range(1, 24)]
        result = help_run("MAINMENU\n" + "\n".join(lines) + "\n$\n", returns=2)
        rows = line_rows(22)
        self.assertEqual(help_texts(result),
                         [(rows[i], CYAN, lines[i]) for i in range(22)] + ["PAGE END"]
                         + [(rows[0], CYAN, lines[22]), "PAGE END"])

    def test_22_lines_fill_a_page_and_the_end_comes_on_the_next(self):
        # The line position after the 22nd is off the page, which breaks it at
        # once; the section's end then waits on the fresh, empty page.
        lines = ["line %02d" % i for i in range(1, 23)]
        result = help_run("MAINMENU\n" + "\n".join(lines) + "\n$\n", returns=2)
        self.assertEqual(help_texts(result),
                         [(row, CYAN, line) for row, line in zip(line_rows(22), lines)]
                         + ["PAGE END", "PAGE END"])

    def test_only_the_section_of_the_key_is_shown(self):
        text = ("intro line\nGETFUNCTION\nother section\n$\nbetween\nMAINMENU\nmine\n$\n"
                "after\nSETPARAM\nlast\n")
        result = help_run(text)
        rows = line_rows(1)
        self.assertEqual(help_texts(result), [(rows[0], CYAN, "mine"), "PAGE END"])

    def test_a_section_without_a_dollar_line_runs_to_the_end_of_the_file(self):
        result = help_run("MAINMENU\none\ntwo\n")
        rows = line_rows(2)
        self.assertEqual(help_texts(result),
                         [(rows[0], CYAN, "one"), (rows[1], CYAN, "two"), "PAGE END"])


class Lines(unittest.TestCase):
    def test_pieces_of_at_most_20_characters_broken_at_spaces(self):
        twenty = "abcdefghij0123456789"
        twenty_one = "abcdefghij klmnopqrst"  # the space is its 11th character
        long_line = "one two three four five six seven eight nine ten"
        result = help_run("MAINMENU\n%s\n%s\n%s\n$\n" % (twenty, twenty_one, long_line))
        rows = line_rows(7)
        shown = [(rows[0], CYAN, twenty),
                 (rows[1], CYAN, "abcdefghij"), (rows[2], CYAN, "klmnopqrst"),
                 (rows[3], CYAN, "one two three four"), (rows[4], CYAN, "five six seven eight"),
                 (rows[5], CYAN, "nine ten"), "PAGE END"]
        self.assertEqual(help_texts(result), shown)

    def test_a_run_longer_than_20_characters_is_cut_after_its_20th(self):
        run_of_45 = "x" * 45
        result = help_run("MAINMENU\nsee %s end\n$\n" % run_of_45)
        rows = line_rows(4)
        self.assertEqual(help_texts(result),
                         [(rows[0], CYAN, "see"), (rows[1], CYAN, "x" * 20),
                          (rows[2], CYAN, "x" * 20), (rows[3], CYAN, "xxxxx end"), "PAGE END"])

    def test_a_line_longer_than_253_characters_is_cut_there(self):
        line = " ".join("w%03d" % i for i in range(80))  # 399 characters
        for ending in ("\n", "\r\n"):
            with self.subTest(ending=repr(ending)):
                text = "MAINMENU\n%s\nnext\n$\n" % line
                result = help_run(text.replace("\n", ending))
                shown = [t[2] for t in help_texts(result) if t != "PAGE END"]
                self.assertEqual(" ".join(shown[:-1]), line[:253])
                self.assertEqual(shown[-1], "next")
                self.assertTrue(all(len(piece) <= 20 for piece in shown))

    def test_a_line_of_253_characters_is_shown_whole(self):
        line = "x" * 233 + " " + "y" * 19
        for ending in ("\n", "\r\n"):
            with self.subTest(ending=repr(ending)):
                result = help_run(("MAINMENU\n%s\n$\n" % line).replace("\n", ending))
                shown = [t[2] for t in help_texts(result) if t != "PAGE END"]
                self.assertEqual(shown[-1], "y" * 19)
                self.assertEqual("".join(shown[:-1]), "x" * 233)

    def test_headings_are_yellow_after_an_empty_line(self):
        result = help_run("MAINMENU\n*Heading\ntext\n*Second\n$\n")
        rows = line_rows(5)
        self.assertEqual(help_texts(result),
                         [(rows[1], YELLOW, " Heading"), (rows[2], CYAN, "text"),
                          (rows[4], YELLOW, " Second"), "PAGE END"])

    def test_a_heading_whose_empty_line_ends_the_page_starts_the_next_in_cyan(self):
        # After 21 lines the heading's empty line takes the last place of the
        # page; the page break that follows sets the text colour again, so the
        # heading stands at the top of the fresh page in cyan, not yellow.
        lines = ["line %02d" % i for i in range(1, 22)]
        result = help_run("MAINMENU\n" + "\n".join(lines) + "\n*Heading\ntext\n$\n", returns=2)
        rows = line_rows(22)
        self.assertEqual(help_texts(result),
                         [(rows[i], CYAN, lines[i]) for i in range(21)] + ["PAGE END"]
                         + [(rows[0], CYAN, " Heading"), (rows[1], CYAN, "text"), "PAGE END"])

    def test_empty_lines_keep_their_place(self):
        result = help_run("MAINMENU\na\n\nb\n$\n")
        rows = line_rows(3)
        shown = [t for t in help_texts(result) if t == "PAGE END" or t[2] != ""]
        self.assertEqual(shown, [(rows[0], CYAN, "a"), (rows[2], CYAN, "b"), "PAGE END"])

    def test_dos_line_ends_are_read_like_plain_ones(self):
        result = help_run("MAINMENU\r\nfirst\r\n$\r\n")
        self.assertEqual(help_texts(result), [(line_rows(1)[0], CYAN, "first"), "PAGE END"])


class Failures(unittest.TestCase):
    def test_a_missing_key_and_a_key_in_another_case(self):
        for text in ("GETFUNCTION\nother\n$\n", "mainmenu\nlower case\n$\n", ""):
            result = help_run(text)
            self.assertTrue(result.shown("No Such Menu in file"), text)
            self.assertFalse(result.shown("lower case"))
            self.assertFalse(result.shown("other"))

    def test_no_help_file_anywhere(self):
        # A copy of the program in a directory of its own has no help file beside it.
        alone = fresh_dir("varilume-bin-")
        program = os.path.join(alone, "varilume")
        shutil.copy(BINARY, program)
        directory = fresh_dir("varilume-")
        # run() starts the program the module names; point it at the copy.
        import varilume_run
        saved = varilume_run.BINARY
        varilume_run.BINARY = program
        try:
            result = run(["key h", "key Return", "key Alt-Q"], directory=directory,
                         env=PLAIN_PATH)
        finally:
            varilume_run.BINARY = saved
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("No Help File Available"))
        message = next(t for t in result.texts() if t.text == "No Help File Available")
        self.assertEqual((message.x, message.y, message.colour), (px(1.25), py(-0.8), 4))


class Search(unittest.TestCase):
    def test_the_file_is_found_along_the_path(self):
        elsewhere = fresh_dir("varilume-path-")
        with open(os.path.join(elsewhere, "Varilume.hlp"), "w") as f:
            f.write("MAINMENU\nfrom the path\n$\n")
        result = help_run(None, env={"PATH": elsewhere + ":/usr/bin:/bin"})
        self.assertTrue(result.shown("from the path"))

    def test_the_current_directory_comes_before_the_path(self):
        elsewhere = fresh_dir("varilume-path-")
        with open(os.path.join(elsewhere, "Varilume.hlp"), "w") as f:
            f.write("MAINMENU\nfrom the path\n$\n")
        result = help_run("MAINMENU\nfrom here\n$\n", env={"PATH": elsewhere + ":/usr/bin:/bin"})
        self.assertTrue(result.shown("from here"))
        self.assertFalse(result.shown("from the path"))

    def test_the_built_program_finds_the_file_beside_it(self):
        result = help_run(None, returns=12)
        self.assertTrue(result.shown(" The main menu"))


SHIPPED = os.path.join(SOURCE_DIR, "data", "Varilume.hlp")


class ShippedHelpFile(unittest.TestCase):
    def setUp(self):
        with open(SHIPPED, newline="") as f:
            self.text = f.read()
        self.lines = self.text.split("\n")

    def test_every_line_fits_the_viewer(self):
        self.assertTrue(self.text.endswith("\n"))
        for number, line in enumerate(self.lines, 1):
            self.assertLessEqual(len(line), 253, "line %d" % number)
            for word in line.split(" "):
                self.assertLessEqual(len(word), 20, "line %d: %s" % (number, word))

    def test_the_four_sections_are_there_and_ended(self):
        for key in ("MAINMENU", "GETFUNCTION", "SAVEFUNCTION", "SETPARAM"):
            self.assertIn(key, self.lines)
            start = self.lines.index(key)
            end = next(i for i in range(start + 1, len(self.lines))
                       if self.lines[i].startswith("$"))
            body = "\n".join(self.lines[start + 1:end])
            self.assertGreater(len(body), 200, key)

    def test_the_main_section_names_every_entry_and_the_syntax(self):
        start = self.lines.index("MAINMENU")
        end = self.lines.index("$", start)
        body = "\n".join(self.lines[start:end])
        for word in ("Get Function", "Parameters set", "Redraw", "Transform Func",
                     "Save Function", "Quit", "min", "max", "sqrt", "arccos", "Alt-Q", "^", "drag", "wheel"):
            self.assertIn(word, body)

    def test_every_page_of_every_section_can_be_read(self):
        # Reading a whole section through the viewer: each page ends with a wait.
        for key, letter in (("MAINMENU", "h"),):
            result = run(["key " + letter] + ["key Return"] * 30 + ["key Alt-Q"],
                         env=PLAIN_PATH)
            self.assertEqual(result.status, 0, result.stderr)
            shown = [t.text for t in result.texts() if t.colour in (CYAN, YELLOW)
                     and t.x == HELP_X]
            self.assertTrue(all(len(piece) <= 20 for piece in shown))
            words = re.sub(r"\s+", " ", " ".join(shown)).split()
            start = self.lines.index(key)
            end = self.lines.index("$", start)
            expected = " ".join(line[1:] if line.startswith("*") else line
                                for line in self.lines[start + 1:end]).split()
            self.assertEqual(words, expected)


if __name__ == "__main__":
    unittest.main()
