"""Runs of the command-line forms of the real program, as a user or a build
script runs them: no display, no input script, a plain search path."""

import os
import subprocess

from varilume_run import BINARY, SOURCE_DIR

EXAMPLES = os.path.join(SOURCE_DIR, "examples")
EXAMPLE_NAMES = sorted(name[:-4] for name in os.listdir(EXAMPLES) if name.endswith(".fun"))


def cli(args, cwd, env=None, binary=None):
    """Runs the program with args in cwd; the CompletedProcess, output as text."""
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "VARILUME_SCRIPT", "VARILUME_TRACE", "VARILUME_MOUSE"):
        environment.pop(name, None)
    environment["PATH"] = "/usr/bin:/bin"
    if env:
        environment.update(env)
    return subprocess.run([binary or BINARY, *args], cwd=cwd, env=environment, capture_output=True,
                          text=True, encoding="latin-1", timeout=120, stdin=subprocess.DEVNULL)


def example(name):
    return os.path.join(EXAMPLES, name + ".fun")
