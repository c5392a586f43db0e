"""Nothing lost, whatever ends a save, through the real program: an exit in a
writer's dialogue, a file-size limit, memory short, an interrupt, a
temporary swapped for a link, a target made read-only or a matrix file that
cannot be written leave the old files byte for byte and no temporary beside
them; a save clears the temporaries that killed runs left; a replaced file
keeps no set-id bit; and what is saved loads back."""

import os
import re
import signal
import stat
import subprocess
import sys
import time
import unittest

import varilume_run
from varilume_run import PLAIN_PATH, run
from save_test import answer, load, PLANE, QUIT, save_function, save_polys, save_rows, SAVE_MENU
from safe_save_test import make_dir, run_limited

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))
sys.path.insert(0, os.path.join(HERE, "..", "view"))
from cli_run import cli  # noqa: E402
from drag_test import saved_matrix  # noqa: E402
from view_script import default_view, multiply, scale  # noqa: E402

OLD = "old contents, kept\n"
TEMPORARY = re.compile(r"^\..*\.tmp$")
LOW_TONES = [(400, 300), (100, 300)]  # the GIF dump's failure
# A surface whose grid takes a while: the command line's export of it is
# under way long enough for a test to act while its temporary exists.
SLOW_GRID = ["--grid", "1000x1000"]

# Runs the program after the second argument with regular files limited to
# the size in the first; the signal a write past the limit raises is left
# as the system has it, so that only the program can keep it from ending
# the run.
SIZE_LIMIT = """import os, resource, signal, sys
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
size = int(sys.argv[1])
resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
os.execv(sys.argv[2], sys.argv[2:])
"""

# The same with the address space limited to the bytes in the first argument.
MEMORY_LIMIT = """import os, resource, sys
size = int(sys.argv[1])
resource.setrlimit(resource.RLIMIT_AS, (size, size))
os.execv(sys.argv[2], sys.argv[2:])
"""

MB = 1024 * 1024


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read().decode("latin-1")


def temporaries(directory):
    return sorted(n for n in os.listdir(directory) if TEMPORARY.match(n))


def limited(limit_kind, size):
    """preexec_fn for a command-line run under a limit."""
    import resource

    def apply():
        resource.setrlimit(limit_kind, (size, size))
    return apply


def memory_test_binary(test, size):
    """The optimised build scripts/test makes (VARILUME_OPTIMISED_BINARY),
    else the binary under test, whichever can start under an address-space
    limit of size; skips test when neither can, as a sanitizer build cannot
    (its shadow memory alone is larger)."""
    import resource
    for binary in (os.environ.get("VARILUME_OPTIMISED_BINARY", ""), varilume_run.BINARY):
        if not binary or not os.path.exists(binary):
            continue
        probe = subprocess.run([binary, "--version"], capture_output=True,
                               preexec_fn=limited(resource.RLIMIT_AS, size))
        if probe.returncode == 0:
            return binary
    test.skipTest("no build at hand runs under a memory limit (a sanitizer build cannot)")


class KeepsTheOldFiles:
    """Checks shared by every case: the old files as they were, no temporary."""

    def assertKept(self, directory, files):
        for name, text in files.items():
            self.assertEqual(read(directory, name), text, name)
        self.assertEqual(temporaries(directory), [])


class DialogueExits(unittest.TestCase, KeepsTheOldFiles):
    """A run that ends while a writer asks its questions (here the script is
    used up, which ends the run as closing the window does) finds no file of
    that writer made yet."""

    def test_an_exit_at_each_question_leaves_no_temporary(self):
        cases = [
            ("sample grid, first count", "out.row", ["type s"] + answer("out")),
            ("sample grid, second count", "out.row", ["type s"] + answer("out") + answer("3")),
            ("polygon, Save normals", "out.ply", ["type p"] + answer("out")),
            ("polygon, Flip normal dir", "out.ply", ["type p"] + answer("out") + answer("y")),
            ("polygon, Closed In U", "out.ply", ["type p"] + answer("out") + answer("") + answer("3")
             + answer("3")),
        ]
        for label, target, steps in cases:
            with self.subTest(label):
                files = {"surf.fun": PLANE, target: OLD, "out.mat": OLD}
                directory = make_dir(files)
                result = run(load("surf") + SAVE_MENU + steps, directory=directory, env=PLAIN_PATH)
                self.assertEqual(result.status, 2)
                self.assertIn("Input script ended", result.stderr)
                self.assertKept(directory, files)


