"""The help viewer keeps at most one line's worth of a help file in memory:
a file of 50 MB without a line end costs no more than a file of short lines.

The peak resident size of each run is taken from a fresh process that starts
the program and reads its child's figure, so the runs do not share a peak."""

import os
import sys
import unittest

import varilume_run
from varilume_run import fresh_dir, PLAIN_PATH, px, run

HELP_X = px(1.225)
FIFTY_MB = 50 * 1024 * 1024
ALLOWED_GROWTH_KB = 20 * 1024

# Runs the command after the first argument and writes its peak resident
# size in kilobytes to the file the first argument names.
MEASURE = """import resource, subprocess, sys
status = subprocess.call(sys.argv[2:])
with open(sys.argv[1], "w") as f:
    f.write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(status)
"""


def help_run_measured(write_help):
    """Help from the main menu with the file write_help(f) writes; returns
    the run's result and the program's peak resident size in kilobytes."""
    directory = fresh_dir("varilume-help-")
    with open(os.path.join(directory, "Varilume.hlp"), "wb") as f:
        write_help(f)
    measure = os.path.join(directory, "measure.py")
    with open(measure, "w") as f:
        f.write(MEASURE)
    peak_file = os.path.join(directory, "peak")
    program = varilume_run.BINARY
    varilume_run.BINARY = sys.executable
    try:
        result = run(["key h"] + ["key Return"] * 3 + ["key Alt-Q"], directory=directory,
                     env=PLAIN_PATH, args=(measure, peak_file, program))
    finally:
        varilume_run.BINARY = program
    with open(peak_file) as f:
        return result, int(f.read())


def shown_pieces(result):
    return [t.text for t in result.texts() if t.x == HELP_X and t.colour != 0]


def write_in_chunks(f, byte, count):
    chunk = byte * (1024 * 1024)
    for _ in range(count // len(chunk)):
        f.write(chunk)


class LongLines(unittest.TestCase):
    def test_a_line_without_end_costs_no_more_than_short_lines(self):
        def short_lines(f):
            f.write(b"MAINMENU\n" + b"x" * 253 + b"\n")

        def endless_line_in_section(f):
            f.write(b"MAINMENU\n")
            write_in_chunks(f, b"x", FIFTY_MB)

        def endless_line_before_key(f):
            write_in_chunks(f, b"y", FIFTY_MB)
            f.write(b"\nMAINMENU\n" + b"x" * 253 + b"\n")

        baseline_result, baseline = help_run_measured(short_lines)
        self.assertEqual(baseline_result.status, 0, baseline_result.stderr)
        expected = shown_pieces(baseline_result)
        self.assertEqual("".join(expected), "x" * 253)
        for write_help in (endless_line_in_section, endless_line_before_key):
            with self.subTest(write_help.__name__):
                result, peak = help_run_measured(write_help)
                self.assertEqual(result.status, 0, result.stderr)
                # Only the first 253 characters of the long line are shown.
                self.assertEqual(shown_pieces(result), expected)
                self.assertLess(peak - baseline, ALLOWED_GROWTH_KB,
                                "peak %d kB against %d kB" % (peak, baseline))


if __name__ == "__main__":
    unittest.main()
