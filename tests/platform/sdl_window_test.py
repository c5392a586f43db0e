"""The program in a real window: an X server without a screen (Xvfb) whose
frame buffer we can read, keys and the pointer sent with xdotool. Checks that
the window shows the two framed windows scaled to 4:3, that the pointer
reaches the program's pick cursor, that Alt-Q ends the run with code 0, that
a drawing never sleeps while a menu waiting for the user does (the "sleep"
lines of the trace), that a machine without sound stays quiet, and the
window's title."""

import ctypes
import ctypes.util
import os
import re
import shutil
import struct
import subprocess
import time
import unittest

import varilume_run

MAGENTA = (170, 0, 170)
YELLOW = (255, 255, 85)
LIGHT_GREEN = (85, 255, 85)
LIGHT_RED = (255, 85, 85)
WHITE = (255, 255, 255)


def read_frame_buffer(path):
    """The X screen as (width, height, function giving (r, g, b) of x, y)."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise AssertionError("frame buffer of %d bits per pixel" % bits_per_pixel)
    start = header_size + colours * 12

    def rgb(x, y):
        o = start + y * bytes_per_line + x * 4
        b = data[o:o + 4]
        return (b[2], b[1], b[0]) if byte_order == 0 else (b[1], b[2], b[3])
    return width, height, rgb


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def ask_window_to_close(display, window):
    """What a window manager does when the user clicks the close box: a
    WM_DELETE_WINDOW message of the WM_PROTOCOLS kind to the window."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open display " + display)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
class WindowTestCase(unittest.TestCase):
    """An X server of its own for each test, the program started in it by start()."""
    # The X screen; large enough for the largest window of the tests.
    SCREEN = "1024x768x24"
    # The program to start (the package's test starts the installed one).
    binary = varilume_run.BINARY

    def setUp(self):
        self.frames = varilume_run.fresh_dir("varilume-fb-")
        self.directory = varilume_run.fresh_dir("varilume-window-")
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.SCREEN,
             "-fbdir", self.frames, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        self.assertTrue(number, "Xvfb gave no display number")
        self.display = ":" + number
        self.trace = os.path.join(self.directory, "trace")
        self.program = None

    def start(self, **settings):
        """Starts the program in the X server, with the environment settings given."""
        environment = {k: v for k, v in os.environ.items()
                       if not k.startswith("VARILUME_") and k != "WAYLAND_DISPLAY"}
        environment.update(DISPLAY=self.display, VARILUME_TRACE=self.trace,
                           SDL_AUDIODRIVER="dummy",
                           # The window system's libraries keep a few blocks to
                           # the end of the process (D-Bus, the unloaded GL
                           # driver); the scripted runs check our own memory.
                           ASAN_OPTIONS="detect_leaks=0")
        environment.update(settings)
        self.program = subprocess.Popen([self.binary], cwd=self.directory, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.wait_for(self.window, "window titled Varilume")
        self.wait_for(lambda: self.traced("Quit"), "main menu")

    def tearDown(self):
        if self.program is not None:
            if self.program.poll() is None:
                self.program.kill()
            self.program.communicate()
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.frames, ignore_errors=True)
        shutil.rmtree(self.directory, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=30)

    def wait_for(self, condition, what, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            if self.program.poll() is not None:
                self.fail("the program ended while waiting for %s: %r" % (what, self.program.communicate()))
            time.sleep(0.1)
        self.fail("no %s after %d s" % (what, seconds))

    def trace_lines(self):
        if not os.path.exists(self.trace):
            return []
        with open(self.trace, encoding="latin-1") as f:
            return f.read().splitlines()

    def traced(self, text):
        return any(line.startswith("text ") and line.split(" ", 4)[-1] == text for line in self.trace_lines())

    def window(self, title=None):
        """The program's window, by its exact title or, with none given, any of its titles."""
        pattern = "^%s$" % re.escape(title) if title else "^Varilume( - .+)?$"
        found = self.xdotool("search", "--name", pattern)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def quit(self):
        """Ends the program with Alt-Q once a menu waits (the trace ends with the
        "sleep" of its wait): a key pressed during a drawing is read and dropped
        by the drawing, and on a busy machine a drawing can outlast the title
        the test waited for. Returns the program's error stream."""
        self.wait_for(lambda: self.trace_lines()[-1:] == ["sleep"], "a menu waiting", seconds=60)
        self.xdotool("windowfocus", "--sync", self.window())
        self.xdotool("key", "alt+q")
        return self.ended("Alt-Q")

    def ended(self, what):
        """Waits for the program to end with code 0 after what was done; returns its output."""
        try:
            status = self.program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.fail("%s did not end the program" % what)
        out, err = self.program.communicate()
        self.assertEqual(status, 0, err)
        return out.decode("latin-1") + err.decode("latin-1")

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def screen(self):
        return read_frame_buffer(os.path.join(self.frames, "Xvfb_screen0"))

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.program.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def press_once_waiting(self, key):
        """The key pressed once a menu waits for it: one pressed while the
        loaded surface is still being drawn is the drawing's stop check's to
        drop, and on a busy machine the drawing can outlast what the test
        waited for before."""
        self.wait_for(lambda: self.trace_lines()[-1:] == ["sleep"], "a menu waiting", seconds=60)
        self.xdotool("key", key)

    def drag(self, window, start, step, steps):
        """A left-button drag from start (window pixels), moved by step each
        of steps times, 50 ms apart."""
        self.xdotool("mousemove", "--window", window, str(start[0]), str(start[1]))
        self.xdotool("mousedown", "1")
        for n in range(1, steps + 1):
            self.xdotool("mousemove", "--window", window, str(start[0] + step[0] * n), str(start[1] + step[1] * n))
            time.sleep(0.05)
        self.xdotool("mouseup", "1")

    def load(self, name):
        """Get Function, File, the name typed, Return: from the main menu."""
        window = self.window()
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "g")
        self.wait_for(lambda: self.traced("File -> F(u, v)"), "Get Function menu", seconds=30)
        self.xdotool("key", "f")
        self.wait_for(lambda: self.traced("Enter File Name:"), "file name prompt", seconds=30)
        self.xdotool("type", "--delay", "20", name)
        self.xdotool("key", "Return")