class Pairs(unittest.TestCase, KeepsTheOldFiles):
    """A file and its matrix file are one save: when the matrix file cannot
    be written the old file stays too."""

    def test_a_matrix_file_that_cannot_be_made_keeps_the_old_pair(self):
        cases = [("sample grid", "out.row", save_rows("out", 2, 2)),
                 ("polygon", "out.ply", save_polys("out", 2, 2))]
        for label, target, steps in cases:
            with self.subTest(label):
                files = {"surf.fun": PLANE, target: OLD}
                directory = make_dir(files)
                os.mkdir(os.path.join(directory, "out.mat"))  # in the way of the matrix file
                result = run(load("surf") + SAVE_MENU + steps + ["key Return"] + QUIT,
                             directory=directory, env=PLAIN_PATH)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertTrue(result.shown("Cannt open Mat. file"))
                self.assertFalse(result.shown("Cannt create file"))
                self.assertKept(directory, files)
                # The menu came back, and the next save of the pair succeeds.
                os.rmdir(os.path.join(directory, "out.mat"))
                result = run(load("surf") + SAVE_MENU + steps + QUIT, directory=directory, env=PLAIN_PATH)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertNotEqual(read(directory, target), OLD)
                self.assertTrue(os.path.isfile(os.path.join(directory, "out.mat")))

    def test_the_command_line_polygon_file_and_its_matrix_file_commit_together(self):
        files = {"surf.fun": PLANE, "out.ply": OLD}
        directory = make_dir(files)
        os.mkdir(os.path.join(directory, "out.mat"))
        completed = cli(["mesh", "surf.fun", "--polygon-file", "out.ply"], directory)
        self.assertEqual(completed.returncode, 2, completed.stderr)
        self.assertIn("out.mat: Cannt open Mat. file", completed.stderr)
        self.assertKept(directory, files)


class Replacing(unittest.TestCase, KeepsTheOldFiles):
    def test_the_new_file_keeps_only_the_permission_bits(self):
        cases = [("function", "out.fun", save_function("out")),
                 ("sample grid", "out.row", save_rows("out", 2, 2)),
                 ("polygon", "out.ply", save_polys("out", 2, 2)),
                 ("GIF dump", "out.gif", ["type g"] + answer("out"))]
        for label, target, steps in cases:
            with self.subTest(label):
                directory = make_dir({"surf.fun": PLANE, target: OLD})
                os.chmod(os.path.join(directory, target), 0o6777)
                if stat.S_IMODE(os.stat(os.path.join(directory, target)).st_mode) != 0o6777:
                    self.skipTest("this file system keeps no set-id bits")
                result = run(load("surf") + SAVE_MENU + steps + QUIT, directory=directory, env=PLAIN_PATH)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertNotEqual(read(directory, target), OLD)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(directory, target)).st_mode), 0o777)

    def test_a_save_removes_the_temporaries_killed_runs_left_of_its_target(self):
        gone = ".out.ply.999999999.0.tmp"            # a process number no system gives
        live = ".out.ply.%d.3.tmp" % os.getpid()     # this test's own: a save in progress
        other = [".other.ply.999999999.0.tmp",       # another target's
                 ".out.ply.999999999.tmp",           # not a temporary's name
                 "out.ply.999999999.0.tmp"]
        files = {"surf.fun": PLANE, gone: "stray", live: "in progress"}
        files.update({name: "kept" for name in other})
        directory = make_dir(files)
        result = run(load("surf") + SAVE_MENU + save_polys("out", 2, 2) + QUIT,
                     directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        names = set(os.listdir(directory))
        self.assertNotIn(gone, names)
        self.assertIn(live, names)
        for name in other:
            self.assertIn(name, names)


class CommandLineFaults(unittest.TestCase, KeepsTheOldFiles):
    def test_a_math_fault_while_the_normals_are_derived_is_status_3(self):
        # Each derivative meets the fault while its constants are folded.
        cases = [("u+sqrt(-1)", "DOMAIN err, func. pow"),
                 ("arcsin(2)*u", "DOMAIN err, func. pow"),
                 ("exp(1000)*u", "O.F. err, func. exp")]
        for z, message in cases:
            with self.subTest(z):
                files = {"surf.fun": "u\nv\n%s\n0\n1\n0\n1\n3\n4\n" % z, "out.obj": OLD}
                directory = make_dir(files)
                completed = cli(["mesh", "surf.fun", "-o", "out.obj", "--normals"], directory)
                self.assertEqual(completed.returncode, 3, completed.stderr)
                self.assertEqual(completed.stderr, "surf.fun: %s\n" % message)
                self.assertKept(directory, files)


class CommandLineExport(unittest.TestCase, KeepsTheOldFiles):
    """An export of the command line is long enough to act on while its
    temporary stands beside the old file."""

    def start(self, directory, output, **options):
        environment = dict(os.environ, PATH="/usr/bin:/bin")
        return subprocess.Popen([varilume_run.BINARY, "mesh", "surf.fun", "-o", output, *SLOW_GRID],
                                cwd=directory, env=environment, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, **options)

    def wait_for_temporary(self, process, directory):
        while process.poll() is None:
            found = temporaries(directory)
            if found:
                return found[0]
            time.sleep(0.001)
        self.fail("the export ended before its temporary was seen: %s" % process.stderr.read())

    def test_an_interrupt_removes_the_temporary_and_ends_with_its_signal(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                files = {"surf.fun": PLANE, "out.obj": OLD}
                directory = make_dir(files)
                process = self.start(directory, "out.obj")
                self.wait_for_temporary(process, directory)
                process.send_signal(number)
                process.communicate(timeout=120)
                self.assertEqual(process.returncode, -number)
                self.assertKept(directory, files)

    def test_a_temporary_swapped_for_a_link_is_not_put_in_place(self):
        files = {"surf.fun": PLANE, "out.obj": OLD, "elsewhere": "not to be touched\n"}
        directory = make_dir(files)
        process = self.start(directory, "out.obj")
        name = self.wait_for_temporary(process, directory)
        swapped = os.path.join(directory, name + ".swap")
        os.symlink("elsewhere", swapped)
        os.rename(swapped, os.path.join(directory, name))
        _, error = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 2, error)
        self.assertIn("out.obj: Cannt create file", error)
        self.assertKept(directory, files)

    def test_a_target_made_read_only_during_the_export_stays(self):
        files = {"surf.fun": PLANE, "out.obj": OLD}
        directory = make_dir(files)
        options = {}
        if os.geteuid() == 0:
            # Root may write any file: the export runs as nobody, in a
            # directory nobody may write.
            os.chmod(directory, 0o777)
            for name in files:
                os.chmod(os.path.join(directory, name), 0o666)
            options["preexec_fn"] = lambda: (os.setgid(65534), os.setuid(65534))
        process = self.start(directory, "out.obj", **options)
        self.wait_for_temporary(process, directory)
        os.chmod(os.path.join(directory, "out.obj"), 0o444)
        _, error = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 2, error)
        self.assertIn("out.obj: Cannt create file", error)
        self.assertKept(directory, files)


