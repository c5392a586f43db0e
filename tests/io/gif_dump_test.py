"""The GIF screen dump through the real program: VGA and Hercules screens
decoded by Pillow and compared with the screen itself, the first bytes of
both files, and the adapters that cannot be dumped."""

import os
import unittest

from PIL import Image

from varilume_run import fresh_dir, read_ppm, run

TORUS = ("#torus\n(2+cos(v))*cos(u)\n(2+cos(v))*sin(u)\nsin(v)\n"
         "0\n6.283185\n0\n6.283185\n12\n24\n")

VGA_MAP = bytes([0, 0, 0, 0, 0, 170, 0, 170, 0, 0, 170, 170,
                 170, 0, 0, 170, 0, 170, 170, 170, 0, 170, 170, 170,
                 85, 85, 85, 85, 85, 255, 85, 255, 85, 85, 255, 255,
                 255, 85, 85, 255, 85, 255, 255, 255, 85, 255, 255, 255])
VGA_START = (b"GIF87a" + bytes([0x80, 0x02, 0xE0, 0x01, 0xB3, 0x00, 0x00]) + VGA_MAP
             + bytes([0x2C, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 0x00, 0x04]))
HERCULES_START = (b"GIF87a" + bytes([0xD0, 0x02, 0x5E, 0x01, 0x80, 0x00, 0x00])
                  + bytes([0, 0, 0, 0xFF, 0xFF, 0xFF])
                  + bytes([0x2C, 0, 0, 0, 0, 0xD0, 0x02, 0x5E, 0x01, 0x00, 0x02]))

# Every run directory of this file, removed when the tests are done.
# The pick cursor is 25 x 25 pixels and drawn by exclusive-or over the screen.
CURSOR = 25


def dump_run(config=None, name="shot.pcx"):
    """Loads the torus, shows the screen at the Save Function menu's pick
    (before.ppm), dumps it, and shows the screen at the next pick (after.ppm)."""
    directory = fresh_dir()
    with open(os.path.join(directory, "torus.fun"), "w") as f:
        f.write(TORUS)
    script = ["type g", "type f", "type torus", "key Return", "idle 2000", "type e",
              "type s", "shot before.ppm", "type g", "type " + name, "key Return",
              "shot after.ppm", "type e", "type q", "type y"]
    return run(script, directory=directory, config=config)


def gif_rgb(path):
    with Image.open(path) as image:
        return image.size, image.convert("RGB").tobytes()


def differing_pixels(width, rows, rgb_a, rgb_b, width_b=None):
    width_b = width if width_b is None else width_b
    out = []
    for y in range(rows):
        a = rgb_a[y * width * 3:(y + 1) * width * 3]
        b = rgb_b[y * width_b * 3:y * width_b * 3 + width * 3]
        if a != b:
            for x in range(width):
                if a[x * 3:x * 3 + 3] != b[x * 3:x * 3 + 3]:
                    out.append((x, y))
    return out


class ScreenDump(unittest.TestCase):
    def check_dump(self, result, size, start, rows_shown):
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.beeps(), [(1000, 100)])
        self.assertFalse(os.path.exists(result.path("shot.pcx")))
        with open(result.path("shot.gif"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:len(start)], start)
        self.assertEqual(data[-2:], b"\x00;")
        (width, height), gif = gif_rgb(result.path("shot.gif"))
        self.assertEqual((width, height), size)
        before = read_ppm(result.path("before.ppm"))
        after = read_ppm(result.path("after.ppm"))
        # The dump leaves the screen as it was.
        self.assertEqual(before, after)
        self.assertEqual((before[0], before[1]), (width, rows_shown))
        # The shots show the pick cursor over the screen; the dump was taken
        # while it was away. Everything else is the same pixel for pixel.
        diff = differing_pixels(width, rows_shown, gif, after[2])
        self.assertTrue(diff, "the cursor should show in the shot")
        xs = [x for x, _ in diff]
        ys = [y for _, y in diff]
        self.assertLess(max(xs) - min(xs), CURSOR)
        self.assertLess(max(ys) - min(ys), CURSOR)
        # The drawing is there, not only a dark screen.
        lit = sum(1 for i in range(0, len(gif), 3) if gif[i:i + 3] != b"\0\0\0")
        self.assertGreater(lit, 5000)
        return gif

    def test_vga_screen(self):
        result = dump_run()
        self.check_dump(result, (640, 480), VGA_START, 480)

    def test_hercules_screen_with_its_two_unshown_rows(self):
        result = dump_run(config="GraphDriver 7\n")
        gif = self.check_dump(result, (720, 350), HERCULES_START, 348)
        # The memory's last two rows are never drawn on.
        self.assertEqual(gif[348 * 720 * 3:], bytes(2 * 720 * 3))

    def test_other_adapters_write_nothing_and_sound_two_low_tones(self):
        for driver in (1, 3):
            with self.subTest(driver=driver):
                result = dump_run(config="GraphDriver %d\n" % driver)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(result.beeps(), [(400, 300), (100, 300)])
                self.assertFalse(os.path.exists(result.path("shot.gif")))
                self.assertFalse(any(t.text == "Press Return:" and t.colour != 0
                                     for t in result.texts()))

    def test_a_file_that_cannot_be_created_sounds_two_low_tones(self):
        result = dump_run(name="missing/shot")
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.beeps(), [(400, 300), (100, 300)])
        self.assertFalse(os.path.exists(result.path("missing")))

    def test_an_empty_name_dumps_nothing_and_is_silent(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "torus.fun"), "w") as f:
            f.write(TORUS)
        result = run(["type g", "type f", "type torus", "key Return", "idle 2000", "type e",
                      "type s", "type g", "key Return", "type e", "type q", "type y"],
                     directory=directory)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.beeps(), [])
        self.assertEqual(sorted(n for n in os.listdir(directory) if not n.startswith(".")),
                         ["torus.fun"])


if __name__ == "__main__":
    unittest.main()
