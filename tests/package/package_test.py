"""The Debian package as a user's machine meets it: lintian finds nothing to
say, the package holds the files a system install has, and unpacked into a
scratch root the program runs, finds its help file and examples, renders an
installed example, and its manual page, desktop entry, MIME type and bash
completion work. The web page's archive holds every file of the page with
its compressed copies.

The package is built by scripts/package, which takes longer than a unit
test should: `scripts/test --package` builds it and names it in VARILUME_DEB
(and the page's archive in VARILUME_WEB_PACKAGE); without them these tests
skip."""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from package_files import complete, manual_text, program
from varilume_run import SOURCE_DIR, fresh_dir

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "platform"))
from sdl_window_test import WindowTestCase  # noqa: E402  (the X server and its helpers)

DEB = os.environ.get("VARILUME_DEB", "")
WEB_PACKAGE = os.environ.get("VARILUME_WEB_PACKAGE", "")

# Lintian's overrides: none. Every tag it gives at error or warning level
# fails the test.
LINTIAN_OVERRIDES = []

SYSTEM_FILES = [
    "usr/bin/varilume",
    "usr/share/varilume/Varilume.hlp",
    "usr/share/man/man1/varilume.1.gz",
    "usr/share/applications/varilume.desktop",
    "usr/share/icons/hicolor/48x48/apps/varilume.png",
    "usr/share/icons/hicolor/256x256/apps/varilume.png",
    "usr/share/icons/hicolor/scalable/apps/varilume.svg",
    "usr/share/mime/packages/varilume.xml",
    "usr/share/bash-completion/completions/varilume",
    "usr/share/doc/varilume/copyright",
    "usr/share/doc/varilume/changelog.gz",
]
EXAMPLES = sorted(p.name for p in Path(SOURCE_DIR, "examples").iterdir())