class Limits(unittest.TestCase, KeepsTheOldFiles):
    """A size limit is a write error, memory short a failure like a full
    disk: the writer's own message, never an end by a signal or an abort."""

    def test_a_size_limit_is_the_command_lines_write_error(self):
        import resource
        cases = [(["render", "surf.fun", "-o", "out.ppm"], "out.ppm"),
                 (["render", "surf.fun", "-o", "out.gif"], "out.gif"),
                 (["mesh", "surf.fun", "-o", "out.obj"], "out.obj"),
                 (["mesh", "surf.fun", "-o", "out.stl"], "out.stl")]
        for args, target in cases:
            with self.subTest(target):
                files = {"surf.fun": PLANE, target: OLD}
                directory = make_dir(files)
                completed = subprocess.run([varilume_run.BINARY, *args], cwd=directory, capture_output=True,
                                           text=True, preexec_fn=limited(resource.RLIMIT_FSIZE, 200))
                self.assertEqual(completed.returncode, 2, completed.stderr)
                self.assertIn(target + ": Cannt create file", completed.stderr)
                self.assertKept(directory, files)

    def test_a_size_limit_is_each_writers_failure(self):
        cases = [("sample grid", "out.row", save_rows("out", 30, 30) + ["key Return"], "Cannt create file"),
                 ("polygon", "out.ply", save_polys("out", 30, 30, closed_u=False, closed_v=False)
                  + ["key Return"], "Cannt create file"),
                 ("GIF dump", "out.gif", ["type g"] + answer("out"), None)]
        for label, target, steps, message in cases:
            with self.subTest(label):
                files = {"surf.fun": PLANE, target: OLD}
                directory = make_dir(files)
                result = run_limited(load("surf") + SAVE_MENU + steps + QUIT, directory, 2000,
                                     limiter_text=SIZE_LIMIT)
                self.assertEqual(result.status, 0, result.stderr)
                if message is None:
                    self.assertEqual(result.beeps()[-2:], LOW_TONES)
                else:
                    self.assertTrue(result.shown(message))
                self.assertKept(directory, files)

    def test_memory_short_on_the_command_line_is_status_2_and_nothing_written(self):
        import resource
        for limit in (200 * MB, 400 * MB):
            with self.subTest(limit=limit // MB):
                binary = memory_test_binary(self, limit)
                files = {"surf.fun": PLANE, "out.obj": OLD}
                directory = make_dir(files)
                # A solid of the densest grid: its two walls need more than either limit.
                completed = subprocess.run([binary, "mesh", "surf.fun", "-o", "out.obj", *SLOW_GRID, "--thicken", "0.01"],
                                           cwd=directory, capture_output=True, text=True,
                                           preexec_fn=limited(resource.RLIMIT_AS, limit))
                self.assertEqual(completed.returncode, 2, completed.stderr)
                self.assertEqual(completed.stderr, "out.obj: out of memory\n")
                self.assertKept(directory, files)

    def test_memory_short_in_a_polygon_save_is_its_failure_and_the_menu_comes_back(self):
        limit = 60 * MB
        binary = memory_test_binary(self, limit)
        # Long products: their derivatives, and the threads that evaluate
        # them, need more address space than the limit leaves.
        product = "sin(u+v)"
        for k in range(2, 100):
            if len(product) + len("*sin(u+%d*v)" % k) > 990:
                break
            product += "*sin(u+%d*v)" % k
        surface = "u+%s\nv+%s\n%s\n0\n1\n0\n1\n3\n4\n" % (product, product.replace("sin", "cos"), product)
        files = {"surf.fun": surface, "out.ply": OLD}
        directory = make_dir(files)
        steps = save_polys("out", 100, 100, normals=True, closed_u=False, closed_v=False) + ["key Return"]
        tested = varilume_run.BINARY
        varilume_run.BINARY = binary
        try:
            result = run_limited(load("surf") + SAVE_MENU + steps + QUIT, directory, limit,
                                 limiter_text=MEMORY_LIMIT)
        finally:
            varilume_run.BINARY = tested
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("Cannt create file"))
        menus = [t for t in result.texts() if t.text == "Samples <- F(u, v)" and t.colour != 0]
        self.assertEqual(len(menus), 1)  # the writer went back to the pick
        self.assertKept(directory, files)