class WindowRun(WindowTestCase):
    def test_frames_pointer_and_alt_q(self):
        self.start()
        window = self.window()
        left, top, width, height = self.geometry(window)
        self.assertEqual(width * 3, height * 4, "the window opens at 4:3")
        scale = width / 640.0

        # Both frames are on the screen once the program waits for input.
        def frames_shown():
            _, _, rgb = self.screen()
            # The ViewWindow's left frame runs down column 27 or so, the
            # MenuWindow's right one down column 630; look along row 240.
            row = [rgb(left + x, top + int(240 * scale)) for x in range(width)]
            return row.count(LIGHT_GREEN) >= 10 and row.count(LIGHT_RED) >= 10
        self.wait_for(frames_shown, "framed windows in the window", seconds=30)

        # A right button press moves the pick cursor without ending the pick:
        # its tip goes to the screen pixel under the pointer.
        # The window point at the centre of screen pixel (160, 120).
        target_x, target_y = int(160.5 * scale), int(120.5 * scale)
        self.xdotool("mousemove", "--window", window, str(target_x), str(target_y))
        self.xdotool("click", "3")

        def cursor_at_target():
            _, _, rgb = self.screen()
            # The tip is the arrow's top-left pixel: lit, with nothing lit
            # left of it or above it.
            return (rgb(left + target_x, top + target_y) == WHITE
                    and rgb(left + int(159.5 * scale), top + target_y) != WHITE
                    and rgb(left + target_x, top + int(119.5 * scale)) != WHITE)
        self.wait_for(cursor_at_target, "pick cursor under the pointer", seconds=30)

        # A printable key reaches the menu as its character: g opens Get Function.
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "g")
        self.wait_for(lambda: self.traced("File -> F(u, v)"), "Get Function menu", seconds=30)

        self.quit()
        self.assertIsNone(self.window(), "the window is closed at the end")

    @unittest.skipUnless(os.path.exists("/proc/self/stat"), "needs /proc")
    def test_a_menu_waiting_for_the_user_leaves_the_processor_alone(self):
        self.start()
        time.sleep(0.5)
        before = self.cpu_seconds()
        time.sleep(2.0)
        used = self.cpu_seconds() - before
        # A loop that tests for input without pause takes all of a processor;
        # a waiting menu takes less than 5 % of one.
        self.assertLess(used, 0.1, "%.2f s of processor time in 2 s of waiting" % used)

    def test_closing_the_window_ends_the_program_as_alt_q_does(self):
        self.start()
        ask_window_to_close(self.display, int(self.window()))
        self.ended("closing the window")

    def test_a_drawing_never_sleeps_while_a_waiting_menu_does(self):
        # The densest surface: 100 iso-lines of 1000 samples each way.
        with open(os.path.join(self.directory, "dense.fun"), "w") as f:
            f.write("(0.5+0.25*cos(v))*cos(u)\n(0.5+0.25*cos(v))*sin(u)\n0.25*sin(v)\n"
                    "0\n6.283185\n0\n6.283185\n100\n1000\n")
        self.start()
        self.wait_for(lambda: "sleep" in self.trace_lines(), "main menu sleeping while it waits", seconds=30)
        self.load("dense.fun")
        caption = "Z(u, v) = 0.25*sin(V)"
        self.wait_for(lambda: self.traced(caption), "surface drawn", seconds=120)
        lines = self.trace_lines()
        # From the prompt's erasure, just before the drawing, to the captions
        # drawn after the last iso-line.
        start = max(i for i, line in enumerate(lines) if line.endswith(" 0 Enter File Name:"))
        end = next(i for i, line in enumerate(lines) if line.startswith("text ") and line.endswith(caption))
        self.assertLess(start, end)
        self.assertNotIn("sleep", lines[start:end], "the drawing slept")
        # The Get Function menu waiting afterwards sleeps again.
        self.wait_for(lambda: "sleep" in self.trace_lines()[end:], "menu sleeping after the drawing", seconds=30)
        self.quit()

    def test_without_a_sound_device_beeps_are_silent_and_nothing_is_printed(self):
        # ALSA without a sound card (none in a test machine) and a driver
        # name that is no driver print exactly what the silent driver does.
        printed = {}
        for driver in ("dummy", "alsa", "nosuchdriver"):
            with self.subTest(driver=driver):
                if self.program is not None and self.program.poll() is None:
                    self.program.kill()
                    self.program.communicate()
                if os.path.exists(self.trace):
                    os.remove(self.trace)
                self.start(SDL_AUDIODRIVER=driver)
                window = self.window()
                self.xdotool("windowfocus", "--sync", window)
                self.xdotool("key", "g")
                self.wait_for(lambda: self.traced("File -> F(u, v)"), "Get Function menu", seconds=30)
                self.xdotool("key", "f")
                self.wait_for(lambda: self.traced("Enter File Name:"), "file name prompt", seconds=30)
                # The cursor cannot go left of an empty name: each try is
                # refused with a beep, which the trace still records.
                for count in (1, 2):
                    self.xdotool("key", "Left")
                    self.wait_for(lambda: sum(line.startswith("beep ") for line in self.trace_lines()) == count,
                                  "refusal beep %d" % count, seconds=30)
                # An empty name leaves the prompt.
                self.xdotool("key", "Return")
                self.wait_for(lambda: any(line.endswith(" 0 Enter File Name:") for line in self.trace_lines()),
                              "prompt closed", seconds=30)
                printed[driver] = self.quit()
                self.assertNotRegex(printed[driver].lower(), "alsa|audio|sound|pcm")
                self.assertEqual(printed[driver], printed["dummy"])

    def test_the_title_names_the_file_last_loaded_or_saved(self):
        shutil.copy(os.path.join(varilume_run.SOURCE_DIR, "examples", "torus.fun"), self.directory)
        self.start()
        self.load("torus.fun")
        self.wait_for(lambda: self.window("Varilume - torus.fun"), "title naming torus.fun", seconds=60)
        self.press_once_waiting("e")
        self.wait_for(lambda: sum(line.endswith(" Function Drawing") for line in self.trace_lines()) >= 2,
                      "main menu again", seconds=30)
        prompts = sum(line.endswith(" Enter File Name:") for line in self.trace_lines())
        self.xdotool("key", "s")
        self.wait_for(lambda: self.traced("File <- F(u, v)"), "Save Function menu", seconds=30)
        self.xdotool("key", "f")
        self.wait_for(lambda: sum(line.endswith(" Enter File Name:") for line in self.trace_lines()) > prompts,
                      "file name prompt", seconds=30)
        self.xdotool("type", "--delay", "20", "other")
        self.xdotool("key", "Return")
        self.wait_for(lambda: self.window("Varilume - other.fun"), "title naming other.fun", seconds=60)
        self.assertTrue(os.path.exists(os.path.join(self.directory, "other.fun")))
        self.quit()


