"""Nothing lost, nothing hangs, through the real program: a pipe named like a
file any reader or writer uses is refused at once with that one's own
failure; a full disk under any writer leaves the old file byte for byte and
nothing beside it; a link is followed and stays."""

import errno
import os
import sys
import threading
import time
import unittest

import varilume_run
from varilume_run import fresh_dir, PLAIN_PATH, run
from save_test import answer, load, PLANE, QUIT, save_function, save_polys, save_rows, SAVE_MENU

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from transform_test import point, SAVE as TRANSFORM_SAVE, QUIT as TRANSFORM_QUIT  # noqa: E402

OLD = "old contents, kept\n"
LOW_TONES = [(400, 300), (100, 300)]  # the GIF dump's failure
TRANSFORM_FAILED = [(700, 200)]

# Runs the program after the second argument with writes to regular files
# limited to the size in the first, as on a full disk.
LIMIT = """import os, resource, signal, sys
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
size = int(sys.argv[1])
resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
os.execv(sys.argv[2], sys.argv[2:])
"""


def save_gif(name):
    return ["type g"] + answer(name)


def transform_save():
    return ["type e", "key t", point(TRANSFORM_SAVE), point(TRANSFORM_QUIT)]


# Each writer: the file it writes for the name "out", and the steps from the
# Save Function menu that save it.
WRITERS = [
    ("function", "out.fun", save_function("out") + ["key Return"]),
    ("sample grid", "out.row", save_rows("out", 2, 2) + ["key Return"]),
    ("polygon", "out.ply", save_polys("out", 2, 2) + ["key Return"]),
    ("GIF dump", "out.gif", save_gif("out")),
]


def make_dir(files):
    directory = fresh_dir("varilume-safe-")
    for name, text in files.items():
        with open(os.path.join(directory, name), "w") as f:
            f.write(text)
    return directory


def visible(directory):
    return sorted(n for n in os.listdir(directory) if not n.startswith("."))


def read(directory, name):
    with open(os.path.join(directory, name)) as f:
        return f.read()


def run_limited(script, directory, limit, mouse=False, limiter_text=LIMIT):
    """run() with every regular file limited to limit bytes (or under another
    limit that limiter_text sets). The trace goes through a pipe, which no
    limit touches, to be read as it comes."""
    trace_pipe = os.path.join(directory, ".trace-pipe")
    os.mkfifo(trace_pipe)
    received = []

    def take_trace():
        with open(trace_pipe, "rb") as f:
            received.append(f.read())

    reader = threading.Thread(target=take_trace, daemon=True)
    reader.start()
    limiter = os.path.join(directory, ".limit.py")
    with open(limiter, "w") as f:
        f.write(limiter_text)
    program = varilume_run.BINARY
    varilume_run.BINARY = sys.executable
    try:
        env = dict(PLAIN_PATH, VARILUME_TRACE=trace_pipe)
        result = run(script, directory=directory, env=env, mouse=mouse,
                     args=(limiter, str(limit), program))
    finally:
        varilume_run.BINARY = program
    # The reader ends when the program closes the pipe at its exit. Only when
    # the program traced nothing does it still wait in its open, for a writer.
    reader.join(2)
    if reader.is_alive():
        try:
            os.close(os.open(trace_pipe, os.O_WRONLY | os.O_NONBLOCK))
        except OSError as error:  # it was done after all, and has let go of the pipe
            if error.errno != errno.ENXIO:
                raise
    reader.join(10)
    result.trace = b"".join(received).decode("latin-1").splitlines()
    os.remove(trace_pipe)
    os.remove(limiter)
    return result


