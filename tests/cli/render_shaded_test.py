"""`varilume render` in the styles beyond the wire frame: every picture
decoded by Pillow and measured as a picture: its size and mode, its colours,
where the surface lies in it, and what the options refuse."""

import os
import unittest

from PIL import Image

from cli_run import EXAMPLE_NAMES, cli, example
from varilume_run import fresh_dir, read_ppm

CAPTION = (170, 0, 170)   # the captions' colour on VGA
AXES = (255, 255, 85)     # the axes' colour on VGA
STYLES = ("hidden", "shaded", "shaded+wire")


def render(directory, source, out, *options):
    done = cli(["render", source, "-o", out, *options], directory)
    return done


def surface_box(image, lines=False):
    """The bounding box of the surface: pixels neither background nor caption,
    or for the wire frame the lines' pixels below the captions."""
    rgb = image.convert("RGB")
    width, height = rgb.size
    data = rgb.load()
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            c = data[x, y]
            if (c == CAPTION and y > 80) if lines else (c != (0, 0, 0) and c != CAPTION):
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs), max(ys)


def opaque_box(image):
    """The bounding box of the opaque pixels but the captions' (magenta, or
    white on two colours)."""
    data = image.convert("RGBA").load()
    width, height = image.size
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            r, g, b, a = data[x, y]
            if a == 255 and (r, g, b) not in (CAPTION, (255, 255, 255)):
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def write_fun(directory, name, x, y, z, bounds="0\n1\n0\n1\n", counts="10\n20\n"):
    path = os.path.join(directory, name + ".fun")
    with open(path, "w") as f:
        f.write("%s\n%s\n%s\n%s%s" % (x, y, z, bounds, counts))
    return path


class EveryStyle(unittest.TestCase):
    def test_every_example_in_every_style_is_a_true_colour_picture_in_png_and_ppm(self):
        directory = fresh_dir()
        for name in EXAMPLE_NAMES:
            for style in STYLES:
                with self.subTest(example=name, style=style):
                    png = os.path.join(directory, "%s-%s.png" % (name, style.replace("+", "-")))
                    ppm = png[:-4] + ".ppm"
                    for out in (png, ppm):
                        done = render(directory, example(name), out, "--style", style, "--size", "240x180")
                        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
                    with Image.open(png) as image:
                        self.assertEqual((image.size, image.mode), ((240, 180), "RGB"))
                        rgb = image.tobytes()
                    self.assertEqual(read_ppm(ppm), (240, 180, rgb))
                    # Far more than the sixteen colours of the adapter when lit.
                    colours = len(set(rgb[i:i + 3] for i in range(0, len(rgb), 3)))
                    if style == "hidden":
                        self.assertLessEqual(colours, 16)
                    else:
                        self.assertGreater(colours, 200)

    def test_hidden_keeps_the_palette_in_gif_and_shaded_is_refused_there(self):
        directory = fresh_dir()
        for out in ("h.gif", "h.png"):
            done = render(directory, example("sphere"), out, "--style", "hidden")
            self.assertEqual(done.returncode, 0, done.stderr)
        with Image.open(os.path.join(directory, "h.gif")) as gif, \
                Image.open(os.path.join(directory, "h.png")) as png:
            self.assertEqual(gif.convert("RGB").tobytes(), png.convert("RGB").tobytes())
        for style in ("shaded", "shaded+wire"):
            done = render(directory, example("sphere"), "s.gif", "--style", style)
            self.assertEqual(done.returncode, 1)
            self.assertIn("a shaded picture is true colour: write it as .png or .ppm", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(directory, "s.gif")))

    def test_hidden_draws_fewer_line_pixels_than_the_wire_and_no_new_ones(self):
        directory = fresh_dir()
        counts = {}
        for style in ("wire", "hidden"):
            out = os.path.join(directory, style + ".png")
            done = render(directory, example("torus"), out, "--style", style, "--axes", "none",
                          "--background", "black")
            self.assertEqual(done.returncode, 0, done.stderr)
            with Image.open(out) as image:
                rgb = image.convert("RGB")
                counts[style] = sum(1 for c in rgb.getdata() if c == CAPTION)
        self.assertLess(counts["hidden"], 0.8 * counts["wire"])
        self.assertGreater(counts["hidden"], 0.3 * counts["wire"])


