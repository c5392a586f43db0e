"""A seeded random soak of the whole program: a few hundred scripted runs of
random keys, texts and mouse events on every adapter, with and without a
mouse driver. Every run must end as a run may end, by a quit (0) or by its
script running out (2), and without a report of the sanitizers.

The seed of each run is in the failure message; VARILUME_SOAK_SEED=N repeats
one run alone, VARILUME_SOAK_RUNS=N changes the number of runs."""

import os
import random
import shutil
import unittest
from concurrent.futures import ThreadPoolExecutor

from varilume_run import fresh_dir, PLAIN_PATH, run, SOURCE_DIR

DRIVERS = (1, 3, 4, 5, 7, 9)
RUNS = int(os.environ.get("VARILUME_SOAK_RUNS", "300"))
WORKERS = 4

# The main menu's letters and the answers its questions take come up more
# often than other keys, so that runs get past the first menu.
MENU_KEYS = list("gprtshqyn") + ["Return", "Esc"]
OTHER_KEYS = (list("abcdefijklmouvwxz0123456789-+*^()") +
              ["Space", "Backspace", "Tab", "Up", "Down", "Left", "Right", "Home", "End",
               "PgUp", "PgDn", "Ins", "Del"] + ["F%d" % n for n in range(1, 11)] +
              ["Alt-%s" % c for c in "ABCDEFGHIJKLMNOPRSTUVWXYZ"] + ["#0", "#255", "#7"])
# Typed texts stay in the run's own directory: no dots, no slashes, so a
# change of directory or a save cannot reach outside it.
TEXT_CHARACTERS = "abcdefghijklmnopqrstuvwxyz0123456789 +-*^()uvUV,"
EXPRESSIONS = ["sin(u)*cos(v)", "u*v", "u/0", "log(u-2)", "sqrt(-1)", "u^v^u", "exp(99*u)",
               "((((u))))", "-u", "1e", ""]
EXAMPLES = sorted(name for name in os.listdir(os.path.join(SOURCE_DIR, "examples")))
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer")


def random_script(rng):
    """A script of 10 to 80 random commands, ending in a quit now and then."""
    lines = []
    if rng.random() < 0.5:
        # Load one of the examples first, so that drawing and saving are reached.
        name = rng.choice([n for n in EXAMPLES if n.endswith(".fun")])[:-len(".fun")]
        lines += ["key g", "key f", "type " + name, "key Return", "idle 200"]
    for _ in range(rng.randint(10, 80)):
        roll = rng.random()
        if roll < 0.35:
            lines.append("key " + rng.choice(MENU_KEYS))
        elif roll < 0.55:
            lines.append("key " + rng.choice(OTHER_KEYS))
        elif roll < 0.65:
            lines.append("type " + "".join(rng.choice(TEXT_CHARACTERS)
                                           for _ in range(rng.randint(0, 12))))
        elif roll < 0.70:
            lines.append("type " + rng.choice(EXPRESSIONS))
        elif roll < 0.80:
            buttons = rng.choice(["", " left", " right", " left right"])
            lines.append("mouse %d %d%s" % (rng.randint(-20, 740), rng.randint(-20, 500), buttons))
        elif roll < 0.88:
            lines.append("click %d %d" % (rng.randint(0, 719), rng.randint(0, 479)))
        elif roll < 0.93:
            lines.append("point %.3f %.3f" % (rng.uniform(-1.4, 1.7), rng.uniform(-1.1, 1.1)))
        else:
            lines.append("idle %d" % rng.randint(1, 300))
    if rng.random() < 0.3:
        lines.append("key Alt-Q")
    return lines


def soak_run(seed):
    """One run of the seed; None when it ended well, else what went wrong."""
    rng = random.Random(seed)
    directory = fresh_dir("varilume-soak-")
    for name in EXAMPLES:
        shutil.copy(os.path.join(SOURCE_DIR, "examples", name), directory)
    driver = rng.choice(DRIVERS)
    mouse = rng.random() < 0.5
    script = random_script(rng)
    try:
        result = run(script, directory=directory, config="GraphDriver %d\n" % driver,
                     mouse=mouse, env=PLAIN_PATH, timeout=60)
    except Exception as error:  # a run that does not end is a failure too
        return "seed %d (driver %d, mouse %s): %s" % (seed, driver, mouse, error)
    reports = [mark for mark in SANITIZER_MARKS if mark in result.stderr]
    if result.status in (0, 2) and not reports:
        shutil.rmtree(directory, ignore_errors=True)
        return None
    return "seed %d (driver %d, mouse %s): status %d\n%s" % (
        seed, driver, mouse, result.status, result.stderr[-2000:])


class Soak(unittest.TestCase):
    def test_random_input_on_every_adapter_ends_cleanly(self):
        if "VARILUME_SOAK_SEED" in os.environ:
            seeds = [int(os.environ["VARILUME_SOAK_SEED"])]
        else:
            seeds = range(1, RUNS + 1)
        with ThreadPoolExecutor(max_workers=WORKERS) as pool:
            failures = [f for f in pool.map(soak_run, seeds) if f is not None]
        self.assertEqual(failures, [], "\n\n".join(failures[:5]))


if __name__ == "__main__":
    unittest.main()
