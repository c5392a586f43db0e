"""Every surface of a table through every mesh format, read by independent
tools: assimp (counts), admesh (nothing to fix on a solid), Open3D
(watertight, orientable, volume sign, no self-intersection), PrusaSlicer's
command line (manifold, volume), Khronos' glTF validator (no error or
warning) and f3d (renders the .glb). Then thickened solids of open surfaces,
sizes in millimetres, and a Moebius band sliced for printing."""

import json
import math
import os
import re
import shutil
import subprocess
import unittest

from cli_run import cli, example
from varilume_run import SOURCE_DIR, fresh_dir

OPEN3D_PYTHON = "/usr/bin/python3"
VALIDATOR = os.path.join(SOURCE_DIR, "build-node", "gltf-validator", "node_modules")
VALIDATE_JS = os.path.join(SOURCE_DIR, "tests", "cli", "gltf", "validate.js")
FORMATS = ("obj", "stl", "ply", "glb", "3mf")
TWO_PI = "6.283185307179586"

# name: the function file's lines (or an example's name), the options, and
# what the mesh is: "solid" closed and orientable, "open", "one-sided",
# "crossing" (closed, one-sided, through itself), "empty" (refused in every
# format), "huge" (refused where stored as float).
SURFACES = {
    "torus": ("torus", ["--closed", "uv"], "solid"),
    "sphere": ("sphere", [], "solid"),
    "latitude": (["0.7*cos(u)*cos(v)", "0.7*cos(u)*sin(v)", "0.7*sin(u)", "-1.5708", "1.5708", "0", TWO_PI],
                 [], "solid"),
    "sine": (["sin(v)*cos(u)", "sin(v)*sin(u)", "cos(v)", "0", TWO_PI, "0", "3.141592653589793"], [], "solid"),
    "cone": (["(1-v)*cos(u)", "(1-v)*sin(u)", "v", "0", TWO_PI, "0", "1"], [], "open"),
    "bowl": (["v*cos(u)", "v*sin(u)", "v*v", "0", TWO_PI, "0", "1"], [], "open"),
    "moebius": ("moebius", [], "one-sided"),
    "klein": ("klein", ["--grid", "50x51", "--closed", "uv"], "crossing"),
    "helicoid": ("helicoid", [], "open"),
    "point": (["1", "2", "3", "0", "1", "0", "1"], [], "empty"),
    "segment": (["u", "2*u", "0", "0", "1", "0", "1"], [], "empty"),
    "strip": (["u", "0.000000001*v", "0", "0", "1", "0", "1"], [], "empty"),
    "far": (["1000000+(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)", "0", TWO_PI, "0",
             TWO_PI], [], "far"),
    "huge": (["10^300*(0.5+0.25*cos(v))*cos(u)", "10^300*(0.5+0.25*cos(v))*sin(u)", "10^300*0.25*sin(v)", "0",
              TWO_PI, "0", TWO_PI], [], "huge"),
}

# Read in one Open3D process: per file the counts, watertight, orientable,
# volume (when watertight) and self-intersection.
OPEN3D_SCRIPT = r"""
import json, sys
import open3d as o3d
out = {}
for path in sys.argv[1:]:
    m = o3d.io.read_triangle_mesh(path)
    m.remove_duplicated_vertices()
    tight = m.is_watertight()
    out[path] = dict(vertices=len(m.vertices), triangles=len(m.triangles), watertight=tight,
                     orientable=m.is_orientable(), volume=m.get_volume() if tight else None,
                     crossing=m.is_self_intersecting(), area=m.get_surface_area())
print(json.dumps(out))
"""


def write_surface(directory, name):
    source, options, kind = SURFACES[name]
    if isinstance(source, str):
        return example(source), options, kind
    path = os.path.join(directory, name + ".fun")
    with open(path, "w") as f:
        f.write("\n".join(source) + "\n")
    return path, options, kind


def open3d_read(paths):
    done = subprocess.run([OPEN3D_PYTHON, "-c", OPEN3D_SCRIPT, *paths], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def assimp_faces(path):
    out = subprocess.run(["assimp", "info", path], capture_output=True, text=True, timeout=120).stdout
    return int(re.search(r"^Faces:\s+(\d+)", out, re.M).group(1))


def admesh_fixes(path):
    report = subprocess.run(["admesh", path], capture_output=True, text=True, timeout=120).stdout
    labels = ("Degenerate facets", "Edges fixed", "Facets removed", "Facets added", "Facets reversed",
              "Backwards edges", "Normals fixed")
    return {label: float(re.search(re.escape(label) + r"\s*:\s*(-?[\d.]+)", report).group(1)) for label in labels}


def slicer_info(paths):
    """PrusaSlicer's --info for each file: its key = value lines as a dict."""
    done = subprocess.run(["prusa-slicer", "--info", *paths], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, DISPLAY=""))
    info, current = {}, None
    for line in done.stdout.splitlines():
        header = re.match(r"^\[(.*)\]$", line)
        if header:
            current = info.setdefault(os.path.basename(header.group(1)), {})
        elif current is not None and " = " in line:
            key, value = line.split(" = ", 1)
            current[key.strip()] = value.strip()
    return info


