"""The program as a web page in a real headless Chromium, served on 127.0.0.1.
The canvas shows what a scripted run of the same keys and mouse shows, pixel
for pixel (at K = 1, and at K = 2 scaled down by K): the menu, the torus, a
menu row chosen by a click, the arrows, the help page, a drawing too big for
one thread, a view scaled by the wheel. A drag turns the view; a file given to
the page's chooser loads, and its math fault shows its message before the menu
comes back; Save Function's GIF dump arrives as a download with the scripted
run's bytes, which Pillow decodes to the screen; beeps are square waves of the
scripted run's tones; Alt-Q ends the program; an idle menu takes next to no
processor. The page is the build in build-web/ (scripts/web, or scripts/test);
without it, Chromium or puppeteer-core, the test skips and says why."""

import base64
import functools
import glob
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading
import unittest

from PIL import Image

import varilume_run
from varilume_run import fresh_dir, PLAIN_PATH, read_ppm, run

sys.path.insert(0, os.path.join(varilume_run.SOURCE_DIR, "tests", "view"))
from view_script import DRAWN, load_keys, VIEW_BOTTOM, VIEW_LEFT, VIEW_RIGHT, VIEW_TOP  # noqa: E402

SOURCE = varilume_run.SOURCE_DIR
PAGE = os.environ.get("VARILUME_WEB_BUILD", os.path.join(SOURCE, "build-web"))
NODE_MODULES = os.path.join(PAGE, "puppeteer", "node_modules")
CHROMIUM = "/usr/bin/chromium"
DRIVER = os.path.join(SOURCE, "tests", "web", "drive_page.js")

# Viewports in which the canvas shows the screen at K = 1 and at K = 2.
AT_K1 = (1000, 700)
AT_K2 = (1700, 1100)
# The Get Function row of the main menu, its label's pixel (real 1.6, 0.674).
GET_FUNCTION_ROW = (varilume_run.px(1.6), varilume_run.py(0.674))
# The torus with 100 iso-lines of 1000 samples each, enough points for the
# drawing to evaluate its lines ahead on helper threads where it can.
DENSE = "#dense\n(2+cos(v))*cos(u)\n(2+cos(v))*sin(u)\nsin(v)\n0\n6.283185\n0\n6.283185\n100\n1000\n"
# A surface whose samples take the logarithm of a negative number.
FAULTY = "u\nv\nln(u - 2)\n-1\n1\n-1\n1\n3\n5\n"
# Whether the view can be turned by a drag and scaled by the wheel.
DRAG = glob.glob(os.path.join(SOURCE, "src", "view", "*drag*.cpp"))
# The page is looked at once the program waits for the user; a scripted
# shot is taken at the first input test, which may come before the program
# has put up its cursor again: the idle lets it get there.
SETTLED = "idle 50"
# The pick cursor, drawn over the screen but never into a dump, is 25 x 25.
CURSOR = 25
# The idle menu may keep the page busy for at most this share of the time.
IDLE_SHARE = 0.05
IDLE_MS = 2000


def missing_pieces():
    """Why the page cannot be driven here, or None."""
    if not os.path.exists(os.path.join(PAGE, "index.html")):
        return "no page in %s (scripts/web builds it; scripts/test does too)" % PAGE
    if not os.access(CHROMIUM, os.X_OK):
        return "no %s (Debian's chromium package)" % CHROMIUM
    if not os.path.isdir(os.path.join(NODE_MODULES, "puppeteer-core")):
        return "no puppeteer-core in %s (scripts/test installs it)" % NODE_MODULES
    if shutil.which("node") is None:
        return "no node"
    return None


