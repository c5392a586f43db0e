"""Exit statuses and messages of the command-line forms, as a table: wrong
usage, files that cannot be read or parsed, math faults, files that cannot
be written, a wrong configuration; and which command lines are ours."""

import os
import unittest

from cli_run import cli, example
from varilume_run import fresh_dir

FILES = {
    "syntax.fun": "u\nu+*v\nv\n0\n1\n0\n1\n",
    "foreign.fun": "# header\nu\nv\nw*u\n0\n1\n0\n1\n",
    "short.fun": "u\nv\nu*v\n0\n1\n0\n",
    "nothing.fun": "",
    "fault.fun": "u\nv\nln(u-2)\n0\n1\n0\n1\n",
    "divide.fun": "u\nv\n1/u\n0\n1\n0\n1\n",
    # Faults part way through the grid, first at u = 0.5 (the 3rd of 5 rows) and v = 1.
    "late.fun": "u\nv\nsqrt(0.6-u)+sqrt(0.4-v*u)\n0\n1\n0\n1\n",
    "point.fun": "1\n2\n3\n0\n1\n0\n1\n",
    "huge.fun": "10^300*cos(u)*cos(v)\n10^300*sin(u)*cos(v)\n10^300*sin(v)\n0\n6.283185\n-1.5\n1.5\n",
}

RENDER_USAGE = "usage: varilume render FILE.fun"
MESH_USAGE = "usage: varilume mesh FILE.fun"
TORUS = example("torus")

# Arguments, exit status, the error stream's first line (or its start for
# usage errors, with the usage line after it), and the file that must not exist.
CASES = [
    (["render"], 1, "varilume: no function file given", RENDER_USAGE),
    (["mesh"], 1, "varilume: no function file given", MESH_USAGE),
    (["render", TORUS], 1, "varilume: no output file given (-o OUT)", RENDER_USAGE),
    (["render", TORUS, "-o", "t.png", "--zoom", "2"], 1, "varilume: unknown option --zoom", RENDER_USAGE),
    (["mesh", TORUS, "-o", "t.obj", "--closed", "w"], 1, "varilume: --closed takes u, v or uv", MESH_USAGE),
    (["render", TORUS, "-o", "t.png", "--scale", "0"], 1, "varilume: --scale takes a whole number from 1 to 8",
     RENDER_USAGE),
    (["render", TORUS, "-o", "t.png", "--iso", "101"], 1,
     "varilume: --iso takes a whole number from 2 to 100", RENDER_USAGE),
    (["render", TORUS, "-o", "t.png", "--samples=1"], 1,
     "varilume: --samples takes a whole number from 2 to 1000", RENDER_USAGE),
    (["render", TORUS, "-o", "t.png", "--driver", "svga"], 1,
     "varilume: --driver takes cga, ega, ega64, egamono, hercules or vga", RENDER_USAGE),
    (["render", TORUS, "-o", "t.jpg"], 1, "varilume: the picture is written as .png, .gif or .ppm, not t.jpg",
     RENDER_USAGE),
    (["mesh", TORUS, "-o", "t.obj", "--grid", "1001x3"], 1,
     "varilume: --grid takes NUxNV, each a whole number from 2 to 1000", MESH_USAGE),
    (["mesh", TORUS, "-o", "t.obj", "--grid", "2x9", "--closed", "u"], 1,
     "varilume: --closed needs at least 3 grid points in the closed direction", MESH_USAGE),
    (["mesh", TORUS, "--polygon-file", "t.ply", "--flip"], 1,
     "varilume: --flip for --polygon-file turns the normals round: it needs --normals", MESH_USAGE),
    (["mesh", TORUS, "--polygon-file", "t.ply", "-o", "t.obj"], 1,
     "varilume: give -o OUT or --polygon-file OUT, not both", MESH_USAGE),
    (["mesh", TORUS, "--polygon-file", "t.ply", "--thicken", "0.1"], 1,
     "varilume: --polygon-file writes Save Function's grid: --colour, --thicken, --thicken-side, --strict and "
     "--fit-mm do not apply", MESH_USAGE),
    (["mesh", TORUS, "-o", "t.wrl"], 1, "varilume: the mesh is written as .obj, .stl, .ply, .glb or .3mf, not t.wrl",
     MESH_USAGE),
    (["mesh", TORUS, "-o", "t.stl", "--colour", "height"], 1, "varilume: --colour height is written in .ply and .glb",
     MESH_USAGE),
    (["mesh", TORUS, "-o", "t.ply", "--colour", "depth"], 1, "varilume: --colour takes height", MESH_USAGE),
    (["mesh", TORUS, "-o", "t.stl", "--thicken", "-1"], 1, "varilume: --thicken takes a thickness above 0",
     MESH_USAGE),
    (["mesh", TORUS, "-o", "t.stl", "--thicken=nan"], 1, "varilume: --thicken takes a thickness above 0", MESH_USAGE),
    (["mesh", TORUS, "-o", "t.stl", "--thicken", "0.1", "--thicken-side", "up"], 1,
     "varilume: --thicken-side takes both, out or in", MESH_USAGE),
    (["mesh", TORUS, "-o", "t.stl", "--strict"], 1, "varilume: --thicken-side and --strict go with --thicken T",
     MESH_USAGE),
    (["mesh", TORUS, "-o", "t.3mf", "--fit-mm", "0"], 1, "varilume: --fit-mm takes a length above 0 in millimetres",
     MESH_USAGE),
    (["mesh", TORUS, "other.fun", "-o", "t.obj"], 1, "varilume: one function file only: other.fun", MESH_USAGE),
    (["render", "missing.fun", "-o", "m.png"], 2, "missing.fun: File not found", None),
    (["mesh", ".", "-o", "m.obj"], 2, ".: File not found", None),
    (["render", "syntax.fun", "-o", "s.png"], 2, "syntax.fun:2: One Operand Method!", None),
    (["mesh", "foreign.fun", "-o", "f.stl"], 2, "foreign.fun:4: W - Invalid Parameter", None),
    (["render", "short.fun", "-o", "s.png"], 2, "short.fun:7: File ends before the V maximum", None),
    (["render", "nothing.fun", "-o", "n.png"], 2, "nothing.fun:1: File ends before X(u, v) =", None),
    (["render", "fault.fun", "-o", "f.png"], 3, "fault.fun: DOMAIN err, func. log", None),
    (["mesh", "fault.fun", "-o", "f.obj"], 3, "fault.fun: DOMAIN err, func. log at u = 0, v = 0", None),
    (["mesh", "fault.fun", "--polygon-file", "f.ply"], 3, "fault.fun: DOMAIN err, func. log", None),
    (["mesh", "late.fun", "-o", "l.glb", "--grid", "5x5"], 3, "late.fun: DOMAIN err, func. sqrt at u = 0.5, v = 1",
     None),
    (["mesh", "point.fun", "-o", "p.3mf"], 2, "point.fun: nothing to write: no triangle has an area on this grid "
     "(the surface is a point, a curve or too thin)", None),
    (["mesh", "huge.fun", "-o", "h.stl"], 2, "huge.fun: a coordinate is beyond single precision, which the format "
     "stores: nothing written", None),
    (["render", "divide.fun", "-o", "d.gif"], 3, "divide.fun: Div by zero", None),
    (["mesh", "divide.fun", "-o", "d.stl"], 3, "divide.fun: Div by zero at u = 0, v = 0", None),
    (["mesh", TORUS, "-o", "missing/n.obj"], 2, "missing/n.obj: Cannt create file", None),
    (["render", TORUS, "-o", "missing/t.png"], 2, "missing/t.png: Cannt create file", None),
    (["render", TORUS, "-o", "missing/t.gif"], 2, "missing/t.gif: Cannt create file", None),
    (["mesh", TORUS, "-o", "missing/t.ply"], 2, "missing/t.ply: Cannt create file", None),
    (["mesh", TORUS, "-o", "missing/t.3mf"], 2, "missing/t.3mf: Cannt create file", None),
]