def validate_gltf(paths):
    done = subprocess.run(["node", VALIDATE_JS, *paths], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, NODE_PATH=VALIDATOR))
    assert done.returncode == 0, done.stderr
    return {os.path.basename(r["file"]): r for r in map(json.loads, done.stdout.splitlines())}


def obj_faces(path):
    with open(path) as f:
        return sum(1 for line in f if line.startswith("f "))


class EveryFormatReadByOthers(unittest.TestCase):
    def test_table(self):
        directory = fresh_dir()
        written = {}  # file name -> (surface, kind)
        for name in SURFACES:
            fun, options, kind = write_surface(directory, name)
            for extension in FORMATS:
                out = "%s.%s" % (name, extension)
                extra = ["--normals"] + (["--colour", "height"] if extension in ("ply", "glb") else [])
                done = cli(["mesh", fun, "-o", out, *options, *extra], directory)
                with self.subTest(surface=name, format=extension):
                    refused = kind == "empty" or (kind == "huge" and extension != "obj")
                    self.assertEqual(done.returncode, 2 if refused else 0, done.stderr)
                    self.assertEqual(os.path.exists(os.path.join(directory, out)), not refused)
                    if refused:
                        self.assertRegex(done.stderr, "nothing" if kind == "empty" else "single precision")
                    elif kind in ("one-sided", "crossing"):
                        self.assertIn("one-sided", done.stderr)
                    else:
                        self.assertEqual(done.stderr, "")
                if not (kind == "empty" or (kind == "huge" and extension != "obj")):
                    written[out] = (name, kind)

        paths = lambda extensions: [os.path.join(directory, f) for f in written if f.rsplit(".", 1)[1] in extensions]
        readers = open3d_read(paths(("obj", "stl", "ply", "glb")))
        slicer = slicer_info(paths(("stl", "3mf")))
        for out, (name, kind) in written.items():
            extension = out.rsplit(".", 1)[1]
            path = os.path.join(directory, out)
            faces = obj_faces(os.path.join(directory, name + ".obj"))
            with self.subTest(file=out):
                if kind != "huge":
                    self.assertEqual(assimp_faces(path), faces)
                if extension in ("obj", "stl", "ply", "glb") and kind != "huge":
                    read = readers[path]
                    self.assertEqual(read["triangles"], faces)
                    if kind == "solid":
                        self.assertTrue(read["watertight"] and read["orientable"], read)
                        self.assertGreater(read["volume"], 0.0)
                        self.assertFalse(read["crossing"])
                    if kind in ("one-sided", "crossing"):
                        self.assertFalse(read["watertight"])
                if extension == "stl" and kind == "solid":
                    self.assertEqual(set(admesh_fixes(path).values()), {0.0})
                if extension in ("stl", "3mf") and kind == "solid":
                    self.assertEqual(slicer[out]["manifold"], "yes")
                if extension in ("stl", "3mf") and kind == "open":
                    self.assertEqual(slicer[out]["manifold"], "no")

    @unittest.skipUnless(os.path.isdir(os.path.join(VALIDATOR, "gltf-validator")), "gltf-validator not installed")
    def test_gltf_files_pass_the_validator_and_f3d_renders_them(self):
        directory = fresh_dir()
        files = []
        for name in ("torus", "latitude", "cone", "moebius", "klein", "far"):
            fun, options, _ = write_surface(directory, name)
            for extra in ([], ["--normals", "--colour", "height"], ["--thicken", "0.05", "--fit-mm", "40"]):
                out = "%s-%d.glb" % (name, len(files))
                done = cli(["mesh", fun, "-o", out, *options, *extra], directory)
                self.assertEqual(done.returncode, 0, done.stderr)
                files.append(os.path.join(directory, out))
        for name, report in validate_gltf(files).items():
            with self.subTest(file=name):
                self.assertEqual((report["errors"], report["warnings"]), (0, 0), report["messages"])
        from PIL import Image
        for path in files[:2]:
            picture = path + ".png"
            done = subprocess.run(["xvfb-run", "-a", "f3d", "--output=" + picture, "--resolution=200,150", path],
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            colours = Image.open(picture).convert("L").getcolors(256 * 256)
            self.assertGreater(len(colours), 10, "f3d drew nothing but the background")

    def test_volumes_of_the_torus_and_sphere_within_a_thousandth(self):
        directory = fresh_dir()
        exact = {"torus": 2 * math.pi ** 2 * 0.5 * 0.25 ** 2, "sphere": 4 / 3 * math.pi * 0.7 ** 3}
        outs = []
        for name in exact:
            for extension in ("stl", "3mf"):
                out = "%s.%s" % (name, extension)
                done = cli(["mesh", example(name), "-o", out, "--grid", "300x300"], directory)
                self.assertEqual(done.returncode, 0, done.stderr)
                outs.append(os.path.join(directory, out))
        for out, info in slicer_info(outs).items():
            with self.subTest(file=out):
                self.assertEqual(info["manifold"], "yes")
                self.assertAlmostEqual(float(info["volume"]) / exact[out.split(".")[0]], 1.0, delta=1e-3)


class PrintableSolids(unittest.TestCase):
    def test_open_surfaces_thicken_to_solids_of_area_times_thickness(self):
        directory = fresh_dir()
        thickness = 0.02
        cases = {"moebius": ["--grid", "120x16"], "helicoid": ["--grid", "100x40"], "saddle": ["--grid", "60x60"]}
        surfaces, solids = [], []
        for name, grid in cases.items():
            for out, extra in ((name + ".obj", []), (name + "-solid.stl", ["--thicken", str(thickness)])):
                done = cli(["mesh", example(name), "-o", out, *grid, *extra], directory)
                self.assertEqual(done.returncode, 0, done.stderr)
            surfaces.append(os.path.join(directory, name + ".obj"))
            solids.append(os.path.join(directory, name + "-solid.stl"))
        readers = open3d_read(surfaces + solids)
        slicer = slicer_info(solids)
        for surface, solid in zip(surfaces, solids):
            with self.subTest(solid=os.path.basename(solid)):
                read = readers[solid]
                self.assertTrue(read["watertight"] and read["orientable"], read)
                self.assertFalse(read["crossing"])
                self.assertAlmostEqual(read["volume"] / (readers[surface]["area"] * thickness), 1.0, delta=0.02)
                self.assertEqual(set(admesh_fixes(solid).values()), {0.0})
                self.assertEqual(slicer[os.path.basename(solid)]["manifold"], "yes")

    def test_a_closed_surface_thickens_to_a_shell_and_a_fold_is_told_or_refused(self):
        directory = fresh_dir()
        torus = example("torus")
        done = cli(["mesh", torus, "-o", "shell.stl", "--closed", "uv", "--thicken", "0.05"], directory)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        # Half of 0.6 inwards passes the tube's radius of 0.25.
        done = cli(["mesh", torus, "-o", "fold.stl", "--closed", "uv", "--thicken", "0.6"], directory)
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stderr, r"^.*torus\.fun: the offset folds over itself in \d+ triangles: the "
                                      r"thickness is beyond the radius of curvature there\n$")
        done = cli(["mesh", torus, "-o", "strict.stl", "--closed", "uv", "--thicken", "0.6", "--strict"], directory)
        self.assertEqual(done.returncode, 2)
        self.assertIn("folds over itself", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(directory, "strict.stl")))
        # A one-sided band has no outside to put all of the thickness on.
        done = cli(["mesh", example("moebius"), "-o", "out.stl", "--thicken", "0.02", "--thicken-side", "out"],
                   directory)
        self.assertEqual(done.returncode, 2)
        self.assertIn("one-sided", done.stderr)
        read = open3d_read([os.path.join(directory, "shell.stl")])
        shell = list(read.values())[0]
        self.assertTrue(shell["watertight"] and shell["orientable"])
        self.assertGreater(shell["volume"], 0.0)

    def test_fit_mm_sizes_each_format_in_its_unit(self):
        directory = fresh_dir()
        for extension in ("stl", "3mf", "glb"):
            done = cli(["mesh", example("saddle"), "-o", "s." + extension, "--fit-mm", "50"], directory)
            self.assertEqual(done.returncode, 0, done.stderr)
        info = slicer_info([os.path.join(directory, "s.stl"), os.path.join(directory, "s.3mf")])
        for name in ("s.stl", "s.3mf"):
            longest = max(float(info[name]["size_" + axis]) for axis in "xyz")
            self.assertAlmostEqual(longest, 50.0, places=3)
        with open(os.path.join(directory, "s.glb"), "rb") as f:
            data = f.read()
        length = int.from_bytes(data[12:16], "little")
        accessor = json.loads(data[20:20 + length])["accessors"][0]
        longest = max(high - low for low, high in zip(accessor["min"], accessor["max"]))
        self.assertAlmostEqual(longest, 0.05, places=6)

    def test_a_moebius_band_is_sliced_for_printing(self):
        directory = fresh_dir()
        done = cli(["mesh", example("moebius"), "-o", "band.3mf", "--grid", "120x12", "--thicken", "2",
                    "--fit-mm", "60"], directory)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        gcode = os.path.join(directory, "band.gcode")
        done = subprocess.run(["prusa-slicer", "--export-gcode", os.path.join(directory, "band.3mf"), "--output",
                               gcode], capture_output=True, text=True, timeout=300, env=dict(os.environ, DISPLAY=""))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(gcode) as f:
            moves = sum(1 for line in f if line.startswith("G1 "))
        self.assertGreater(moves, 1000)


if __name__ == "__main__":
    unittest.main()
