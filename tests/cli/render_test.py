"""`varilume render`: every example drawn without a window at K = 1, 2 and 4,
decoded by Pillow and held against the view window of a scripted Redraw, on
the adapters it can draw on, in the three image formats."""

import os
import sys
import unittest

from PIL import Image

from cli_run import EXAMPLE_NAMES, cli, example
from varilume_run import SOURCE_DIR, fresh_dir, read_ppm, run

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "view"))
from view_script import DRAWN, MAGENTA, copy_example, load_keys, quit_keys  # noqa: E402

# The pick cursor is 25 x 25 pixels, drawn by exclusive-or over the screen.
CURSOR = 25

VGA_PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
               (170, 170, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
               (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def view_window(half_height, aspect):
    """Left, top, width and height of the view window (x -0.97..1.1, y -0.97..0.97)."""
    left = int((-0.97 * half_height + half_height) * aspect)
    right = int((1.1 * half_height + half_height) * aspect)
    top = int(-0.97 * half_height + half_height)
    bottom = int(0.97 * half_height + half_height)
    return left, top, right - left + 1, bottom - top + 1


# The adapters by name, the configuration that makes a scripted run use them,
# and their view windows: half height (maxY / 2, CGA one less) and x scale.
ADAPTERS = {
    "vga": ("GraphDriver 9\n", view_window(239, 0.88)),
    "ega": ("GraphDriver 3\n", view_window(174, 1.2)),
    "hercules": ("GraphDriver 7\n", view_window(173, 10000 / 7500)),
    "cga": ("GraphDriver 1\n", view_window(98, 10000 / (4167 * 1.14))),
}


def rgb_of(path):
    with Image.open(path) as image:
        return image.size, image.mode, image.convert("RGB").tobytes()


def redraw_shot(name, config):
    """The screen after a scripted Get Function and Redraw of the example."""
    directory = fresh_dir()
    copy_example(directory, name)
    result = run(load_keys(name) + ["key e", "key r", DRAWN, "shot redraw.ppm"] + quit_keys(),
                 directory=directory, config=config)
    assert result.status == 0, result.stderr
    return read_ppm(result.path("redraw.ppm"))


def crop(ppm, left, top, width, height):
    screen_width, _, rgb = ppm
    rows = [rgb[((top + y) * screen_width + left) * 3:((top + y) * screen_width + left + width) * 3]
            for y in range(height)]
    return b"".join(rows)


def differing(width, a, b):
    return [(i // 3 % width, i // 3 // width) for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]


def lit(width, height, rgb, colour):
    pixels = set()
    wanted = bytes(colour)
    for i in range(0, len(rgb), 3):
        if rgb[i:i + 3] == wanted:
            pixels.add((i // 3 % width, i // 3 // width))
    return pixels


class RenderEachExample(unittest.TestCase):
    def check_example(self, name):
        directory = fresh_dir()
        pictures = {}
        for k in (1, 2, 4):
            out = os.path.join(directory, "%s-%d.png" % (name, k))
            done = cli(["render", example(name), "-o", out, "--scale", str(k)], directory)
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
            pictures[k] = rgb_of(out)
        _, (left, top, width, height) = ADAPTERS["vga"]
        for k, (size, mode, _) in pictures.items():
            self.assertEqual(size, (k * width, k * height))
            self.assertEqual(mode, "P")

        # At K = 1 the picture is the view window of the screen, but for the
        # pick cursor, which waits over it in the shot.
        screen = crop(redraw_shot(name, None), left, top, width, height)
        one = pictures[1][2]
        diff = differing(width, one, screen)
        if diff:
            xs = [x for x, _ in diff]
            ys = [y for _, y in diff]
            self.assertLess(max(xs) - min(xs), CURSOR)
            self.assertLess(max(ys) - min(ys), CURSOR)
        self.assertLess(len(diff), CURSOR * CURSOR)

        # The wire frame stays one pixel wide at K = 2 and 4: its pixels grow
        # with the length of the lines, K times, not with their area.
        wire = {k: lit(k * width, k * height, pictures[k][2], MAGENTA) for k in pictures}
        self.assertGreater(len(wire[1]), 500)
        for k in (2, 4):
            self.assertLess(len(wire[k]), 1.6 * k * len(wire[1]), k)
            self.assertGreater(len(wire[k]), 0.8 * k * len(wire[1]), k)
        # ... and every pixel of it lies within one adapter pixel of the K = 1 frame.
        near = {(x + dx, y + dy) for x, y in wire[1] for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
        astray = [(x, y) for x, y in wire[2] if (x // 2, y // 2) not in near]
        self.assertEqual(astray, [])

    def test_examples(self):
        self.assertGreaterEqual(len(EXAMPLE_NAMES), 3)
        for name in EXAMPLE_NAMES:
            with self.subTest(example=name):
                self.check_example(name)


class RenderOnEachAdapter(unittest.TestCase):
    def test_k1_is_the_view_window_of_the_adapter_and_k3_its_triple(self):
        for driver, (config, (left, top, width, height)) in ADAPTERS.items():
            with self.subTest(driver=driver):
                directory = fresh_dir()
                for k in (1, 3):
                    out = os.path.join(directory, "saddle%d.png" % k)
                    done = cli(["render", example("saddle"), "-o", out, "--driver", driver, "--scale",
                                str(k)], directory)
                    self.assertEqual(done.returncode, 0, done.stderr)
                size, _, one = rgb_of(os.path.join(directory, "saddle1.png"))
                self.assertEqual(size, (width, height))
                self.assertEqual(rgb_of(os.path.join(directory, "saddle3.png"))[0], (3 * width, 3 * height))
                screen = crop(redraw_shot("saddle", config), left, top, width, height)
                diff = differing(width, one, screen)
                self.assertLess(len(diff), CURSOR * CURSOR)
                if driver in ("hercules", "cga"):
                    self.assertLessEqual(set(Image.open(os.path.join(directory, "saddle1.png"))
                                             .convert("RGB").getdata()), {(0, 0, 0), (255, 255, 255)})


class RenderFormats(unittest.TestCase):
    def test_png_gif_and_ppm_hold_the_same_pixels_and_png_the_adapter_palette(self):
        directory = fresh_dir()
        outs = {}
        for extension in ("png", "gif", "ppm", "PNG"):
            out = os.path.join(directory, "torus." + extension)
            done = cli(["render", example("torus"), "-o", out, "--iso", "10", "--samples", "30"], directory)
            self.assertEqual(done.returncode, 0, done.stderr)
            outs[extension] = out
        png = rgb_of(outs["png"])
        self.assertEqual(rgb_of(outs["gif"])[2], png[2])
        self.assertEqual(read_ppm(outs["ppm"])[2], png[2])
        self.assertEqual(rgb_of(outs["PNG"])[2], png[2])
        with open(outs["gif"], "rb") as f:
            self.assertEqual(f.read(6), b"GIF87a")
        with Image.open(outs["png"]) as image:
            palette = image.getpalette()[:48]
        self.assertEqual([tuple(palette[i:i + 3]) for i in range(0, 48, 3)], VGA_PALETTE)

    def test_iso_and_samples_replace_the_file_counts(self):
        directory = fresh_dir()
        with open(example("torus")) as f:
            lines = f.read().splitlines()
        # The same surface with the counts the options give.
        with open(os.path.join(directory, "few.fun"), "w") as f:
            f.write("\n".join(lines[:-2] + ["5", "9"]) + "\n")
        for out, args in (("a.png", [example("torus"), "--iso", "5", "--samples", "9"]),
                          ("b.png", ["few.fun"]), ("c.png", [example("torus")])):
            self.assertEqual(cli(["render", *args, "-o", out], directory).returncode, 0)
        a, b, c = (rgb_of(os.path.join(directory, n)) for n in ("a.png", "b.png", "c.png"))
        self.assertEqual(a, b)
        self.assertNotEqual(a, c)

    def test_the_file_is_read_as_get_function_reads_it(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "clean.fun"), "w") as f:
            f.write("u\nv\nu*v\n-1\n1\n-0.5\n0.5\n6\n11\n")
        # A header, line ends with CR, lines that are no number skipped, a
        # maximum not above its minimum passed over, the counts on one line.
        with open(os.path.join(directory, "messy.fun"), "w", newline="") as f:
            f.write("# a saddle\r\nu\r\nv\r\nU*V\r\nfrom\r\n-1\r\nto\r\n-2\r\n1\r\n-0.5\r\n0.5\r\n6 11\r\n")
        for name in ("clean", "messy"):
            done = cli(["render", name + ".fun", "-o", name + ".png"], directory)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(rgb_of(os.path.join(directory, "clean.png")),
                         rgb_of(os.path.join(directory, "messy.png")))

    def test_an_input_script_in_the_environment_is_not_read(self):
        directory = fresh_dir()
        # A space bar would stop the drawing, the end of a script end the run.
        with open(os.path.join(directory, "stop.script"), "w") as f:
            f.write("key Space\n" * 5)
        plain = cli(["render", example("torus"), "-o", "plain.png"], directory)
        scripted = cli(["render", example("torus"), "-o", "scripted.png"], directory,
                       env={"VARILUME_SCRIPT": os.path.join(directory, "stop.script"), "VARILUME_MOUSE": "1"})
        self.assertEqual((plain.returncode, scripted.returncode, scripted.stderr), (0, 0, ""))
        self.assertEqual(rgb_of(os.path.join(directory, "plain.png")),
                         rgb_of(os.path.join(directory, "scripted.png")))

    def test_configuration_counts_apply_to_a_file_without_them(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "plain.fun"), "w") as f:
            f.write("u\nv\nu*v\n-1\n1\n-1\n1\n")
        with open(os.path.join(directory, "fixed.fun"), "w") as f:
            f.write("u\nv\nu*v\n-1\n1\n-1\n1\n4\n7\n")
        # The configuration is looked up under the program's name, as at start-up.
        with open(os.path.join(directory, "varilume.cfg"), "w") as f:
            f.write("NumOfIsoLines 4\nNumOfSamples 7\n")
        for name in ("plain", "fixed"):
            done = cli(["render", name + ".fun", "-o", name + ".png"], directory)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(rgb_of(os.path.join(directory, "plain.png")),
                         rgb_of(os.path.join(directory, "fixed.png")))


if __name__ == "__main__":
    unittest.main()
