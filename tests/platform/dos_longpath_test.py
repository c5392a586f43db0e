"""A start directory deeper than the system's path limit still holds the
configuration file the program reads, and its error messages name the file
by its full path."""

import os
import subprocess
import unittest

from varilume_run import BINARY, fresh_dir

# Each level is a name of 200 characters; 30 levels make a path far beyond
# the 4096 bytes a single system call takes.
LEVEL = "d" * 200
DEPTH = 30


class LongStartDirectory(unittest.TestCase):
    def setUp(self):
        self.top = fresh_dir("varilume-deep-")
        self.back = os.open(".", os.O_RDONLY)
        # The path is too long to name at once: it is made and entered one
        # level at a time, and the program inherits it as its directory.
        os.chdir(self.top)
        for _ in range(DEPTH):
            os.mkdir(LEVEL)
            os.chdir(LEVEL)
        self.full = os.path.join(self.top, *([LEVEL] * DEPTH))
        self.assertGreater(len(self.full), 4096)

    def tearDown(self):
        os.fchdir(self.back)
        os.close(self.back)

    def start(self, config, *args):
        with open("varilume.cfg", "w") as f:
            f.write(config)
        environment = {"PATH": "/usr/bin:/bin", "VARILUME_SCRIPT": "/dev/null"}
        return subprocess.run([BINARY, *args], env=environment, capture_output=True,
                              timeout=60, encoding="latin-1")

    def test_the_configuration_file_there_is_read(self):
        result = self.start("NumOfSamples 33\nUMin -2.5\n", "-z")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("No config. file", result.stderr)
        listing = {line.split()[0]: line.split()[-1] for line in result.stderr.splitlines()
                   if line.strip()}
        self.assertEqual(listing["NumOfSamples"], "33")
        self.assertEqual(float(listing["UMin"]), -2.5)

    def test_an_error_names_the_file_by_its_full_path(self):
        result = self.start("NumOfSamples 33\nNoSuchKey 1\n", "-z")
        self.assertEqual(result.returncode, 99, result.stderr)
        self.assertIn("Config. file error [%s line 2]: No such set up option"
                      % os.path.join(self.full, "varilume.cfg"), result.stderr)


if __name__ == "__main__":
    unittest.main()