if missing_pieces():
    print("The page test skips: " + missing_pieces(), file=sys.stderr)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Page:
    """The page in Chromium, driven through drive_page.js."""

    def __init__(self, url):
        environment = dict(os.environ, NODE_PATH=NODE_MODULES)
        self.process = subprocess.Popen(["node", DRIVER, url, CHROMIUM], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=environment, text=True)

    def send(self, op, **arguments):
        self.process.stdin.write(json.dumps(dict(arguments, op=op)) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError("the page driver ended")
        answer = json.loads(line)
        if not answer["ok"]:
            raise AssertionError("%s: %s" % (op, answer["error"]))
        return answer

    def canvas(self):
        """The canvas as (width, height, RGB bytes)."""
        answer = self.send("canvas")
        rgba = base64.b64decode(answer["rgba"])
        rgb = bytearray(len(rgba) // 4 * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
        return answer["width"], answer["height"], bytes(rgb)

    def type(self, text):
        self.send("keys", keys=list(text))

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def scaled_down(picture, k):
    """The K-times picture sampled at the middle of each block."""
    width, height, rgb = picture
    out = bytearray()
    for y in range(height // k):
        row = (y * k + k // 2) * width
        for x in range(width // k):
            offset = (row + x * k + k // 2) * 3
            out += rgb[offset:offset + 3]
    return width // k, height // k, bytes(out)


def region(picture, left, top, right, bottom):
    """The pixels of the inclusive rectangle, row by row."""
    width, _, rgb = picture
    return b"".join(rgb[(y * width + left) * 3:(y * width + right + 1) * 3] for y in range(top, bottom + 1))


def differing(a, b):
    width = a[0]
    return [(i // 3 % width, i // 3 // width) for i in range(0, len(a[2]), 3) if a[2][i:i + 3] != b[2][i:i + 3]]


def scripted(lines, directory):
    """The shots of a scripted run with a mouse, as in the page, by name."""
    result = run(lines + ["key Alt-Q"], directory=directory, mouse=True, env=PLAIN_PATH)
    assert result.status == 0, result.stderr
    return result


@unittest.skipIf(missing_pieces(), missing_pieces())
class InTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        handler = functools.partial(QuietHandler, directory=PAGE)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.page = Page("http://127.0.0.1:%d/index.html" % cls.server.server_address[1])
        cls.examples = fresh_dir()
        for path in glob.glob(os.path.join(SOURCE, "examples", "*")):
            shutil.copy(path, cls.examples)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.server.shutdown()
        cls.server.server_close()

    def assertSameScreen(self, canvas, shot, what):
        if os.environ.get("VARILUME_WEB_KEEP"):
            keep = os.environ["VARILUME_WEB_KEEP"]
            name = "".join(c if c.isalnum() else "_" for c in what)
            Image.frombytes("RGB", canvas[:2], canvas[2]).save(os.path.join(keep, name + ".page.png"))
            Image.frombytes("RGB", shot[:2], shot[2]).save(os.path.join(keep, name + ".script.png"))
        self.assertEqual(canvas[:2], shot[:2], what)
        self.assertTrue(canvas[2] == shot[2], "%s: %d pixels differ, first %s" % (
            what, len(differing(canvas, shot)), differing(canvas, shot)[:5]))

    def assertDifferOnlyInTheCursor(self, a, b):
        self.assertEqual(a[:2], b[:2])
        diff = differing(a, b)
        self.assertTrue(diff, "the cursor should make a difference")
        self.assertLess(max(x for x, _ in diff) - min(x for x, _ in diff), CURSOR)
        self.assertLess(max(y for _, y in diff) - min(y for _, y in diff), CURSOR)

    def test_the_menu_and_the_torus_as_in_a_scripted_run(self):
        result = scripted(["shot menu.ppm"] + load_keys("torus") + ["shot torus.ppm"], self.examples)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("menu.ppm")), "the main menu")
        self.page.type("gf")
        self.page.type("torus")
        self.page.send("keys", keys=["Enter"])
        canvas = self.page.canvas()
        torus = read_ppm(result.path("torus.ppm"))
        self.assertTrue(region(canvas, VIEW_LEFT, VIEW_TOP, VIEW_RIGHT, VIEW_BOTTOM)
                        == region(torus, VIEW_LEFT, VIEW_TOP, VIEW_RIGHT, VIEW_BOTTOM), "the view window differs")
        self.assertSameScreen(canvas, torus, "the whole screen")
        self.assertEqual(self.page.send("page")["title"], "Varilume - torus.fun")

    def test_a_sampling_big_enough_for_helper_threads_draws_without_them(self):
        # The page has one thread: the drawing evaluates every line itself.
        directory = fresh_dir()
        path = os.path.join(directory, "dense.fun")
        with open(path, "w") as f:
            f.write(DENSE)
        result = scripted(load_keys("dense") + ["shot dense.ppm"], directory)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.page.send("upload", path=path)
        self.page.type("gf")
        self.page.type("dense")
        self.page.send("keys", keys=["Enter"])
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("dense.ppm")), "the dense torus")

    def test_at_twice_the_resolution_the_canvas_scaled_down_is_the_screen(self):
        result = scripted(["shot menu.ppm"], self.examples)
        self.page.send("open", width=AT_K2[0], height=AT_K2[1])
        canvas = self.page.canvas()
        self.assertEqual(canvas[:2], (1280, 960))
        # Text and frames are blocks of K x K; the thin diagonal lines of the
        # pick cursor stay one pixel wide and are all that may differ.
        self.assertDifferOnlyInTheCursor(scaled_down(canvas, 2), read_ppm(result.path("menu.ppm")))

    def test_a_click_on_a_menu_row_chooses_it(self):
        x, y = GET_FUNCTION_ROW
        result = scripted(["mouse %d %d" % (x, y), "mouse %d %d left" % (x, y), "mouse %d %d" % (x, y),
                           SETTLED, "shot chosen.ppm"], self.examples)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        before = self.page.canvas()
        self.page.send("click", x=x, y=y)
        chosen = self.page.canvas()
        self.assertTrue(chosen != before, "the click changes the screen")
        self.assertSameScreen(chosen, read_ppm(result.path("chosen.ppm")), "the Get Function menu")

    def test_a_shared_letter_sounds_the_tones_of_a_scripted_run_as_square_waves(self):
        # S begins every Set entry of Parameters set: two tones, nothing chosen.
        result = scripted(load_keys("torus") + ["key e", "key p", "key s"], self.examples)
        self.assertEqual(len(result.beeps()), 2, result.beeps())
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.page.type("gf")
        self.page.type("torus")
        self.page.send("keys", keys=["Enter"])
        self.page.type("e")
        self.page.type("ps")
        self.assertEqual(self.page.send("page")["tones"], ["%d square" % f for f, _ in result.beeps()])

    def test_the_help_file_is_in_the_page(self):
        # The help pages wait for Return, page after page: the run is left to
        # end with its script.
        result = run(["key h", SETTLED, "shot help.ppm"], directory=self.examples, mouse=True, env=PLAIN_PATH)
        self.assertTrue(result.shown("Press Return:"), "the help file is found")
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.page.type("h")
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("help.ppm")), "the help page")

    def test_extended_and_alt_keys_reach_the_program_as_pc_codes(self):
        # The arrows move the pick cursor; Alt-Q then ends the program at once.
        result = scripted(["key Down", "key Down", "key Right", SETTLED, "shot moved.ppm"], self.examples)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        before = self.page.canvas()
        self.page.send("keys", keys=["ArrowDown", "ArrowDown", "ArrowRight"])
        moved = self.page.canvas()
        self.assertTrue(moved != before, "the arrows move the cursor")
        self.assertSameScreen(moved, read_ppm(result.path("moved.ppm")), "after Down Down Right")
        self.page.send("keys", keys=["Alt+KeyQ"])
        shown = self.page.send("page")
        self.assertEqual(shown["state"], "ended")
        self.assertIn("exit code 0", shown["output"])

    @unittest.skipUnless(DRAG, "the view cannot be turned by a drag yet")
    def test_a_drag_in_the_view_window_turns_the_view(self):
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.page.type("gf")
        self.page.type("torus")
        self.page.send("keys", keys=["Enter"])
        # Keys typed while the drawing runs are its stop check's to drop.
        self.page.type("e")
        before = self.page.canvas()
        middle = ((VIEW_LEFT + VIEW_RIGHT) // 2, (VIEW_TOP + VIEW_BOTTOM) // 2)
        self.page.send("drag", **{"from": middle, "to": (middle[0] + 60, middle[1] + 20)})
        after = self.page.canvas()
        self.assertTrue(region(after, VIEW_LEFT, VIEW_TOP, VIEW_RIGHT, VIEW_BOTTOM)
                        != region(before, VIEW_LEFT, VIEW_TOP, VIEW_RIGHT, VIEW_BOTTOM), "the drag turns the view")

    @unittest.skipUnless(DRAG, "the view cannot be scaled by the wheel yet")
    def test_the_wheel_over_the_view_window_scales_it_as_in_a_scripted_run(self):
        middle = ((VIEW_LEFT + VIEW_RIGHT) // 2, (VIEW_TOP + VIEW_BOTTOM) // 2)
        result = scripted(load_keys("torus") + ["type e", "mouse %d %d" % middle, "wheel 2", DRAWN,
                                                "shot scaled.ppm"], self.examples)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.page.type("gf")
        self.page.type("torus")
        self.page.send("keys", keys=["Enter"])
        # Keys typed while the drawing runs are its stop check's to drop.
        self.page.type("e")
        # Two notches of a wheel turned away from the user.
        self.page.send("wheel", x=middle[0], y=middle[1], deltaY=-200)
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("scaled.ppm")), "the scaled view")

    def test_the_gif_dump_arrives_as_a_download_of_the_screen(self):
        steps = load_keys("torus") + ["type e", "type s", "shot menu.ppm", "type g", "type shot",
                                      "key Return", "shot after.ppm"]
        result = scripted(steps, self.examples)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.page.type("gf")
        self.page.type("torus")
        self.page.send("keys", keys=["Enter"])
        self.page.type("esg")
        self.page.type("shot")
        self.page.send("keys", keys=["Enter"])
        shown = self.page.canvas()
        self.assertSameScreen(shown, read_ppm(result.path("after.ppm")), "the screen after the dump")
        self.assertIn("shot.gif", self.page.send("page")["links"])
        downloads = fresh_dir()
        path = self.page.send("download", name="shot.gif", dir=downloads)["path"]
        with open(path, "rb") as f, open(result.path("shot.gif"), "rb") as g:
            self.assertEqual(f.read(), g.read(), "the same bytes as the scripted run's dump")
        with Image.open(path) as image:
            gif = (image.size[0], image.size[1], image.convert("RGB").tobytes())
        # The dump is the screen without the pick cursor, which it leaves out.
        self.assertDifferOnlyInTheCursor(gif, shown)

    def test_a_chosen_file_with_a_math_fault_shows_its_message_then_the_menu(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "faulty.fun"), "w") as f:
            f.write(FAULTY)
        result = scripted(load_keys("faulty") + ["shot message.ppm", "key Return", SETTLED, "shot menu.ppm"], directory)
        self.assertTrue(result.shown("DOMAIN err, func. log"), result.texts())
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.page.send("upload", path=os.path.join(directory, "faulty.fun"))
        self.page.type("gf")
        self.page.type("faulty")
        self.page.send("keys", keys=["Enter"])
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("message.ppm")), "the fault's message")
        self.page.send("keys", keys=["Enter"])
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("menu.ppm")), "the menu back")

    def test_an_idle_menu_takes_next_to_no_processor(self):
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        # The page's own loading may still have tasks to finish at first.
        self.page.send("cpu", ms=1000)
        busy = self.page.send("cpu", ms=IDLE_MS)["seconds"]
        print("\nidle main menu: %.1f ms of page tasks in %d ms (%.2f %%)"
              % (busy * 1000, IDLE_MS, busy * 100000 / IDLE_MS), file=sys.stderr)
        self.assertLess(busy, IDLE_SHARE * IDLE_MS / 1000)


if __name__ == "__main__":
    unittest.main()