def control_field(name):
    return subprocess.run(["dpkg-deb", "--field", DEB, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def scripted(binary, script, directory):
    """A scripted run of binary in directory; (status, the texts drawn)."""
    Path(directory, ".script").write_text("\n".join(script) + "\n")
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update({"VARILUME_SCRIPT": os.path.join(directory, ".script"),
                        "VARILUME_TRACE": os.path.join(directory, ".trace"), "PATH": "/usr/bin:/bin"})
    done = subprocess.run([binary], cwd=directory, env=environment, capture_output=True, timeout=120)
    trace = Path(directory, ".trace").read_text(encoding="latin-1").splitlines()
    texts = [line.split(" ", 4)[4] for line in trace
             if line.startswith("text ") and line.split(" ")[3] != "0"]
    return done.returncode, texts


@unittest.skipUnless(DEB, "no package named in VARILUME_DEB (scripts/test --package builds one)")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="v"))
        subprocess.run(["dpkg-deb", "-x", DEB, str(cls.root)], check=True)
        cls.binary = str(cls.root / "usr/bin/varilume")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def test_lintian_finds_no_error_and_no_warning(self):
        done = subprocess.run(["lintian", "--pedantic", DEB], capture_output=True, text=True,
                              timeout=600)
        tags = [line for line in done.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual([t for t in tags if t.split()[2] not in LINTIAN_OVERRIDES], [], done.stdout)

    def test_the_package_holds_the_system_files_and_nothing_outside_usr(self):
        listing = subprocess.run(["dpkg-deb", "-c", DEB], capture_output=True, text=True,
                                 check=True).stdout
        paths = [line.split()[-1].removeprefix("./") for line in listing.splitlines()]
        expected = SYSTEM_FILES + ["usr/share/varilume/examples/" + name for name in EXAMPLES]
        self.assertEqual([p for p in expected if p not in paths], [])
        self.assertEqual([p for p in paths if not p.startswith("usr/")], [])
        self.assertEqual(control_field("Package"), "varilume")
        # The libraries come from dpkg-shlibdeps, with the versions they need.
        self.assertRegex(control_field("Depends"), r"libsdl2-2\.0-0 \(>= [^)]+\)")

    def test_its_dependencies_are_found_on_this_system(self):
        done = subprocess.run(["apt-get", "install", "--simulate", "--no-install-recommends",
                               os.path.abspath(DEB)], capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Inst varilume", done.stdout)

    def test_the_installed_program_says_the_packages_version(self):
        done = program("--version", binary=self.binary)
        self.assertEqual((done.returncode, done.stdout), (0, "varilume %s\n" % control_field("Version")))

    def test_the_installed_program_renders_an_installed_example(self):
        from PIL import Image
        work = fresh_dir()
        example = str(self.root / "usr/share/varilume/examples/torus.fun")
        done = program("render", example, "-o", os.path.join(work, "torus.png"), binary=self.binary)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        with Image.open(os.path.join(work, "torus.png")) as picture:
            # The view window of VGA at twice its resolution, and a drawing on it.
            self.assertEqual(picture.size, (872, 928))
            self.assertGreater(len(picture.getcolors()), 2)

    def test_the_installed_program_finds_its_help_file(self):
        home = fresh_dir()
        status, texts = scripted(self.binary, ["key h"] + ["key Return"] * 12 + ["key Alt-Q"], home)
        self.assertEqual(status, 0)
        self.assertNotIn("No Help File Available", texts)
        self.assertIn(" The main menu", texts)
        # The file found is the scratch root's: without it there is none.
        if not os.path.exists("/usr/share/varilume/Varilume.hlp"):
            help_file = self.root / "usr/share/varilume/Varilume.hlp"
            help_file.rename(help_file.with_suffix(".away"))
            try:
                status, texts = scripted(self.binary, ["key h", "key Return", "key Alt-Q"], home)
            finally:
                help_file.with_suffix(".away").rename(help_file)
            self.assertIn("No Help File Available", texts)

    def test_the_examples_are_one_change_dir_away_from_home(self):
        home = fresh_dir()
        examples = str(self.root / "usr/share/varilume/examples")
        script = ["key g", "key c", "type " + examples, "key Return",
                  "key f", "type torus", "key Return", "idle 2000", "key Alt-Q"]
        status, texts = scripted(self.binary, script, home)
        self.assertEqual(status, 0)
        self.assertNotIn("File not found", texts)
        self.assertIn("X(u, v) = (0.5+0.25*cos(V))*cos(U)", texts)

    def test_the_manual_page_shows_without_a_warning(self):
        text, warnings = manual_text(str(self.root / "usr/share/man/man1/varilume.1.gz"))
        self.assertEqual(warnings, "")
        self.assertRegex(text.splitlines()[0], r"^VARILUME\(1\)")

    def test_the_desktop_entry_names_the_installed_program_and_icon(self):
        entry = self.root / "usr/share/applications/varilume.desktop"
        done = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        keys = dict(line.split("=", 1) for line in entry.read_text().splitlines() if "=" in line)
        self.assertTrue((self.root / "usr/bin" / keys["Exec"].split()[0]).is_file())
        from PIL import Image
        for size in (48, 256):
            with Image.open(self.root / ("usr/share/icons/hicolor/%dx%d/apps/%s.png"
                                         % (size, size, keys["Icon"]))) as icon:
                self.assertEqual(icon.size, (size, size))
                # The surface on a transparent square, away from its corners.
                alpha = icon.getchannel("A")
                self.assertEqual(alpha.getpixel((0, 0)), 0)
                self.assertEqual(alpha.getpixel((size // 2, size // 4)), 255)
        svg = ElementTree.parse(self.root / ("usr/share/icons/hicolor/scalable/apps/%s.svg" % keys["Icon"]))
        self.assertEqual(svg.getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_function_files_get_their_mime_type(self):
        mime = Path(fresh_dir()) / "mime"
        shutil.copytree(self.root / "usr/share/mime", mime)
        subprocess.run(["update-mime-database", str(mime)], check=True, capture_output=True)
        self.assertIn("text/x-varilume-function:*.fun", (mime / "globs2").read_text())
        self.assertIn("text/x-varilume-function:varilume", (mime / "icons").read_text())

    def test_the_installed_completion_completes_forms_and_options(self):
        script = str(self.root / "usr/share/bash-completion/completions/varilume")
        self.assertEqual(complete("varilume re", script=script), ["render"])
        self.assertEqual(complete("varilume mesh x.fun --cl", script=script), ["--closed"])

    def test_the_documents_are_compressed_as_debian_wants(self):
        for name in ("usr/share/man/man1/varilume.1.gz", "usr/share/doc/varilume/changelog.gz"):
            with self.subTest(name=name):
                data = (self.root / name).read_bytes()
                # gzip -9 -n: best compression, no name and no time inside.
                self.assertEqual((data[3] & 0x08, data[4:8], data[8]), (0, b"\0\0\0\0", 2))
                self.assertEqual(gzip.decompress(data),
                                 Path(SOURCE_DIR, "packaging", Path(name).stem).read_bytes())


@unittest.skipUnless(DEB, "no package named in VARILUME_DEB (scripts/test --package builds one)")
class InstalledWindow(WindowTestCase):
    """The desktop entry's command in an X server, as the menu starts it."""

    def setUp(self):
        super().setUp()
        self.root = Path(tempfile.mkdtemp(prefix="v"))
        subprocess.run(["dpkg-deb", "-x", DEB, str(self.root)], check=True)
        entry = (self.root / "usr/share/applications/varilume.desktop").read_text()
        command = re.search(r"^Exec=(\S+)", entry, re.MULTILINE).group(1)
        self.binary = str(self.root / "usr/bin" / command)

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.root)

    def test_the_entrys_command_opens_the_window_and_alt_q_ends_it(self):
        self.start()
        self.quit()
        self.assertIsNone(self.window())


@unittest.skipUnless(WEB_PACKAGE, "no page archive named in VARILUME_WEB_PACKAGE")
class WebPackage(unittest.TestCase):
    def test_every_file_of_the_page_is_there_with_its_compressed_copies(self):
        top = Path(WEB_PACKAGE).name.removesuffix(".tar.gz")
        self.assertRegex(top, r"^varilume-web-\d+(\.\d+)+$")
        with tarfile.open(WEB_PACKAGE) as archive:
            members = {m.name: m for m in archive.getmembers()}
            originals = sorted(name for name, m in members.items()
                               if m.isfile() and not name.endswith((".gz", ".br")))
            for page in ("index.html", "index.js", "index.wasm", "index.data"):
                self.assertIn(top + "/" + page, originals)
            for name in originals:
                with self.subTest(file=name):
                    original = archive.extractfile(members[name]).read()
                    self.assertGreater(len(original), 0)
                    self.assertEqual(gzip.decompress(archive.extractfile(members[name + ".gz"]).read()),
                                     original)
                    brotli = subprocess.run(["brotli", "-d", "-c"], capture_output=True, check=True,
                                            input=archive.extractfile(members[name + ".br"]).read())
                    self.assertEqual(brotli.stdout, original)
            # Unpacked by anyone, the files are theirs: no owner is recorded.
            self.assertEqual({(m.uid, m.gid, m.uname) for m in members.values()}, {(0, 0, "")})
            self.assertEqual({m.mode for m in members.values() if m.isfile()}, {0o644})


if __name__ == "__main__":
    unittest.main()
