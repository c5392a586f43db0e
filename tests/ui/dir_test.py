"""List Files and Change Dir, reached through the Get Function menu."""

import os
import stat
import tempfile
import unittest

from varilume_run import PLAIN_PATH, px, py, run




LIST_X = px(1.25)
MAGENTA, GREEN = 5, 2


def short_directory():
    """A fresh directory whose full path fits one piece of 20 characters."""
    directory = os.path.realpath(tempfile.mkdtemp(prefix="v", dir="/tmp"))
    assert len(directory) <= 20, directory
    return directory


def directory_of_length(length):
    """A fresh directory whose full path has exactly length characters."""
    parent = short_directory()
    name = "d" * (length - len(parent) - 1)
    path = os.path.join(parent, name)
    os.mkdir(path)
    assert len(path) == length
    return path


def make_file(directory, name, size):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(b"x" * size)


def list_files(directory, returns=1):
    """Get Function, List Files, the waits answered, then Exit and Alt-Q."""
    script = ["key g", "key l"] + ["key Return"] * returns + ["key e", "key Alt-Q"]
    result = run(script, directory=directory, env=PLAIN_PATH)
    assert result.status == 0, result.stderr
    return result


def listing(result):
    """What List Files wrote at its column, and "PAGE END" for each wait."""
    out = []
    for t in result.texts():
        if t.colour == 0:
            continue
        if t.text == "Press Return:":
            out.append("PAGE END")
        elif t.x == LIST_X and t.text != "":  # the wait writes its empty message too
            out.append((t.y, t.colour, t.text))
    return out


def rows(first, count):
    return [py(0.9 - 0.09 * (first + k)) for k in range(count)]


class ListFiles(unittest.TestCase):
    def test_sizes_are_whole_kilobytes_rounded_up(self):
        directory = short_directory()
        for name, size in (("zero.fun", 0), ("one.fun", 1), ("kilo.fun", 1024),
                           ("more.fun", 1025), ("other.txt", 5000)):
            make_file(directory, name, size)
        shown = listing(list_files(directory))
        self.assertEqual(shown[0], (py(0.9), MAGENTA, directory))
        files = shown[1:5]
        self.assertEqual([f[0] for f in files], rows(2, 4))
        self.assertEqual(sorted(f[2] for f in files),
                         sorted(["  0k   zero.fun", "  1k   one.fun", "  1k   kilo.fun",
                                 "  2k   more.fun"]))
        self.assertTrue(all(f[1] == GREEN for f in files))
        # Then the directories, which are only "." and "..", and the wait.
        self.assertEqual(sorted(shown[5:7]), sorted([(py(0.9 - 0.09 * 6), GREEN, "<DIR>  ."),
                                                     (py(0.9 - 0.09 * 7), GREEN, "<DIR>  ..")]))
        self.assertEqual(shown[7:], ["PAGE END"])

    def test_no_function_file(self):
        directory = short_directory()
        make_file(directory, "notes.txt", 10)
        os.mkdir(os.path.join(directory, "sub"))
        shown = listing(list_files(directory))
        self.assertEqual(shown[1], (py(0.9 - 0.09 * 2), GREEN, "NO '*.fun' FILE(S)"))
        self.assertEqual(sorted(s[2] for s in shown[2:5]),
                         ["<DIR>  .", "<DIR>  ..", "<DIR>  sub"])
        self.assertEqual(shown[5:], ["PAGE END"])

    def test_hidden_and_read_only_directories_are_left_out(self):
        directory = short_directory()
        for name in ("plain", ".hidden", "locked"):
            os.mkdir(os.path.join(directory, name))
        locked = os.path.join(directory, "locked")
        os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP)
        try:
            shown = [s[2] for s in listing(list_files(directory))[1:] if s != "PAGE END"]
        finally:
            os.chmod(locked, stat.S_IRWXU)
        self.assertIn("<DIR>  plain", shown)
        self.assertNotIn("<DIR>  .hidden", shown)
        # No write bit for anyone: read-only, even for a user who may write anyway.
        self.assertNotIn("<DIR>  locked", shown)

    def test_a_long_directory_is_shown_in_pieces_of_20(self):
        directory = directory_of_length(45)
        shown = listing(list_files(directory))
        self.assertEqual(shown[:3], [(py(0.9), MAGENTA, directory[:20]),
                                     (py(0.81), MAGENTA, directory[20:40]),
                                     (py(0.9 - 0.09 * 2), MAGENTA, directory[40:])])
        # One empty line, then the listing.
        self.assertEqual(shown[3], (py(0.9 - 0.09 * 4), GREEN, "NO '*.fun' FILE(S)"))

    def test_a_full_page_waits_and_the_next_starts_at_the_top(self):
        directory = short_directory()
        for i in range(17):
            make_file(directory, "f%02d.fun" % i, 1)
        shown = listing(list_files(directory, returns=2))
        first_page = shown[1:17]
        self.assertEqual([s[0] for s in first_page], rows(2, 16))
        self.assertEqual(shown[17], "PAGE END")
        # The 17th file opens the second page at the top, then the directories.
        self.assertEqual(shown[18][0], py(0.9))
        self.assertEqual(shown[18][1], GREEN)
        self.assertEqual([s[0] for s in shown[18:21]], rows(0, 3))
        self.assertEqual(shown[21:], ["PAGE END"])
        names = sorted(s[2] for s in first_page + [shown[18]])
        self.assertEqual(names, ["  1k   f%02d.fun" % i for i in range(17)])

    def test_eighteen_lines_make_a_page(self):
        directory = short_directory()
        for i in range(34):
            make_file(directory, "f%02d.fun" % i, 1)
        shown = listing(list_files(directory, returns=3))
        pages = []
        current = []
        for s in shown[1:]:
            if s == "PAGE END":
                pages.append(current)
                current = []
            else:
                current.append(s)
        # 16 files on the first page, 18 on the second, "." and ".." on the third.
        self.assertEqual([len(p) for p in pages], [16, 18, 2])
        self.assertEqual([s[0] for s in pages[1]], rows(0, 18))


