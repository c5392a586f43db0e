"""The manual page, the bash completion and the desktop entry against the
program they describe: every option of the program's own usage text, every
setting and environment variable it reads, and its version appear in them, so
an option added to the program without them fails here. Checked from the
sources, without building the package (package_test.py checks the .deb)."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from package_files import (COMPLETION, MANUAL, PACKAGING, complete, manual_text, program,
                           usage_choices, usage_forms, usage_options)
from varilume_run import SOURCE_DIR


def whole_word(word, text):
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text) is not None


class ManualPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text, cls.warnings = manual_text()

    def test_man_shows_it_without_a_warning(self):
        self.assertEqual(self.warnings, "")
        self.assertIn("varilume - interactive plotter of parametric surfaces", self.text)
        # No word is broken over two lines: an option broken so reads wrong,
        # and the checks below would not find it.
        self.assertEqual([line for line in self.text.splitlines() if line.endswith("\u2010")], [])

    def test_every_option_and_listed_value_of_the_usage_is_described(self):
        options = usage_options()
        # The usage text is read, not a copy of it: a few options every
        # version has must be among what was read.
        self.assertTrue({"--scale", "--grid", "-o", "-z", "--help"} <= set(options), options)
        missing = [o for o in options if not whole_word(o, self.text)]
        self.assertEqual(missing, [], "options of --help missing from varilume.1")
        for form, usage in usage_forms().items():
            for option, words in usage_choices(usage).items():
                with self.subTest(form=form, option=option):
                    self.assertEqual([w for w in words if not whole_word(w, self.text)], [])

    def test_every_setting_and_environment_variable_is_described(self):
        # The settings as -z lists them: a tab, the key, blanks, "=".
        listing = program("-z").stderr
        settings = re.findall(r"^\t(\w+)\s+=", listing, re.MULTILINE)
        self.assertIn("NumOfIsoLines", settings)
        variables = set()
        for source in Path(SOURCE_DIR, "src").rglob("*.cpp"):
            variables |= set(re.findall(r'getenv\("(VARILUME_\w+)"\)', source.read_text()))
        self.assertIn("VARILUME_SCRIPT", variables)
        missing = [name for name in settings + sorted(variables) if not whole_word(name, self.text)]
        self.assertEqual(missing, [])

    def test_the_manual_and_the_changelog_carry_the_programs_version(self):
        version = program("--version").stdout.split()[1]
        header = Path(MANUAL).read_text().split("\n.TH ", 1)[1].splitlines()[0]
        self.assertIn('"Varilume %s"' % version, header)
        first = Path(PACKAGING, "changelog").read_text().splitlines()[0]
        self.assertEqual(first.split()[:2], ["varilume", "(%s)" % version])


class BashCompletion(unittest.TestCase):
    def test_completes_the_forms_options_and_values(self):
        cases = [
            ("varilume re", ["render"]),
            ("varilume --", ["--help", "--version"]),
            ("varilume mesh x.fun --cl", ["--closed"]),
            ("varilume mesh x.fun --closed ", ["u", "uv", "v"]),
            ("varilume render x.fun --driver eg", ["ega", "ega64", "egamono"]),
            ("varilume render x.fun --scale ", []),
            ("varilume render x.fun --cl", []),       # an option of mesh only
            ("varilume x -", ["-z"]),                 # the interactive program
            ("varilume --version ", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(complete(line), expected)

    def test_every_option_and_listed_value_of_each_form_is_completed(self):
        forms = {form: usage for form, usage in usage_forms().items() if form in ("render", "mesh")}
        self.assertEqual(sorted(forms), ["mesh", "render"])
        for form, usage in forms.items():
            with self.subTest(form=form):
                options = sorted(set(re.findall(r"(?<![\w-])(--?[a-z][a-z0-9-]*)", usage)))
                self.assertEqual(sorted(set(options) - set(complete("varilume %s x.fun -" % form))), [])
                for option, words in usage_choices(usage).items():
                    self.assertEqual(complete("varilume %s x.fun %s " % (form, option)), sorted(words))

    def test_file_names_by_what_each_place_takes(self):
        directory = Path(tempfile.mkdtemp(prefix="varilume-"))
        for name in ("a.fun", "b.png", "c.obj", "d.txt", "e.PPM"):
            (directory / name).write_text("")
        (directory / "sub").mkdir()
        try:
            cases = [
                ("varilume render ", ["a.fun", "sub/"]),
                ("varilume render a.fun -o ", ["b.png", "e.PPM", "sub/"]),
                ("varilume mesh a.fun -o ", ["c.obj", "sub/"]),
            ]
            for line, expected in cases:
                with self.subTest(line=line):
                    # Directories come back without the slash bash adds on display.
                    self.assertEqual(complete(line, cwd=directory),
                                     sorted(w.rstrip("/") for w in expected))
        finally:
            shutil.rmtree(directory)


class DesktopEntry(unittest.TestCase):
    def test_the_entry_is_valid_and_starts_the_program(self):
        entry = os.path.join(PACKAGING, "varilume.desktop")
        done = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        keys = dict(line.split("=", 1) for line in Path(entry).read_text().splitlines() if "=" in line)
        self.assertEqual((keys["Exec"], keys["Icon"], keys["Terminal"]), ("varilume", "varilume", "false"))


if __name__ == "__main__":
    unittest.main()