class ExitStatusesAndMessages(unittest.TestCase):
    def test_table(self):
        for args, status, first, usage in CASES:
            with self.subTest(args=args):
                directory = fresh_dir()
                for name, text in FILES.items():
                    with open(os.path.join(directory, name), "w") as f:
                        f.write(text)
                before = set(os.listdir(directory))
                done = cli(args, directory)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(done.stdout, "")
                lines = done.stderr.splitlines()
                self.assertEqual(lines[0], first)
                if usage is None:
                    self.assertEqual(len(lines), 1, done.stderr)
                else:
                    self.assertTrue(lines[1].startswith(usage), done.stderr)
                # Nothing is written on any of these ways out.
                self.assertEqual(set(os.listdir(directory)), before)

    def test_a_fault_leaves_an_existing_output_as_it_was(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "fault.fun"), "w") as f:
            f.write(FILES["fault.fun"])
        for name in ("old.png", "old.stl"):
            with open(os.path.join(directory, name), "w") as f:
                f.write("kept")
            done = cli(["mesh" if name.endswith("stl") else "render", "fault.fun", "-o", name], directory)
            self.assertEqual(done.returncode, 3)
            with open(os.path.join(directory, name)) as f:
                self.assertEqual(f.read(), "kept")

    def test_a_wrong_configuration_line_is_status_2_with_its_message(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "varilume.cfg"), "w") as f:
            f.write("; counts\nNumOfSamples many\n")
        for form, out in (("render", "t.png"), ("mesh", "t.obj")):
            done = cli([form, TORUS, "-o", out], directory)
            self.assertEqual((done.returncode, done.stdout), (2, ""))
            self.assertRegex(done.stderr, r"^Config\. file error \[.*varilume\.cfg line 2\]: "
                                          r"Integer type expected\n$")
            self.assertFalse(os.path.exists(os.path.join(directory, out)))


class WhichCommandLinesAreOurs(unittest.TestCase):
    def test_help_and_version_on_standard_output(self):
        directory = fresh_dir()
        done = cli(["--version"], directory)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "varilume 1.0\n", ""))
        done = cli(["--help"], directory)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        for text in ("varilume render FILE.fun -o OUT.png|.gif|.ppm", "varilume mesh FILE.fun -o OUT.obj|.stl|.ply|.glb|.3mf",
                     "--help | --version", "FILE:LINE: MESSAGE", "3  a math fault"):
            self.assertIn(text, done.stdout)

    def test_only_the_first_argument_chooses_a_form(self):
        directory = fresh_dir()
        # Everything else is the interactive program, which needs a display here.
        for args in (["x", "render"], ["-z", "--help"], ["Render", TORUS, "-o", "t.png"]):
            with self.subTest(args=args):
                done = cli(args, directory)
                if args[0] == "-z":
                    self.assertEqual(done.returncode, 0)
                    self.assertIn("Usage: varilume [-z]", done.stderr)
                else:
                    self.assertEqual(done.returncode, 1)
                    self.assertIn("No graphics device detected", done.stderr)
                self.assertFalse(os.path.exists(os.path.join(directory, "t.png")))


if __name__ == "__main__":
    unittest.main()