class Pipes(unittest.TestCase):
    """A pipe nobody writes to or reads from would block an open for good."""

    def check_quick(self, script, directory, mouse=False):
        started = time.monotonic()
        result = run(script, directory=directory, env=PLAIN_PATH, mouse=mouse, timeout=30)
        self.assertLess(time.monotonic() - started, 20)
        self.assertEqual(result.status, 0, result.stderr)
        return result

    def test_each_writer_refuses_a_pipe_with_its_own_message(self):
        cases = [(name, steps) for _, name, steps in WRITERS] + [("out.mat", save_function("out"))]
        messages = {"out.fun": "Cannt open Func. file", "out.row": "Cannt create file",
                    "out.ply": "Cannt create file", "out.mat": "Cannt open Mat. file"}
        for pipe, steps in cases:
            with self.subTest(pipe=pipe):
                directory = make_dir({"surf.fun": PLANE})
                os.mkfifo(os.path.join(directory, pipe))
                # One Return for the message, then the menu again and out.
                result = self.check_quick(load("surf") + SAVE_MENU + steps + ["key Return"] + QUIT,
                                          directory)
                if pipe == "out.gif":
                    self.assertEqual(result.beeps(), LOW_TONES)
                else:
                    self.assertTrue(result.shown(messages[pipe]))
                # Refused before the polygon writer asks anything.
                self.assertFalse(result.shown("Save normals:"))
                self.assertTrue(os.path.exists(os.path.join(directory, pipe)))

    def test_generic_mat_as_a_pipe_gives_the_low_tone(self):
        directory = make_dir({"surf.fun": PLANE})
        os.mkfifo(os.path.join(directory, "generic.mat"))
        result = self.check_quick(load("surf") + transform_save() + QUIT[1:], directory, mouse=True)
        self.assertEqual(result.beeps(), TRANSFORM_FAILED)

    def test_each_reader_refuses_a_pipe(self):
        # The function file: "File not found", and the menu goes on.
        directory = make_dir({})
        os.mkfifo(os.path.join(directory, "pipe.fun"))
        result = self.check_quick(["type g", "type f", "type pipe", "key Return", "key Return",
                                   "type e"] + QUIT[1:], directory)
        self.assertTrue(result.shown("File not found"))
        # The matrix file beside a function file: the surface loads in the default view.
        directory = make_dir({"surf.fun": PLANE})
        os.mkfifo(os.path.join(directory, "surf.mat"))
        result = self.check_quick(load("surf") + QUIT[1:], directory)
        self.assertTrue(result.shown("X(u, v) = U"))
        # The help file: the one beside the program is shown instead.
        directory = make_dir({})
        os.mkfifo(os.path.join(directory, "Varilume.hlp"))
        result = self.check_quick(["key h"] + ["key Return"] * 12 + ["type q", "type y"], directory)
        self.assertTrue(result.shown(" The main menu"))

    def test_devices_that_never_end_are_no_function_files(self):
        directory = make_dir({})
        for device in ("zero", "urandom"):
            os.symlink("/dev/" + device, os.path.join(directory, device + ".fun"))
        for device in ("zero", "urandom"):
            with self.subTest(device=device):
                result = self.check_quick(["type g", "type f", "type " + device, "key Return",
                                           "key Return", "type e"] + QUIT[1:], directory)
                self.assertTrue(result.shown("File not found"))


class FullDisk(unittest.TestCase):
    def test_each_writer_leaves_the_old_file_byte_for_byte(self):
        messages = {"out.fun": "Cannt open Func. file", "out.row": "Cannt create file",
                    "out.ply": "Cannt create file"}
        for writer, name, steps in WRITERS:
            with self.subTest(writer=writer):
                directory = make_dir({"surf.fun": PLANE, name: OLD, "out.mat": OLD})
                result = run_limited(load("surf") + SAVE_MENU + steps + QUIT, directory, 50)
                self.assertEqual(result.status, 0, result.stderr)
                if name == "out.gif":
                    self.assertEqual(result.beeps(), LOW_TONES)
                else:
                    self.assertTrue(result.shown(messages[name]), writer)
                self.assertEqual(read(directory, name), OLD)
                self.assertEqual(read(directory, "out.mat"), OLD)  # no matrix after a failure
                self.assertEqual(visible(directory), sorted(["surf.fun", name, "out.mat"]))

    def test_the_matrix_files_leave_the_old_file_byte_for_byte(self):
        # The function file (134 bytes) fits under the limit, its matrix file
        # (208 bytes) does not.
        directory = make_dir({"surf.fun": PLANE, "out.mat": OLD})
        result = run_limited(load("surf") + SAVE_MENU + save_function("out") + ["key Return"]
                             + QUIT, directory, 170)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("Cannt open Mat. file"))
        self.assertEqual(read(directory, "out.mat"), OLD)
        self.assertTrue(read(directory, "out.fun").startswith("# Varilume surface"))

        directory = make_dir({"surf.fun": PLANE, "generic.mat": OLD})
        result = run_limited(load("surf") + transform_save() + QUIT[1:], directory, 50, mouse=True)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.beeps(), TRANSFORM_FAILED)
        self.assertEqual(read(directory, "generic.mat"), OLD)
        self.assertEqual(visible(directory), ["generic.mat", "surf.fun"])


class Links(unittest.TestCase):
    def test_a_saved_link_still_links_to_the_file_it_replaced(self):
        directory = make_dir({"surf.fun": PLANE})
        os.mkdir(os.path.join(directory, "store"))
        with open(os.path.join(directory, "store", "kept.fun"), "w") as f:
            f.write(OLD)
        os.chmod(os.path.join(directory, "store", "kept.fun"), 0o640)
        os.symlink("store/kept.fun", os.path.join(directory, "out.fun"))
        result = run(load("surf") + SAVE_MENU + save_function("out") + QUIT,
                     directory=directory, env=PLAIN_PATH)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(os.path.islink(os.path.join(directory, "out.fun")))
        saved = read(directory, "store/kept.fun")
        self.assertTrue(saved.startswith("# Varilume surface"))
        self.assertEqual(os.stat(os.path.join(directory, "store", "kept.fun")).st_mode & 0o777, 0o640)
        self.assertEqual(sorted(os.listdir(os.path.join(directory, "store"))), ["kept.fun"])


if __name__ == "__main__":
    unittest.main()
