"""The program as a web page in a real headless Chromium, served on 127.0.0.1.
The canvas shows what a scripted run of the same keys and mouse shows, pixel
for pixel (at K = 1, and at K = 2 scaled down by K): the menu, the torus, a
menu row chosen by a click, the arrows, the help page, a drawing too big for
one thread, a view scaled by the wheel. A drag turns the view; a file given to
the page's chooser loads, and its math fault shows its message before the menu
comes back; Save Function's GIF dump arrives as a download with the scripted
run's bytes, which Pillow decodes to the screen; beeps are square waves of the
scripted run's tones; Alt-Q ends the program; an idle menu takes next to no
processor. The mesh panel writes the command line's bytes in every format,
its failures show the command line's messages, and a large export runs beside
the page: the program answers meanwhile and a second export waits its turn.

Under the hand: no task of the page lasts over 50 ms while it idles, takes
mouse moves and keys, draws and drags the densest torus; the drawn pointer is
where the pointer is; the canvas is a whole multiple of the screen where one
fits and scaled down smoothly where none does (a phone), with the panel below
on a narrow screen; a finger taps, turns and pinches; keys reach the program
when the canvas has focus, which comes back after the chooser and a link,
while Tab and the browser's own shortcuts stay the browser's; no temporary is
ever offered; files uploaded and written are there after a reload; a file
that fails to load says why; nothing complains on the console from loading to
Quit, which offers to start again. The page is the build in build-web/
(scripts/web, or scripts/test); without it, Chromium or puppeteer-core, the
test skips and says why."""