class LoadsBack(unittest.TestCase):
    """What six decimals would lose is written so that it reads back."""

    def test_tiny_bounds_load_back_as_saved(self):
        # The sampled points show the bounds read back: x is u scaled up.
        surface = "u*10000000\nv\n0\n1e-7\n3e-7\n-2.5e-9\n0.75\n3\n4\n"
        directory = make_dir({"surf.fun": surface})
        result = run(load("surf") + SAVE_MENU + save_function("out") + QUIT, directory=directory,
                     env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        lines = read(directory, "out.fun").splitlines()
        # Each bound beside its pair's largest: the U pair and V's -2.5e-9
        # need more than six decimals, 0.75 keeps them.
        self.assertEqual(lines[4:10], ["1e-07", "3e-07", "-2.5e-09", "0.750000", "3", "4"])
        completed = cli(["mesh", "out.fun", "-o", "out.obj", "--grid", "2x2"], directory)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        xs = sorted({float(line.split()[1]) for line in read(directory, "out.obj").splitlines()
                     if line.startswith("v ")})
        self.assertEqual(xs, [1.0, 3.0])

    def test_a_view_scaled_down_many_times_loads_back(self):
        result, text = saved_matrix(["wheel -75", "idle 1000", "wheel -75", "idle 1000"])
        self.assertEqual(result.status, 0, result.stderr)
        expected = default_view()
        for _ in range(150):
            expected = multiply(expected, scale(1 / 1.1))
        saved = [[float(x) for x in line.split()] for line in text.splitlines()]
        for row, expected_row in zip(saved, expected):
            for value, wanted in zip(row, expected_row):
                self.assertLessEqual(abs(value - wanted), 1e-12 * abs(wanted), text)
        # Six decimals would have kept nothing of the turned and scaled rows.
        self.assertEqual(sum("e-" in line for line in text.splitlines()), 3)
        # The program's own reader takes it back: loaded beside its surface
        # and saved again, the matrix file is the same byte for byte.
        directory = result.directory
        os.rename(os.path.join(directory, "generic.mat"), os.path.join(directory, "small.mat"))
        os.rename(os.path.join(directory, "torus.fun"), os.path.join(directory, "small.fun"))
        again = run(load("small") + SAVE_MENU + save_function("again") + QUIT, directory=directory,
                    env=PLAIN_PATH)
        self.assertEqual(again.status, 0, again.stderr)
        self.assertEqual(read(directory, "again.mat"), text)


if __name__ == "__main__":
    unittest.main()
