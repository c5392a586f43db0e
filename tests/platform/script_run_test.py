"""Scripted runs of the real program that exercise the platform layer: the
end of a script, detection without any display, the shot format and colours,
the trace, the mouse driver and a table of taken user interrupts."""

import os
import subprocess
import tempfile
import unittest

import varilume_run
from varilume_run import pixel, read_ppm, run

LIGHT_GREEN = (85, 255, 85)
LIGHT_RED = (255, 85, 85)


class ScriptEnd(unittest.TestCase):
    def test_a_script_used_up_at_a_key_read_ends_with_status_2(self):
        result = run(["# nothing but a comment"])
        self.assertEqual(result.status, 2)
        self.assertTrue(result.stderr.endswith("Input script ended\n"), result.stderr)

    def test_alt_q_after_a_shot_ends_with_status_0(self):
        result = run(["shot screen.ppm", "key Alt-Q"])
        self.assertEqual(result.status, 0, result.stderr)
        self.assertNotIn("Input script ended", result.stderr)
        self.assertTrue(os.path.exists(result.path("screen.ppm")))

    def test_a_bad_script_line_is_reported_with_its_number(self):
        result = run(["type x", "wiggle 3"])
        self.assertEqual(result.status, 2)
        self.assertIn("Input script line 2: unknown command wiggle", result.stderr)


class Detection(unittest.TestCase):
    def test_no_display_and_no_script_is_no_graphics_device(self):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VARILUME_SCRIPT", "VARILUME_MOUSE")}
        with tempfile.TemporaryDirectory() as directory:
            completed = subprocess.run([varilume_run.BINARY], cwd=directory, env=environment,
                                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(completed.returncode, 1)
        self.assertTrue(completed.stderr.decode("latin-1").endswith(
            "Auto detect: No graphics device detected\n"), completed.stderr)


class Shots(unittest.TestCase):
    def test_the_framed_vga_screen_as_a_binary_ppm(self):
        result = run(["shot screen.ppm", "key Alt-Q"])
        self.assertEqual(result.status, 0, result.stderr)
        with open(result.path("screen.ppm"), "rb") as f:
            self.assertTrue(f.read(15).startswith(b"P6\n640 480\n255\n"))
        shot = read_ppm(result.path("screen.ppm"))
        self.assertEqual(shot[:2], (640, 480))
        colours = {pixel(shot, x, 240) for x in range(640)}
        self.assertIn(LIGHT_GREEN, colours)
        self.assertIn(LIGHT_RED, colours)

    def test_a_two_colour_adapter_shows_black_and_white_only(self):
        result = run(["shot screen.ppm", "key Alt-Q"], config="GraphDriver 7\n")
        self.assertEqual(result.status, 0, result.stderr)
        width, height, rgb = read_ppm(result.path("screen.ppm"))
        self.assertEqual((width, height), (720, 348))
        seen = {tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)}
        self.assertEqual(seen, {(0, 0, 0), (255, 255, 255)})

    def test_shot_paths_are_relative_to_where_the_run_started(self):
        with tempfile.TemporaryDirectory() as directory:
            os.mkdir(os.path.join(directory, "elsewhere"))
            result = run(["shot first.ppm", "key Alt-Q"], directory=directory)
            self.assertEqual(result.status, 0, result.stderr)
            self.assertTrue(os.path.exists(os.path.join(directory, "first.ppm")))


class Trace(unittest.TestCase):
    def test_menu_texts_are_traced_with_their_colours(self):
        result = run(["key Alt-Q"])
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.texts(), result.trace)
        for line in result.trace:
            self.assertRegex(line, r"^(text -?\d+ -?\d+ \d+ .*|beep \d+ \d+)$")


class MouseDriver(unittest.TestCase):
    def test_all_user_interrupts_taken_gives_the_install_message(self):
        result = run(["key Return", "key Alt-Q"], mouse=True, env={"VARILUME_VECTORS_TAKEN": "1"})
        self.assertIn("Mouse Install: All interrupts in use (0x60..0x66)", result.stderr)
        self.assertEqual(result.status, 0, result.stderr)

    def test_without_the_environment_the_interrupts_are_free(self):
        result = run(["key Alt-Q"], mouse=True)
        self.assertNotIn("Mouse Install", result.stderr)
        self.assertEqual(result.status, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