import base64
import functools
import glob
import gzip
import statistics
import http.server
import json
import os
import shutil
import struct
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
# Pointer moves come this far apart, as a mouse's do at 60 a second.
MOVE_MS = 16
# A phone: its CSS pixels, its device pixel ratio.
PHONE = (390, 844, 3)
MIDDLE = ((VIEW_LEFT + VIEW_RIGHT) // 2, (VIEW_TOP + VIEW_BOTTOM) // 2)
# A small surface of its own, to upload.
MINE = "#mine\nu\nv\nu*v\n-1\n1\n-1\n1\n5\n7\n"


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


def path_across(start, end, count):
    """count screen pixels from start to end, evenly spaced, end included."""
    return [[start[0] + (end[0] - start[0]) * i // count, start[1] + (end[1] - start[1]) * i // count]
            for i in range(1, count + 1)]


def delays_text(delays):
    shown = sorted(d for d in delays if d is not None)
    if not shown:
        return "no picture shown"
    p95 = shown[min(len(shown) - 1, int(len(shown) * 0.95))]
    return "median %.0f ms, 95th percentile %.0f ms over %d moves" % (statistics.median(shown), p95, len(shown))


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

    def assertSameButTheArrows(self, canvas, shot, pointer, what):
        """The same screen but for the arrow, drawn at the pointer in the
        page and wherever the scripted run's slower arrow got to."""
        self.assertEqual(canvas[:2], shot[:2], what)
        elsewhere = [(x, y) for x, y in differing(canvas, shot)
                     if not (0 <= x - pointer[0] < CURSOR and 0 <= y - pointer[1] < CURSOR)]
        if elsewhere:
            self.assertLess(max(x for x, _ in elsewhere) - min(x for x, _ in elsewhere), CURSOR, what)
            self.assertLess(max(y for _, y in elsewhere) - min(y for _, y in elsewhere), CURSOR, what)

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

    def test_the_shaded_style_shows_what_render_writes(self):
        # V twice: hidden, then shaded, named in the title; the canvas at K = 2
        # shows the picture `render` writes at K = 2, pixel for pixel.
        out = os.path.join(fresh_dir(), "torus.ppm")
        done = subprocess.run([varilume_run.BINARY, "render", "torus.fun", "-o", out, "--style", "shaded",
                               "--scale", "2"], cwd=self.examples, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        want = read_ppm(out)
        self.page.send("open", width=AT_K2[0], height=AT_K2[1])
        self.page.type("gf")
        self.page.type("torus")
        self.page.send("keys", keys=["Enter"])
        self.page.type("e")
        self.page.type("v")
        self.assertEqual(self.page.send("page")["title"], "Varilume - torus.fun [hidden]")
        self.page.type("v")
        self.assertEqual(self.page.send("page")["title"], "Varilume - torus.fun [shaded]")
        # The drawn arrow shows over the picture: the pointer goes beside the
        # view window first.
        self.page.send("moves", points=[[560, 100]], every=MOVE_MS)
        canvas = self.page.canvas()
        self.assertEqual(canvas[:2], (1280, 960))
        shown = region(canvas, 2 * VIEW_LEFT, 2 * VIEW_TOP, 2 * VIEW_RIGHT + 1, 2 * VIEW_BOTTOM + 1)
        self.assertTrue(shown == want[2], "%d of the view window's pixels differ" % sum(
            shown[i:i + 3] != want[2][i:i + 3] for i in range(0, len(shown), 3)))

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
        self.assertSameButTheArrows(self.page.canvas(), read_ppm(result.path("scaled.ppm")), middle, "the scaled view")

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

    # ------------------------------------------------------------ the mesh panel

    def press_export(self, fields):
        """The panel's fields filled in and Export pressed, as a user would;
        what the panel says at once. From the start of the export on, the page
        counts the longest time it went without showing a frame."""
        return self.evaluate("""(() => {
            document.getElementById("mesh-input").dispatchEvent(new Event("focus"));
            for (const [id, value] of Object.entries(%s)) {
              const field = document.getElementById(id);
              if (field.type === "checkbox") field.checked = value; else field.value = value;
            }
            if (!window.frameGaps) {
              window.frameGaps = { longest: 0, last: performance.now() };
              const frame = (now) => {
                frameGaps.longest = Math.max(frameGaps.longest, now - frameGaps.last);
                frameGaps.last = now;
                requestAnimationFrame(frame);
              };
              requestAnimationFrame(frame);
            }
            if (!document.getElementById("mesh").hasAttribute("aria-busy")) {
              frameGaps.longest = 0;
              frameGaps.last = performance.now();
            }
            document.getElementById("mesh-export").click();
            return document.getElementById("mesh-said").textContent;
          })()""" % json.dumps(fields))

    def export_ended(self):
        """What the panel says once the export has ended and the page has shown
        a few frames more, and the longest the page went without a frame."""
        return self.evaluate("""(async () => {
            const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
            const end = performance.now() + 60000;
            while (document.getElementById("mesh").hasAttribute("aria-busy")) {
              if (performance.now() > end) throw new Error("the export has not ended after a minute");
              await pause(20);
            }
            await pause(200);
            return { said: document.getElementById("mesh-said").textContent, longestGap: frameGaps.longest };
          })()""")

    def export(self, fields):
        name = fields["mesh-input"].replace(".fun", ".") + fields["mesh-format"]
        self.assertEqual(self.press_export(fields), "writing %s..." % name)
        return self.export_ended()["said"]

    def command_line_mesh(self, directory, fields, out):
        """What the command line's `mesh` writes and says for the panel's fields."""
        words = [fields["mesh-input"], "-o", out, "--grid", "%sx%s" % (fields["mesh-nu"], fields["mesh-nv"])]
        for field, option in [("mesh-closed", "--closed"), ("mesh-thicken", "--thicken"), ("mesh-mm", "--fit-mm")]:
            if fields.get(field):
                words += [option, fields[field]]
        if fields.get("mesh-normals"):
            words.append("--normals")
        return subprocess.run([varilume_run.BINARY, "mesh", *words], cwd=directory, capture_output=True, text=True,
                              timeout=120)

    def in_page_mesh(self, inputs, words, outputs):
        """The `mesh` form run in the page's own thread, in a directory of its
        own with copies of the working directory's inputs: the outputs' bytes."""
        written = self.evaluate("""(() => {
            const [inputs, words, outputs] = %s;
            FS.mkdirTree("/in-page");
            inputs.forEach((name) => FS.writeFile("/in-page/" + name, FS.readFile("/varilume/" + name)));
            const home = FS.cwd();
            FS.chdir("/in-page");
            const lines = allocateUTF8(words.join("\\n"));
            Module._VarilumePageMesh(lines);
            Module._free(lines);
            FS.chdir(home);
            return outputs.map((name) => {
              const bytes = FS.readFile("/in-page/" + name);
              let text = "";
              for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
              return btoa(text);
            });
          })()""" % json.dumps([inputs, words, outputs]))
        return {name: base64.b64decode(data) for name, data in zip(outputs, written)}

    def test_the_mesh_panel_writes_what_the_command_line_writes(self):
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        fields = {"mesh-input": "torus.fun", "mesh-format": "glb", "mesh-nu": "30", "mesh-nv": "20",
                  "mesh-closed": "uv", "mesh-normals": True, "mesh-thicken": "0.05", "mesh-mm": "40"}
        self.assertEqual(self.export(fields), "torus.glb written")
        downloads = fresh_dir()
        path = self.page.send("download", name="torus.glb", dir=downloads)["path"]
        expected = os.path.join(downloads, "expected.glb")
        done = self.command_line_mesh(self.examples, fields, expected)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(path, "rb") as f, open(expected, "rb") as g:
            page, command_line = f.read(), g.read()
        # The form run in the page itself writes the same bytes as its worker.
        in_page = self.in_page_mesh(["torus.fun"], ["torus.fun", "-o", "torus.glb", "--grid", "30x20", "--closed", "uv",
                                                  "--normals", "--thicken", "0.05", "--fit-mm", "40"], ["torus.glb"])
        self.assertTrue(page == in_page["torus.glb"], "the worker's bytes are the page's own")
        # The same document; the numbers as the page's own sine and cosine give them.
        length = struct.unpack_from("<I", command_line, 12)[0]
        self.assertEqual(page[:20 + length], command_line[:20 + length])
        self.assertEqual(len(page), len(command_line))
        document = json.loads(command_line[20:20 + length])
        binary = 28 + length
        for accessor in document["accessors"]:
            view = document["bufferViews"][accessor["bufferView"]]
            start, end = binary + view["byteOffset"], binary + view["byteOffset"] + view["byteLength"]
            if accessor["componentType"] == 5125:
                self.assertEqual(page[start:end], command_line[start:end], "the indices")
            else:
                count = view["byteLength"] // 4
                ours = struct.unpack_from("<%df" % count, page, start)
                theirs = struct.unpack_from("<%df" % count, command_line, start)
                self.assertLess(max(abs(a - b) for a, b in zip(ours, theirs)), 1e-6)
        # Kept in the browser, as every file written is.
        self.page.send("reload")
        again = self.page.send("download", name="torus.glb", dir=fresh_dir())["path"]
        with open(again, "rb") as f:
            self.assertTrue(f.read() == page, "the mesh kept after a reload")

    def test_every_format_the_panel_writes_is_the_command_lines_byte_for_byte(self):
        # A surface of sums and products only: the page's arithmetic is the
        # native program's, bit for bit.
        saddle = {"mesh-input": "saddle.fun", "mesh-nu": "40", "mesh-nv": "30", "mesh-closed": "",
                  "mesh-normals": False, "mesh-thicken": "", "mesh-mm": ""}
        cases = [dict(saddle, **{"mesh-format": "stl"}),
                 dict(saddle, **{"mesh-format": "obj", "mesh-normals": True, "mesh-closed": "u"}),
                 dict(saddle, **{"mesh-format": "ply", "mesh-normals": True}),
                 dict(saddle, **{"mesh-format": "glb", "mesh-normals": True, "mesh-thicken": "0.1", "mesh-mm": "50"})]
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        for fields in cases:
            with self.subTest(format=fields["mesh-format"]):
                name = "saddle." + fields["mesh-format"]
                self.assertEqual(self.export(fields), name + " written")
                downloads = fresh_dir()
                path = self.page.send("download", name=name, dir=downloads)["path"]
                expected = os.path.join(downloads, "expected." + fields["mesh-format"])
                done = self.command_line_mesh(self.examples, fields, expected)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(path, "rb") as f, open(expected, "rb") as g:
                    self.assertTrue(f.read() == g.read(), "the bytes of " + name)

    def test_the_exporter_reads_the_matrix_beside_the_function_and_hands_back_every_file_written(self):
        # The polygon file writes the view beside it; ripple's is its own.
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        words = ["ripple.fun", "--polygon-file", "out.ply", "--grid", "20x10"]
        answer = self.evaluate("""(async () => {
            const worker = new Worker("index.mesh.js");
            const answer = await new Promise((resolve) => {
              worker.onmessage = (event) => { if (event.data.status !== undefined) resolve(event.data); };
              worker.postMessage({ directory: "/varilume", lines: %s, files: varilumeMeshReads("/varilume", "ripple.fun") });
            });
            worker.terminate();
            const text = (bytes) => String.fromCharCode.apply(null, bytes);
            return { status: answer.status, files: answer.files.map((file) => [file.name, btoa(text(file.data))]) };
          })()""" % json.dumps("\n".join(words)))
        self.assertEqual(answer["status"], 0)
        handed = {name: base64.b64decode(data) for name, data in answer["files"]}
        self.assertEqual(sorted(handed), ["out.mat", "out.ply"])
        self.assertEqual(handed, self.in_page_mesh(["ripple.fun", "ripple.mat"], words, ["out.mat", "out.ply"]))
        done = subprocess.run([varilume_run.BINARY, "mesh", *words], cwd=self.examples, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.examples, "out.mat"), "rb") as f:
            self.assertEqual(handed["out.mat"], f.read())

    def test_an_export_that_fails_says_so_with_the_command_lines_messages(self):
        cases = {"a math fault": FAULTY, "a file that does not parse": "u\nv\nu*(v\n-1\n1\n-1\n1\n5\n5\n"}
        for what, text in cases.items():
            with self.subTest(what):
                directory = self.open_with("broken.fun", text)
                fields = {"mesh-input": "broken.fun", "mesh-format": "stl", "mesh-nu": "10", "mesh-nv": "10"}
                done = self.command_line_mesh(directory, fields, "broken.stl")
                self.assertNotEqual(done.returncode, 0)
                before = self.page.send("page")["output"]
                self.assertEqual(self.export(fields), "not written: see the messages")
                shown = self.page.send("page")
                self.assertEqual(shown["output"][len(before):], done.stderr)
                self.assertNotIn("broken.stl", shown["links"])

    def test_a_large_export_leaves_the_page_answering_and_a_second_waits_its_turn(self):
        result = scripted(["key g", SETTLED, "shot menu.ppm"], self.examples)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        # About 96 MB: seconds of work.
        fields = {"mesh-input": "torus.fun", "mesh-format": "glb", "mesh-nu": "1000", "mesh-nv": "1000",
                  "mesh-normals": True, "mesh-thicken": "0.05"}
        self.page.send("cpu", ms=300)
        self.page.send("longtasks")
        self.assertEqual(self.press_export(fields), "writing torus.glb...")
        # The program answers a key meanwhile, and a second export is refused.
        self.page.send("keys", keys=["g"])
        self.assertTrue(self.evaluate("document.getElementById('mesh').hasAttribute('aria-busy')"),
                        "the export still runs")
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("menu.ppm")), "the Get Function menu")
        self.assertEqual(self.press_export({"mesh-format": "stl"}),
                         "torus.glb is still being written: one export at a time")
        ended = self.export_ended()
        self.assertEqual(ended["said"], "torus.glb written")
        self.assertEqual(self.page.send("page")["links"], ["torus.glb"])
        self.assertGreater(self.evaluate("FS.stat('/varilume/torus.glb').size"), 90000000)
        tasks = self.page.send("longtasks")["tasks"]
        print("\na 96 MB mesh exported: the longest gap between frames %.0f ms; %s" % (
            ended["longestGap"], ", ".join("a task of %.0f ms" % t["duration"] for t in tasks) or "no task over 50 ms"),
            file=sys.stderr)

    def test_an_exporter_that_cannot_be_loaded_says_so(self):
        for name in ["index.mesh.js", "index.mesh.wasm"]:
            with self.subTest(file=name):
                # The page served without that file, which the server then answers 404 for.
                directory = fresh_dir()
                for path in glob.glob(os.path.join(PAGE, "index.*")):
                    if os.path.basename(path) != name:
                        shutil.copy(path, directory)
                server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                         functools.partial(QuietHandler, directory=directory))
                threading.Thread(target=server.serve_forever, daemon=True).start()
                self.addCleanup(server.server_close)
                self.addCleanup(server.shutdown)
                self.page.send("open", width=AT_K1[0], height=AT_K1[1],
                               url="http://127.0.0.1:%d/index.html" % server.server_address[1])
                fields = {"mesh-input": "saddle.fun", "mesh-format": "stl", "mesh-nu": "10", "mesh-nv": "10"}
                self.assertEqual(self.export(fields), "not written: see the messages")
                shown = self.page.send("page")
                self.assertIn("The mesh export stopped: ", shown["output"])
                self.assertEqual(shown["links"], [])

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
        # What the screen says is read out.
        self.assertIn("DOMAIN err, func. log", self.page.send("page")["said"])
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


    # ------------------------------------------------------------ under the hand

    def open_with(self, name, text, viewport=AT_K1, **options):
        """A fresh page with a file of ours uploaded."""
        directory = fresh_dir()
        with open(os.path.join(directory, name), "w") as f:
            f.write(text)
        self.page.send("open", width=viewport[0], height=viewport[1], **options)
        self.page.send("upload", path=os.path.join(directory, name))
        return directory

    def load(self, name):
        self.page.type("gf")
        self.page.type(name)
        self.page.send("keys", keys=["Enter"])
        # Keys typed while the drawing runs are its stop check's to drop.
        self.page.type("e")

    def evaluate(self, code):
        return self.page.send("evaluate", code=code).get("value")

    def test_no_task_holds_the_browser_while_idling_moving_typing_drawing_and_dragging(self):
        self.open_with("dense.fun", DENSE)
        # Loading is not use; its tasks are reported a moment after they end.
        self.page.send("cpu", ms=300)
        self.page.send("longtasks")
        phases = []
        self.page.send("cpu", ms=1000)
        phases.append(("idle", self.page.send("longtasks")["tasks"]))
        self.page.send("moves", points=path_across((100, 100), (500, 400), 30), every=MOVE_MS)
        phases.append(("mouse moves", self.page.send("longtasks")["tasks"]))
        self.page.send("keys", keys=["ArrowDown", "ArrowRight"] * 5 + ["ArrowUp", "ArrowLeft"] * 5)
        phases.append(("keys", self.page.send("longtasks")["tasks"]))
        self.load("dense")
        phases.append(("the densest torus drawn", self.page.send("longtasks")["tasks"]))
        before = self.page.canvas()
        drag = self.page.send("moves", points=path_across(MIDDLE, (MIDDLE[0] + 120, MIDDLE[1] + 40), 40),
                              every=MOVE_MS, button=True)["delays"]
        phases.append(("a drag of the densest torus", self.page.send("longtasks")["tasks"]))
        print("\ndensest torus, drag move to its picture: %s" % delays_text(drag), file=sys.stderr)
        self.assertTrue(region(self.page.canvas(), VIEW_LEFT, VIEW_TOP, VIEW_RIGHT, VIEW_BOTTOM)
                        != region(before, VIEW_LEFT, VIEW_TOP, VIEW_RIGHT, VIEW_BOTTOM), "the drag turns the view")
        self.assertIsNotNone(drag[-1], "the last move of the drag is shown")
        for what, tasks in phases:
            self.assertEqual([round(t["duration"]) for t in tasks], [], "tasks over 50 ms: " + what)

    def test_a_drag_of_the_torus_is_shown_move_by_move(self):
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.load("torus")
        self.page.send("cpu", ms=300)
        self.page.send("longtasks")
        drag = self.page.send("moves", points=path_across(MIDDLE, (MIDDLE[0] + 120, MIDDLE[1] + 40), 40),
                              every=MOVE_MS, button=True)["delays"]
        print("\ntorus, drag move to its picture: %s" % delays_text(drag), file=sys.stderr)
        self.assertIsNotNone(drag[-1], "the last move of the drag is shown")
        self.assertEqual(self.page.send("longtasks")["tasks"], [])

    def cursor_tip(self, at, away):
        """Where the drawn arrow starts after the pointer went to at: what
        differs from the screen with the pointer away, near at."""
        self.page.send("moves", points=[list(away)], every=MOVE_MS)
        without = self.page.canvas()
        self.page.send("moves", points=[list(at)], every=MOVE_MS)
        near = [(x, y) for x, y in differing(self.page.canvas(), without)
                if abs(x - at[0]) < CURSOR and abs(y - at[1]) < CURSOR]
        self.assertTrue(near, "an arrow near %s" % (at,))
        return min(x for x, _ in near), min(y for _, y in near)

    def test_the_drawn_pointer_is_where_the_pointer_went(self):
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        # Small steps, one pixel at a time, then jumps across the screen.
        self.page.send("moves", points=[[120 + i, 90 + i // 2] for i in range(12)], every=MOVE_MS)
        for at, away in [((131, 95), (400, 400)), ((400, 300), (131, 95)), ((20, 460), (300, 100))]:
            tip = self.cursor_tip(at, away)
            self.assertLessEqual(max(abs(tip[0] - at[0]), abs(tip[1] - at[1])), 2, "the arrow at %s" % (at,))
        # A click lands where the arrow is: on the Get Function row.
        x, y = GET_FUNCTION_ROW
        self.page.send("moves", points=[[x - 3, y], [x - 1, y], [x, y]], every=MOVE_MS)
        result = scripted(["mouse %d %d" % (x, y), "mouse %d %d left" % (x, y), "mouse %d %d" % (x, y),
                           SETTLED, "shot chosen.ppm"], self.examples)
        self.page.send("click", x=x, y=y)
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("chosen.ppm")), "the Get Function menu")

    def test_the_canvas_fits_every_window_sharp_or_smoothly_scaled(self):
        result = scripted(["shot menu.ppm"], self.examples)
        menu = read_ppm(result.path("menu.ppm"))
        # viewport, device pixel ratio, the K expected, whether scaled down smoothly
        cases = [((800, 600), 1, 1, False), ((1280, 800), 1, 1, False), ((1920, 1080), 1, 2, False),
                 ((PHONE[0], PHONE[1]), PHONE[2], 2, True)]
        for (width, height), ratio, k, smooth in cases:
            with self.subTest(viewport=(width, height, ratio)):
                phone = width < 600
                self.page.send("open", width=width, height=height, scale=ratio, touch=phone, mobile=phone)
                layout = self.page.send("page")["layout"]
                canvas = self.page.canvas()
                self.assertEqual(canvas[:2], (640 * k, 480 * k))
                self.assertLessEqual(layout["pageWidth"], width, "nothing wider than the screen")
                self.assertLessEqual(layout["width"] + 16, width)
                if smooth:
                    self.assertEqual(layout["rendering"], "auto")
                    self.assertGreater(layout["width"], width * 0.9, "the canvas takes the phone's width")
                    self.assertLess(layout["width"] * ratio, 640 * k)
                    self.assertGreater(layout["width"] * ratio, 640 * k / 2)
                else:
                    self.assertAlmostEqual(layout["width"] * ratio, 640 * k, delta=0.01)
                    self.assertAlmostEqual(layout["height"] * ratio, 480 * k, delta=0.01)
                if width < 960:
                    self.assertGreaterEqual(layout["asideTop"], layout["bottom"], "the panel below the canvas")
                else:
                    self.assertGreaterEqual(layout["asideLeft"], layout["right"], "the panel beside the canvas")
                # Text and frames are K x K blocks of the screen's pixels.
                if k == 1:
                    self.assertSameScreen(canvas, menu, "the menu")
                else:
                    self.assertDifferOnlyInTheCursor(scaled_down(canvas, k), menu)

    def test_after_a_resize_the_picture_is_drawn_at_the_new_k(self):
        result = scripted(load_keys("torus") + ["type e", SETTLED, "shot torus.ppm"], self.examples)
        # As drawn at K = 2 from the start.
        self.page.send("open", width=AT_K2[0], height=AT_K2[1])
        self.load("torus")
        at_k2 = self.page.canvas()
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.load("torus")
        self.page.send("resize", width=AT_K2[0], height=AT_K2[1])
        self.assertSameScreen(self.page.canvas(), at_k2, "grown to K = 2")
        self.page.send("resize", width=AT_K1[0], height=AT_K1[1])
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("torus.ppm")), "back at K = 1")

    def test_on_a_phone_a_finger_loads_and_turns_a_surface(self):
        self.page.send("open", width=PHONE[0], height=PHONE[1], scale=PHONE[2], touch=True, mobile=True)
        # The page's own box types what the phone's keyboard gives.
        self.page.send("tap", x=GET_FUNCTION_ROW[0], y=GET_FUNCTION_ROW[1])
        for text in ["f", "torus"]:
            self.page.send("act", code="""(() => { const box = document.getElementById('typing');
                box.focus(); box.value = '%s'; box.dispatchEvent(new Event('input')); })()""" % text)
        self.page.send("act", code="document.querySelector('#typingkeys button[data-key=Enter]').click()")
        self.assertEqual(self.page.send("page")["title"], "Varilume - torus.fun")
        self.page.send("act", code="document.querySelector('#typingkeys button[data-key=Escape]').click()")
        before = self.page.canvas()
        self.page.send("swipe", **{"from": MIDDLE, "to": (MIDDLE[0] + 60, MIDDLE[1] + 20)})
        self.assertTrue(self.page.canvas() != before, "one finger turns the view")

    def test_a_tap_clicks_and_two_fingers_pinch_as_the_wheel_scales(self):
        x, y = GET_FUNCTION_ROW
        tap = ["mouse %d %d" % (x, y), "mouse %d %d left" % (x, y), "mouse %d %d" % (x, y), SETTLED]
        result = scripted(tap + ["shot chosen.ppm", "key f", "type torus", "key Return", DRAWN, "type e",
                                 "mouse %d %d" % MIDDLE, "wheel 2", DRAWN, "shot scaled.ppm"], self.examples)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1], touch=True)
        self.page.send("tap", x=x, y=y)
        self.assertSameScreen(self.page.canvas(), read_ppm(result.path("chosen.ppm")), "a tap on Get Function")
        self.page.type("f")
        self.page.type("torus")
        self.page.send("keys", keys=["Enter"])
        self.page.type("e")
        # Spread from 100 to 121 CSS pixels apart: twice the wheel's 1.1.
        self.page.send("pinch", x=MIDDLE[0], y=MIDDLE[1], **{"from": 100, "to": 121})
        self.assertSameButTheArrows(self.page.canvas(), read_ppm(result.path("scaled.ppm")), MIDDLE,
                                    "a pinch spreading apart")

    def test_keys_follow_the_canvas_focus_and_leave_the_browser_its_own(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "mine.fun"), "w") as f:
            f.write(MINE)
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.evaluate("document.getElementById('chooser').focus()")
        self.page.send("upload", path=os.path.join(directory, "mine.fun"))
        self.assertEqual(self.page.send("page")["focus"], "canvas", "focus back after the chooser")
        # Tab leaves the canvas for the page's next control, and the program hears nothing of it.
        taken = self.evaluate("varilumeEventsTaken + varilumeEvents.length")
        self.page.send("keys", keys=["Tab"], nowait=True)
        self.assertNotEqual(self.page.send("page")["focus"], "canvas")
        self.assertEqual(self.evaluate("varilumeEventsTaken + varilumeEvents.length"), taken)
        # The browser's shortcuts are not prevented and not given to the program.
        prevented = self.evaluate("""(() => ["F5", "F11", "KeyR", "KeyF", "KeyL", "KeyP", "KeyW"].map((code) => {
            const canvas = document.getElementById('canvas');
            canvas.focus();
            const key = code.startsWith('Key') ? code.slice(3).toLowerCase() : code;
            const event = new KeyboardEvent('keydown', { key: key, code: code, ctrlKey: code.startsWith('Key'),
                                                         bubbles: true, cancelable: true });
            canvas.dispatchEvent(event);
            return event.defaultPrevented ? code : null;
        }).filter((code) => code !== null))()""")
        self.assertEqual(prevented, [])
        self.assertEqual(self.evaluate("varilumeEventsTaken + varilumeEvents.length"), taken)
        # A download link used gives the canvas its focus back.
        self.load("torus")
        self.page.type("sg")
        self.page.type("shot")
        self.page.send("keys", keys=["Enter"])
        self.page.send("download", name="shot.gif", dir=fresh_dir())
        self.page.send("cpu", ms=100)
        self.assertEqual(self.page.send("page")["focus"], "canvas", "focus back after a link")

    def test_only_complete_files_are_offered(self):
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.evaluate("""(() => { window.offered = [];
            new MutationObserver(() => document.querySelectorAll('#downloads a').forEach((a) => {
              if (!offered.includes(a.download)) offered.push(a.download); }))
              .observe(document.getElementById('downloads'), { childList: true, subtree: true }); })()""")
        # A writer's hidden temporary, and a file still open for writing.
        self.evaluate("""(() => { FS.writeFile('/varilume/.mesh.ply.42.0.tmp', 'part');
            window.openStream = FS.open('/varilume/half.ply', 'w'); })()""")
        self.load("torus")
        self.page.type("sp")
        self.page.type("mesh")
        self.page.send("keys", keys=["Enter"])
        self.assertEqual(self.evaluate("offered"), [], "nothing offered while the save asks its questions")
        self.evaluate("FS.close(openStream)")
        # No normals, 8 x 8, open both ways.
        for answer in ["", "8", "8", "n", "n"]:
            if answer:
                self.page.type(answer)
            self.page.send("keys", keys=["Enter"])
        self.page.type("e")
        self.assertEqual(sorted(self.evaluate("offered")), ["half.ply", "mesh.mat", "mesh.ply"])
        self.assertEqual(sorted(self.page.send("page")["links"]), ["half.ply", "mesh.mat", "mesh.ply"])

    def test_files_uploaded_and_written_are_there_after_a_reload_until_forgotten(self):
        self.open_with("Mine.FUN", MINE)
        self.page.type("gf")
        self.page.type("Mine")
        self.page.send("keys", keys=["Enter"])
        self.assertEqual(self.page.send("page")["title"], "Varilume - Mine.fun", "an extension in capitals")
        self.page.type("esf")
        self.page.type("written")
        self.page.send("keys", keys=["Enter"])
        self.assertIn("written.fun", self.page.send("page")["links"])
        self.page.send("reload")
        self.assertIn("written.fun", self.page.send("page")["links"])
        self.load("written")
        self.assertEqual(self.page.send("page")["title"], "Varilume - written.fun")
        self.page.type("gf")
        self.page.type("Mine")
        self.page.send("keys", keys=["Enter"])
        self.assertEqual(self.page.send("page")["title"], "Varilume - Mine.fun")
        self.evaluate("document.getElementById('forget').click()")
        self.page.send("cpu", ms=200)
        self.page.send("reload")
        self.assertEqual(self.page.send("page")["links"], [])
        self.assertEqual(self.evaluate("FS.readdir('/varilume').filter((n) => /mine|written/i.test(n))"), [])

    def test_a_file_dropped_anywhere_on_the_page_loads(self):
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        self.evaluate("""(() => { const files = new DataTransfer();
            files.items.add(new File([%s], 'Dropped.FUN'));
            document.getElementById('output').dispatchEvent(new DragEvent('drop', { dataTransfer: files,
                bubbles: true, cancelable: true })); })()""" % json.dumps(MINE))
        self.page.send("cpu", ms=200)
        self.load("Dropped")
        self.assertEqual(self.page.send("page")["title"], "Varilume - Dropped.fun")
        self.assertEqual(self.page.send("page")["focus"], "canvas")

    def test_a_file_that_fails_to_load_says_which_and_why(self):
        for name in ["index.wasm", "index.data"]:
            with self.subTest(file=name):
                self.page.send("open", width=AT_K1[0], height=AT_K1[1], fail=name)
                failure = self.page.send("page")["failure"]
                self.assertIn(name, failure)
                self.assertTrue("404" in failure or "Not Found" in failure, failure)

    def test_nothing_complains_from_loading_to_quit_which_offers_to_start_again(self):
        self.page.send("open", width=AT_K1[0], height=AT_K1[1])
        first = self.evaluate("varilumePictures.length ? varilumePictures[0].time : null")
        self.load("torus")
        self.page.send("keys", keys=["Alt+KeyQ"])
        shown = self.page.send("page")
        self.assertEqual(shown["state"], "ended")
        self.assertTrue(shown["again"], "a button starts the program again")
        self.assertEqual(self.page.send("console")["complaints"], [])
        self.assertEqual(self.evaluate("document.querySelector('link[rel=icon]') !== null"), True)
        self.assertTrue(self.evaluate("document.getElementById('canvas').getAttribute('aria-label')"))
        self.assertEqual(self.evaluate("document.getElementById('output').getAttribute('aria-live')"), "polite")
        sent = 0
        for name in ["index.html", "index.js", "index.wasm", "index.data"]:
            with open(os.path.join(PAGE, name), "rb") as f:
                sent += len(gzip.compress(f.read(), 9))
        print("\nfirst picture %.0f ms after navigation; %d bytes sent with gzip" % (first, sent), file=sys.stderr)
        self.page.send("reload", click="#again")
        self.assertEqual(self.page.send("page")["state"], "waiting")


if __name__ == "__main__":
    unittest.main()