class ChangeDir(unittest.TestCase):
    def change(self, directory, answer, after=()):
        typed = ["type " + answer] if answer else []
        script = ["key g", "key c"] + typed + ["key Return"] + list(after)
        script += ["key l", "key Return", "key e", "key Alt-Q"]
        result = run(script, directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        return result

    def listed_directory(self, result):
        """The directory List Files showed last (first piece)."""
        pieces = [t for t in result.texts() if t.colour == MAGENTA and t.x == LIST_X
                  and t.y == py(0.9)]
        return pieces[-1].text

    def test_to_an_existing_directory(self):
        directory = short_directory()
        os.mkdir(os.path.join(directory, "sub"))
        result = self.change(directory, "sub")
        self.assertEqual(self.listed_directory(result), directory + "/sub")
        self.assertFalse(result.shown("No Such Dir!"))
        # The question: the directory above the prompt, then both erased.
        prompt = [t for t in result.texts() if t.text == "Enter New Dir :"]
        self.assertEqual([(t.x, t.y, t.colour) for t in prompt],
                         [(LIST_X, py(-0.7), GREEN), (LIST_X, py(-0.7), 0)])
        shown_dir = [t for t in result.texts() if t.text == directory and t.y == py(-0.52)]
        self.assertEqual([t.colour for t in shown_dir], [GREEN, 0])

    def test_to_a_missing_directory(self):
        directory = short_directory()
        result = self.change(directory, "nosuch", after=["key Return"])
        message = [t for t in result.texts() if t.text == "No Such Dir!"]
        self.assertEqual([(t.x, t.y, t.colour) for t in message],
                         [(LIST_X, py(-0.8), 4), (LIST_X, py(-0.8), 0)])
        self.assertEqual(self.listed_directory(result), directory)

    def test_an_empty_answer_changes_nothing(self):
        directory = short_directory()
        result = self.change(directory, "")
        self.assertFalse(result.shown("No Such Dir!"))
        self.assertEqual(self.listed_directory(result), directory)

    def test_a_drive_letter_is_an_ordinary_path_here(self):
        directory = short_directory()
        result = self.change(directory, "B:", after=["key Return"])
        self.assertTrue(result.shown("No Such Dir!"))
        self.assertFalse(result.shown("No Such Disk!"))
        os.mkdir(os.path.join(directory, "B:"))
        result = self.change(directory, "B:")
        self.assertEqual(self.listed_directory(result), directory + "/B:")

    def test_a_long_directory_is_shown_in_pieces_above_the_prompt(self):
        directory = directory_of_length(45)
        result = self.change(directory, "")
        pieces = [(t.y, t.text) for t in result.texts() if t.colour == GREEN and t.x == LIST_X
                  and t.text in (directory[:20], directory[20:40], directory[40:])]
        self.assertEqual(pieces[:3], [(py(-0.52), directory[:20]),
                                      (py(-0.52 - 0.09), directory[20:40]),
                                      (py(-0.52 - 0.18), directory[40:])])


if __name__ == "__main__":
    unittest.main()
