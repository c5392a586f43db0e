"""A relocatable install: the tree `cmake --install` makes under a prefix,
moved elsewhere, still finds its help file in share/varilume beside bin, and
renders from there as from the build."""

import os
import shutil
import subprocess
import unittest

from cli_run import cli, example
from varilume_run import BINARY, fresh_dir

BUILD_DIR = os.path.dirname(BINARY)


def scripted(binary, script, directory):
    """A scripted run of binary in directory; (status, texts drawn)."""
    with open(os.path.join(directory, ".script"), "w") as f:
        f.write("\n".join(script) + "\n")
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update({"VARILUME_SCRIPT": os.path.join(directory, ".script"),
                        "VARILUME_TRACE": os.path.join(directory, ".trace"), "PATH": "/usr/bin:/bin"})
    done = subprocess.run([binary], cwd=directory, env=environment, capture_output=True, timeout=120)
    with open(os.path.join(directory, ".trace"), encoding="latin-1") as f:
        texts = [line.split(" ", 4)[4] for line in f.read().splitlines()
                 if line.startswith("text ") and line.split(" ")[3] != "0"]
    return done.returncode, texts


class RelocatableInstall(unittest.TestCase):
    def test_moved_install_finds_its_help_file(self):
        root = fresh_dir()
        first = os.path.join(root, "first")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", first], check=True,
                       capture_output=True, timeout=120)
        self.assertTrue(os.path.isfile(os.path.join(first, "share", "varilume", "Varilume.hlp")))
        moved = os.path.join(root, "elsewhere", "tree")
        os.makedirs(os.path.dirname(moved))
        shutil.move(first, moved)
        binary = os.path.join(moved, "bin", "varilume")
        # Nothing beside the program: only the installed data directory has it.
        self.assertFalse(os.path.exists(os.path.join(moved, "bin", "Varilume.hlp")))

        work = fresh_dir()
        status, texts = scripted(binary, ["key h"] + ["key Return"] * 12 + ["key Alt-Q"], work)
        self.assertEqual(status, 0)
        self.assertNotIn("No Help File Available", texts)
        self.assertIn(" The main menu", texts)

        # Taken away, the help file is missed: the test sees the installed one.
        os.remove(os.path.join(moved, "share", "varilume", "Varilume.hlp"))
        status, texts = scripted(binary, ["key h", "key Return", "key Alt-Q"], work)
        self.assertIn("No Help File Available", texts)

        done = cli(["render", example("sphere"), "-o", "sphere.png"], work, binary=binary)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertTrue(os.path.isfile(os.path.join(work, "sphere.png")))


if __name__ == "__main__":
    unittest.main()