class SharpWindow(WindowTestCase):
    """The picture at the window's size: at 640 x 480, 1280 x 960 and
    1920 x 1440 the screen is shown at K = 1, 2 and 3, the wire frame one
    pixel wide and the text the font scaled K times; a drag turns it."""
    SCREEN = "1920x1440x24"

    def picture(self):
        """The screen, with the window at its top-left corner, as (r, g, b) of x, y."""
        return self.screen()[2]

    def captions_drawn(self):
        return sum(line.startswith("text ") and " X(u, v) = " in line and not line.split(" ")[3] == "0"
                   for line in self.trace_lines())

    def redraw(self):
        before = self.captions_drawn()
        self.xdotool("windowfocus", "--sync", self.window())
        self.xdotool("key", "r")
        self.wait_for(lambda: self.captions_drawn() > before, "picture drawn again", seconds=60)
        time.sleep(1.0)   # the window shows it at its next refresh

    def test_the_picture_is_sharp_at_each_whole_factor_and_a_drag_turns_it(self):
        shutil.copy(os.path.join(varilume_run.SOURCE_DIR, "examples", "torus.fun"), self.directory)
        self.start()
        self.load("torus.fun")
        self.wait_for(lambda: self.captions_drawn() > 0, "surface drawn", seconds=60)
        self.press_once_waiting("e")   # back to the main menu
        self.wait_for(lambda: sum(line.endswith(" Function Drawing") for line in self.trace_lines()) >= 2,
                      "main menu again", seconds=30)
        title_pixels = {}
        for k in (1, 2, 3):
            with self.subTest(k=k):
                window = self.window()
                self.xdotool("windowmove", window, "0", "0")
                self.xdotool("windowsize", window, str(640 * k), str(480 * k))
                self.wait_for(lambda: self.geometry(self.window())[2:] == (640 * k, 480 * k), "window size",
                              seconds=30)
                self.redraw()
                rgb = self.picture()
                # The wire frame: thin lines leave hardly any 2 x 2 square
                # all magenta, a picture scaled up is made of them.
                magenta = {(x, y) for y in range(10 * k, 470 * k) for x in range(10 * k, 440 * k)
                           if rgb(x, y) == MAGENTA}
                self.assertGreater(len(magenta), 500 * k)
                squares = sum((x + 1, y) in magenta and (x, y + 1) in magenta and (x + 1, y + 1) in magenta
                              for (x, y) in magenta)
                self.assertLess(squares, len(magenta) * 0.1, "%d of %d in squares" % (squares, len(magenta)))
                # The menu's title, "Function Drawing" in yellow: K x K blocks
                # of the font, K squared times the pixels of K = 1.
                yellow = {(x, y) for y in range(0, 120 * k) for x in range(463 * k, 640 * k)
                          if rgb(x, y) == YELLOW}
                self.assertGreater(len(yellow), 0)
                for (x, y) in yellow:
                    bx, by = x - x % k, y - y % k
                    self.assertTrue(all((bx + i, by + j) in yellow for i in range(k) for j in range(k)),
                                    "pixel %d, %d outside a full block" % (x, y))
                title_pixels[k] = len(yellow)
                self.assertEqual(title_pixels[k], title_pixels[1] * k * k)

        # At K = 3, a drag across the view window turns the surface.
        rgb = self.picture()
        before = {(x, y) for y in range(30, 1410, 2) for x in range(30, 1320, 2) if rgb(x, y) == MAGENTA}
        drawn = self.captions_drawn()
        window = self.window()
        self.drag(window, (600, 720), (12, 3), 10)
        self.wait_for(lambda: self.captions_drawn() > drawn, "picture turned", seconds=60)
        time.sleep(1.0)
        rgb = self.picture()
        after = {(x, y) for y in range(30, 1410, 2) for x in range(30, 1320, 2) if rgb(x, y) == MAGENTA}
        self.assertNotEqual(before, after)
        self.quit()


if __name__ == "__main__":
    unittest.main()
