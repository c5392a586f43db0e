"""Scripted runs of the real program, shared by the whole-program tests.

A run gets a fresh working directory (or the one given), an optional
configuration file, a script of input lines, and returns what a person would
have seen and heard: exit status, the two output streams, the trace of beeps
and texts, and the screen shots the script asked for.
"""

import atexit
import os
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field

BINARY = os.environ.get("VARILUME_BINARY", "")
SOURCE_DIR = os.environ.get("VARILUME_SOURCE_DIR", "")

# A search path without the developer's own directories, so that no stray
# configuration or help file is found along it.
PLAIN_PATH = {"PATH": "/usr/bin:/bin"}

# A scripted run detects VGA: 239 pixels a unit of y, x scaled by 0.88.
VGA_HALF_HEIGHT = 239
VGA_ASPECT = 0.88


def px(x, stretch=1.0):
    """The VGA pixel column of real x (drawn with the given stretch)."""
    return int((x * stretch * VGA_HALF_HEIGHT + VGA_HALF_HEIGHT) * VGA_ASPECT)


def py(y):
    """The VGA pixel row of real y."""
    return int(-y * VGA_HALF_HEIGHT + VGA_HALF_HEIGHT)


# Working directories made by fresh_dir and run, removed when the tests end
# (VARILUME_KEEP_RUNS=1 keeps them for a look).
CREATED = []


@atexit.register
def _remove_created():
    if not os.environ.get("VARILUME_KEEP_RUNS"):
        for directory in CREATED:
            shutil.rmtree(directory, ignore_errors=True)


def fresh_dir(prefix="varilume-"):
    """A new empty working directory, removed when the tests end."""
    directory = tempfile.mkdtemp(prefix=prefix)
    CREATED.append(directory)
    return directory


@dataclass
class TraceText:
    x: int
    y: int
    colour: int
    text: str


@dataclass
class Result:
    status: int
    stdout: str
    stderr: str
    trace: list = field(default_factory=list)   # raw trace lines
    directory: str = ""                          # the working directory of the run

    def beeps(self):
        """The tones as (frequency, milliseconds) pairs, in order."""
        out = []
        for line in self.trace:
            if line.startswith("beep "):
                _, freq, ms = line.split(" ")
                out.append((int(freq), int(ms)))
        return out

    def texts(self):
        """Every text drawn, as TraceText, in order."""
        out = []
        for line in self.trace:
            if line.startswith("text "):
                parts = line.split(" ", 4)
                text = parts[4] if len(parts) > 4 else ""
                out.append(TraceText(int(parts[1]), int(parts[2]), int(parts[3]), text))
        return out

    def shown(self, text):
        """True when text was drawn in a colour other than 0 (0 erases)."""
        return any(t.text == text and t.colour != 0 for t in self.texts())

    def path(self, name):
        return os.path.join(self.directory, name)


def run(script, directory=None, config=None, args=(), mouse=False, env=None, timeout=120):
    """Runs the program with script (a list of lines or one text).

    config, when given, is written as varilume.cfg in the working directory.
    Returns a Result; the working directory is kept for the caller to inspect.
    """
    if directory is None:
        directory = fresh_dir()
    if isinstance(script, (list, tuple)):
        script = "\n".join(script) + "\n"
    script_path = os.path.join(directory, ".script")
    trace_path = os.path.join(directory, ".trace")
    with open(script_path, "w") as f:
        f.write(script)
    if os.path.exists(trace_path):
        os.remove(trace_path)
    if config is not None:
        with open(os.path.join(directory, "varilume.cfg"), "w") as f:
            f.write(config)
    environment = dict(os.environ)
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    environment["VARILUME_SCRIPT"] = script_path
    environment["VARILUME_TRACE"] = trace_path
    environment.pop("VARILUME_MOUSE", None)
    if mouse:
        environment["VARILUME_MOUSE"] = "1"
    if env:
        environment.update(env)
    completed = subprocess.run([BINARY, *args], cwd=directory, env=environment,
                               capture_output=True, timeout=timeout)
    trace = []
    if os.path.exists(trace_path):
        with open(trace_path, encoding="latin-1") as f:
            trace = f.read().splitlines()
    return Result(completed.returncode, completed.stdout.decode("latin-1"),
                  completed.stderr.decode("latin-1"), trace, directory)


def read_ppm(path):
    """A binary PPM (P6) as (width, height, rgb bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            while data[position:position + 1] not in (b"\n", b""):
                position += 1
            continue
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    position += 1
    assert fields[0] == b"P6", "not a binary PPM"
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[position:position + width * height * 3]


def compare_with_reference(test, shot, reference):
    """Asserts that a read_ppm shot equals the stored PNG at path reference
    (VARILUME_MAKE_REFERENCE=1 writes the shot there instead, to be looked at)."""
    from PIL import Image
    if os.environ.get("VARILUME_MAKE_REFERENCE"):
        Image.frombytes("RGB", shot[:2], shot[2]).save(reference)
    with Image.open(reference) as image:
        test.assertEqual(image.size, shot[:2])
        test.assertEqual(image.convert("RGB").tobytes(), shot[2],
                         "the screen differs from %s" % reference)


def pixel(ppm, x, y):
    """The (r, g, b) of pixel (x, y) of a read_ppm result."""
    width, _, rgb = ppm
    offset = (y * width + x) * 3
    return tuple(rgb[offset:offset + 3])