class Options(unittest.TestCase):
    def test_size_background_and_transparency(self):
        directory = fresh_dir()
        done = render(directory, example("sphere"), "t.png", "--style", "shaded", "--size", "300x100",
                      "--background", "transparent", "--axes", "none")
        self.assertEqual(done.returncode, 0, done.stderr)
        with Image.open(os.path.join(directory, "t.png")) as image:
            self.assertEqual((image.size, image.mode), ((300, 100), "RGBA"))
            self.assertEqual(image.getpixel((0, 0))[3], 0)
            self.assertEqual(image.getpixel((150, 50))[3], 255)
            # The view window (437 x 466 on VGA) is fitted to the height and
            # centred: the sphere stays within its band, and fills most of it.
            band = 100 * 437 / 466
            left, top, right, bottom = opaque_box(image)
            self.assertGreaterEqual(left, (300 - band) / 2 - 1)
            self.assertLessEqual(right, (300 + band) / 2 + 1)
            self.assertGreater(right - left, 0.6 * band)
        done = render(directory, example("torus"), "w.png", "--style", "shaded", "--background", "white",
                      "--size", "64x64")
        self.assertEqual(done.returncode, 0, done.stderr)
        with Image.open(os.path.join(directory, "w.png")) as image:
            self.assertEqual(image.convert("RGB").getpixel((0, 63)), (255, 255, 255))

    def test_box_axes_and_none(self):
        directory = fresh_dir()
        found = {}
        for axes in ("plain", "box", "none"):
            out = os.path.join(directory, axes + ".png")
            done = render(directory, example("saddle"), out, "--style", "shaded", "--axes", axes)
            self.assertEqual(done.returncode, 0, done.stderr)
            with Image.open(out) as image:
                found[axes] = sum(1 for c in image.convert("RGB").getdata() if c == AXES)
        self.assertEqual(found["none"], 0)
        self.assertGreater(found["plain"], 500)
        self.assertGreater(found["box"], 500)

    def test_light_and_colour_change_the_picture(self):
        directory = fresh_dir()
        pictures = {}
        for name, options in (("default", []), ("light", ["--light", "60,10"]), ("uniform", ["--colour", "uniform"]),
                              ("aa4", ["--aa", "4"]), ("grid", ["--grid", "7x5"])):
            out = os.path.join(directory, name + ".png")
            done = render(directory, example("sphere"), out, "--style", "shaded", "--size", "120x120", *options)
            self.assertEqual(done.returncode, 0, done.stderr)
            with Image.open(out) as image:
                pictures[name] = image.tobytes()
        for name in ("light", "uniform", "aa4", "grid"):
            self.assertNotEqual(pictures[name], pictures["default"], name)

    def test_wrong_values_are_usage_errors(self):
        directory = fresh_dir()
        cases = [
            (["--style", "solid"], "--style takes wire, hidden, shaded or shaded+wire"),
            (["--grid", "1x10"], "--grid takes NUxNV, each a whole number from 2 to 2000"),
            (["--grid", "2001x10"], "--grid takes NUxNV"),
            (["--size", "15x100"], "--size takes WxH, each a whole number from 16 to 8192"),
            (["--size", "100"], "--size takes WxH"),
            (["--colour", "red"], "--colour takes height or uniform"),
            (["--light", "30"], "--light takes AZIMUTH,ELEVATION"),
            (["--light", "0,91"], "--light takes AZIMUTH,ELEVATION"),
            (["--light", "nan,0"], "--light takes AZIMUTH,ELEVATION"),
            (["--aa", "3"], "--aa takes 1, 2 or 4"),
            (["--background", "grey"], "--background takes black, white or transparent"),
            (["--axes", "full"], "--axes takes plain, box or none"),
            (["--fit=yes"], "unknown option --fit"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                done = render(directory, example("torus"), "x.png", *options)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)
                self.assertIn("usage: varilume render", done.stderr)
        done = render(directory, example("torus"), "x.ppm", "--background", "transparent")
        self.assertEqual(done.returncode, 1)
        self.assertIn("--background transparent needs a .png picture", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(directory, "x.png")))


class Pictures(unittest.TestCase):
    def test_fit_fills_the_view_window_for_huge_tiny_and_offset_surfaces(self):
        directory = fresh_dir()
        # Flattened spheres, blunt all round, so that their outline reaches as
        # far as their iso-lines do; wide, so that they touch left and right,
        # below the captions.
        sphere = ("cos(u)*cos(v)", "sin(u)*cos(v)", "sin(v)/3")
        surfaces = {
            "huge": tuple("10^30*" + c for c in sphere),
            "tiny": tuple(c + "/10^9" for c in sphere),
            "offset": tuple(o + c for o, c in zip(("1000+", "-500+", "300+"), sphere)),
        }
        bounds = "0\n6.283185\n-1.570796\n1.570796\n"
        for name, (x, y, z) in surfaces.items():
            for style in ("wire", "shaded"):
                with self.subTest(surface=name, style=style):
                    out = os.path.join(directory, "%s-%s.png" % (name, style))
                    done = render(directory, write_fun(directory, name, x, y, z, bounds, "12\n40\n"), out,
                                  "--fit", "--style", style, "--axes", "none", "--scale", "1", "--colour",
                                  "uniform", "--aa", "1")
                    self.assertEqual(done.returncode, 0, done.stderr)
                    with Image.open(out) as image:
                        width, height = image.size
                        left, top, right, bottom = surface_box(image, style == "wire")
                    self.assertLessEqual(left, 2)
                    self.assertGreaterEqual(right, width - 3)
                    self.assertAlmostEqual(top + bottom, height - 1, delta=3)

    def test_a_moebius_band_shows_both_of_its_colours(self):
        directory = fresh_dir()
        out = os.path.join(directory, "band.png")
        done = render(directory, example("moebius"), out, "--style", "shaded", "--axes", "none")
        self.assertEqual(done.returncode, 0, done.stderr)
        with Image.open(out) as image:
            pixels = [c for c in image.convert("RGB").getdata() if c != (0, 0, 0) and c != CAPTION]
        # The back is warm (red above blue); the front's map is cool or green.
        back = sum(1 for r, g, b in pixels if r > b + 40 and r >= g)
        front = sum(1 for r, g, b in pixels if g > r or b > r)
        self.assertGreater(back, 0.1 * len(pixels))
        self.assertGreater(front, 0.1 * len(pixels))

    def test_a_sphere_is_round_on_every_adapter(self):
        directory = fresh_dir()
        for driver in ("vga", "ega", "cga", "hercules"):
            with self.subTest(driver=driver):
                out = os.path.join(directory, driver + ".png")
                done = render(directory, example("sphere"), out, "--style", "shaded", "--driver", driver,
                              "--axes", "none", "--background", "transparent")
                self.assertEqual(done.returncode, 0, done.stderr)
                with Image.open(out) as image:
                    left, top, right, bottom = opaque_box(image)
                # VGA's own x scale leaves it a few per cent wide; the others are
                # written with square pixels.
                self.assertAlmostEqual((right - left) / (bottom - top), 1.0, delta=0.07)


if __name__ == "__main__":
    unittest.main()
