"""`varilume mesh`: the torus closed in u and v, the sphere and the Moebius
band as OBJ and STL, read back by assimp and admesh and checked for holes
and orientation; seams, poles, orientation and normals made from the grid;
the polygon file against the one Save Function writes."""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile
import xml.etree.ElementTree as ElementTree
from collections import Counter

from cli_run import cli, example
from varilume_run import SOURCE_DIR, fresh_dir, run

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "io"))
from save_test import QUIT, SAVE_MENU, load, save_polys  # noqa: E402


def assimp_counts(path):
    """Vertices and faces as assimp reads the file (identical vertices joined)."""
    out = subprocess.run(["assimp", "info", path], capture_output=True, text=True, timeout=120).stdout
    vertices = int(re.search(r"^Vertices:\s+(\d+)", out, re.M).group(1))
    faces = int(re.search(r"^Faces:\s+(\d+)", out, re.M).group(1))
    return vertices, faces


def read_obj(path):
    points, normals, faces = [], [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "v":
                points.append(tuple(float(w) for w in words[1:]))
            elif words[0] == "vn":
                normals.append(tuple(float(w) for w in words[1:]))
            elif words[0] == "f":
                corners = [w.split("/") for w in words[1:]]
                for c in corners:
                    if len(c) > 1:
                        assert c[0] == c[2], "a point and its normal share their number"
                faces.append(tuple(int(c[0]) - 1 for c in corners))
    return points, normals, faces


def read_stl(path):
    """Points (each distinct triple once), faces by point index, stored normals."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<I", data, 80)[0]
    assert len(data) == 84 + 50 * count
    index, points, faces, normals = {}, [], [], []
    for n in range(count):
        values = struct.unpack_from("<12fH", data, 84 + 50 * n)
        normals.append(values[0:3])
        face = []
        for k in range(3):
            p = values[3 + 3 * k:6 + 3 * k]
            if p not in index:
                index[p] = len(points)
                points.append(p)
            face.append(index[p])
        faces.append(tuple(face))
    return points, faces, normals


def edge_uses(faces):
    directed = Counter()
    for a, b, c in faces:
        for edge in ((a, b), (b, c), (c, a)):
            directed[edge] += 1
    return directed


def watertight_and_oriented(faces):
    """Every edge in two triangles, once in each direction."""
    directed = edge_uses(faces)
    return all(n == 1 and directed[(b, a)] == 1 for (a, b), n in directed.items())


def signed_volume(points, faces):
    total = 0.0
    for a, b, c in faces:
        (ax, ay, az), (bx, by, bz), (cx, cy, cz) = points[a], points[b], points[c]
        total += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6
    return total


def admesh_report(path):
    return subprocess.run(["admesh", path], capture_output=True, text=True, timeout=120).stdout


def admesh_number(report, label):
    return float(re.search(re.escape(label) + r"\s*:\s*(-?[\d.]+)", report).group(1))


# Each case: example, options, expected points and triangles after joining,
# and whether the surface is closed. A closed direction keeps all its rows
# distinct; the sphere, sampled from bound to bound, loses its seam row to
# the first and its polar rings to one point each; the band its seam row,
# turned over, to the first.
CASES = [
    ("torus", ["--closed", "uv", "--grid", "24x60"], 24 * 60, 2 * 24 * 60, True),
    ("torus", ["--closed", "uv"], 50 * 50, 2 * 50 * 50, True),
    ("torus", [], 49 * 49, 2 * 49 * 49, True),
    ("sphere", ["--grid", "30x20"], 29 * 18 + 2, 2 * 29 * 18, True),
    ("moebius", ["--grid", "40x7"], 39 * 7, 2 * 39 * 6, False),
]
ONE_SIDED = ": the surface is one-sided (not orientable): written as it is\n"


def write_fun(directory, name, lines):
    path = os.path.join(directory, name + ".fun")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


class MeshesForOtherTools(unittest.TestCase):
    def test_each_case_as_obj_and_stl(self):
        for name, options, points_expected, faces_expected, closed in CASES:
            with self.subTest(example=name, options=options):
                directory = fresh_dir()
                obj = os.path.join(directory, name + ".obj")
                stl = os.path.join(directory, name + ".stl")
                for out in (obj, stl):
                    done = cli(["mesh", example(name), "-o", out, *options], directory)
                    said = "" if closed else example(name) + ONE_SIDED
                    self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", said))

                self.assertEqual(assimp_counts(obj), (points_expected, faces_expected))
                self.assertEqual(assimp_counts(stl)[1], faces_expected)
                obj_points, _, obj_faces = read_obj(obj)
                stl_points, stl_faces, stl_normals = read_stl(stl)
                self.assertEqual(len(obj_points), points_expected)
                self.assertEqual(len(stl_points), points_expected)
                self.assertEqual(len(stl_faces), faces_expected)

                directed = edge_uses(obj_faces)
                if closed:
                    self.assertTrue(watertight_and_oriented(obj_faces))
                    self.assertTrue(watertight_and_oriented(stl_faces))
                    # Wound so that the normals point outwards.
                    self.assertGreater(signed_volume(obj_points, obj_faces), 0.0)
                    self.assertGreater(signed_volume(stl_points, stl_faces), 0.0)
                    report = admesh_report(stl)
                    for label in ("Degenerate facets", "Edges fixed", "Facets removed", "Facets added",
                                  "Facets reversed", "Backwards edges", "Normals fixed",
                                  "Total disconnected facets"):
                        self.assertEqual(admesh_number(report, label), 0, label)
                    self.assertEqual(admesh_number(report, "Number of parts"), 1)
                else:
                    # One piece with a boundary: the band's one edge runs twice around.
                    boundary = [e for e in directed if (e[1], e[0]) not in directed and directed[e] == 1]
                    self.assertEqual(len(boundary), 2 * 39)
                # The stored normals are the unit face normals of the float
                # coordinates the file holds, rounded once to float.
                for (a, b, c), n in zip(stl_faces, stl_normals):
                    pa, pb, pc = stl_points[a], stl_points[b], stl_points[c]
                    e = [pb[i] - pa[i] for i in range(3)]
                    f = [pc[i] - pa[i] for i in range(3)]
                    cross = (e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0])
                    length = sum(x * x for x in cross) ** 0.5
                    expected = struct.unpack("<3f", struct.pack("<3f", *(x / length for x in cross)))
                    self.assertEqual(n, expected)

    def test_normals_point_out_of_the_sphere_and_flip_turns_normals_and_winding(self):
        directory = fresh_dir()
        for out, extra in (("out.obj", []), ("in.obj", ["--flip"]), ("in.stl", ["--flip"])):
            done = cli(["mesh", example("sphere"), "-o", out, "--grid", "16x12", "--normals", *extra], directory)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        points, normals, faces = read_obj(os.path.join(directory, "out.obj"))
        self.assertEqual(len(normals), len(points))
        for p, n in zip(points, normals):
            self.assertAlmostEqual(sum(x * x for x in n), 1.0, places=6)
            self.assertGreater(sum(p[i] * n[i] for i in range(3)), 0.69)
        flipped_points, flipped_normals, flipped_faces = read_obj(os.path.join(directory, "in.obj"))
        self.assertEqual(flipped_points, points)
        self.assertEqual(flipped_normals, [tuple(-x for x in n) for n in normals])
        self.assertEqual(flipped_faces, [(a, c, b) for a, b, c in faces])
        self.assertTrue(watertight_and_oriented(flipped_faces))
        self.assertLess(signed_volume(flipped_points, flipped_faces), 0.0)
        stl_points, stl_faces, _ = read_stl(os.path.join(directory, "in.stl"))
        self.assertLess(signed_volume(stl_points, stl_faces), 0.0)

    def test_without_derivatives_the_mesh_is_written_without_normals(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "kink.fun"), "w") as f:
            f.write("u\nv\nabs(u)\n-1\n1\n-1\n1\n")
        done = cli(["mesh", "kink.fun", "-o", "kink.obj", "--grid", "3x3", "--normals"], directory)
        self.assertEqual((done.returncode, done.stderr), (0, "kink.fun: No normals: no deriv.\n"))
        points, normals, faces = read_obj(os.path.join(directory, "kink.obj"))
        self.assertEqual((len(points), normals, len(faces)), (9, [], 8))

    def test_a_surface_without_area_is_refused_and_nothing_is_written(self):
        directory = fresh_dir()
        cases = {
            "line": ["u", "u", "u", "-1", "1", "-1", "1"],
            "point": ["1", "2", "3", "0", "1", "0", "1"],
            # A strip a billionth as wide as it is long: its rows collapse.
            "strip": ["u", "0.000000001*v", "0", "0", "1", "0", "1"],
        }
        for name, lines in cases.items():
            with self.subTest(surface=name):
                write_fun(directory, name, lines)
                done = cli(["mesh", name + ".fun", "-o", name + ".stl", "--grid", "4x4"], directory)
                self.assertEqual(done.returncode, 2)
                self.assertIn(name + ".fun: nothing to write: no triangle", done.stderr)
                self.assertFalse(os.path.exists(os.path.join(directory, name + ".stl")))


class GridMeshes(unittest.TestCase):
    """Seams, poles and orientation from the parameter grid."""

    def test_poles_join_whatever_their_rounding_and_the_winding_follows_the_volume(self):
        directory = fresh_dir()
        surfaces = {
            # u as latitude, bounds typed short of pi/2: the poles are rings 5 um wide.
            "latitude": ["0.7*cos(u)*cos(v)", "0.7*cos(u)*sin(v)", "0.7*sin(u)", "-1.5708", "1.5708", "0",
                         "6.283185"],
            "sine": ["sin(v)*cos(u)", "sin(v)*sin(u)", "cos(v)", "0", "6.283185307179586", "0",
                     "3.141592653589793"],
        }
        for name, lines in surfaces.items():
            for grid in ("50x50", "300x200"):
                with self.subTest(surface=name, grid=grid):
                    write_fun(directory, name, lines)
                    for out, extra in ((name + ".obj", []), (name + "-in.obj", ["--flip"])):
                        done = cli(["mesh", name + ".fun", "-o", out, "--grid", grid, *extra], directory)
                        self.assertEqual((done.returncode, done.stderr), (0, ""))
                    points, _, faces = read_obj(os.path.join(directory, name + ".obj"))
                    self.assertTrue(watertight_and_oriented(faces))
                    self.assertGreater(signed_volume(points, faces), 0.0)
                    points, _, faces = read_obj(os.path.join(directory, name + "-in.obj"))
                    self.assertLess(signed_volume(points, faces), 0.0)

    def test_a_self_crossing_surface_is_joined_only_along_its_seams(self):
        # The Klein bottle passes through itself; nearness would join it there.
        directory = fresh_dir()
        done = cli(["mesh", example("klein"), "-o", "k.obj", "--grid", "50x51", "--closed", "uv"], directory)
        self.assertEqual((done.returncode, done.stderr), (0, example("klein") + ONE_SIDED))
        points, _, faces = read_obj(os.path.join(directory, "k.obj"))
        self.assertEqual((len(points), len(faces)), (50 * 51, 2 * 50 * 51))
        uses = Counter()
        for a, b, c in faces:
            for edge in ((a, b), (b, c), (c, a)):
                uses[frozenset(edge)] += 1
        self.assertEqual(set(uses.values()), {2})

    def test_closed_where_the_surface_does_not_meet_itself_stays_open_with_a_word(self):
        directory = fresh_dir()
        done = cli(["mesh", example("saddle"), "-o", "s.obj", "--grid", "5x6", "--closed", "u"], directory)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr, example("saddle") + ": --closed u: the surface does not meet itself at "
                                                          "the ends of u; left open\n")
        points, _, faces = read_obj(os.path.join(directory, "s.obj"))
        # The five rows spread over the period and the one at the bound.
        self.assertEqual((len(points), len(faces)), (6 * 6, 2 * 5 * 5))

    def test_obj_positions_read_back_as_the_same_doubles(self):
        # A torus a million units out: nine digits would move its points by up to 0.005.
        directory = fresh_dir()
        write_fun(directory, "far", ["1000000+(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)",
                                     "0.25*sin(v)", "0", "6.283185", "0", "6.283185"])
        done = cli(["mesh", "far.fun", "-o", "far.obj", "--grid", "40x30"], directory)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        with open(os.path.join(directory, "far.obj")) as f:
            words = [line.split() for line in f if line.startswith("v ")]
        worst = 0.0
        for _, x, y, z in words:
            self.assertEqual(repr(float(x)), x)  # the shortest form of its double
            x, y, z = float(x) - 1000000, float(y), float(z)
            worst = max(worst, abs(((x * x + y * y) ** 0.5 - 0.5) ** 2 + z * z - 0.0625))
        self.assertLess(worst, 1e-9)
        # glTF keeps the shape in single precision: its points are stored from
        # the torus's centre, which its node puts back.
        done = cli(["mesh", "far.fun", "-o", "far.glb", "--grid", "40x30"], directory)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        with open(os.path.join(directory, "far.glb"), "rb") as f:
            data = f.read()
        length = struct.unpack_from("<I", data, 12)[0]
        document = json.loads(data[20:20 + length])
        centre = document["nodes"][0]["translation"]
        self.assertAlmostEqual(centre[0], 1000000, delta=0.01)
        view = document["bufferViews"][document["accessors"][0]["bufferView"]]
        stored = struct.unpack_from("<%df" % (view["byteLength"] // 4), data, 28 + length + view["byteOffset"])
        worst = 0.0
        for k in range(0, len(stored), 3):
            x, y, z = (stored[k + i] + centre[i] - (1000000 if i == 0 else 0) for i in range(3))
            worst = max(worst, abs(((x * x + y * y) ** 0.5 - 0.5) ** 2 + z * z - 0.0625))
        self.assertLess(worst, 1e-6)


class NormalsThatNeverEndTheExport(unittest.TestCase):
    def test_zero_cross_products_take_the_mean_of_their_faces(self):
        # A cone's apex and a paraboloid's centre have no tangent plane in (u, v).
        directory = fresh_dir()
        surfaces = {
            "cone": (["(1-v)*cos(u)", "(1-v)*sin(u)", "v", "0", "6.283185307179586", "0", "1"], (0, 0, 1)),
            # Xu x Xv points down into this bowl.
            "bowl": (["v*cos(u)", "v*sin(u)", "v*v", "0", "6.283185307179586", "0", "1"], (0, 0, -1)),
        }
        for name, (lines, axis) in surfaces.items():
            with self.subTest(surface=name):
                write_fun(directory, name, lines)
                done = cli(["mesh", name + ".fun", "-o", name + ".obj", "--grid", "24x10", "--normals"], directory)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                points, normals, faces = read_obj(os.path.join(directory, name + ".obj"))
                self.assertEqual(len(normals), len(points))
                for n in normals:
                    self.assertAlmostEqual(sum(x * x for x in n), 1.0, places=9)
                on_axis = [k for k, p in enumerate(points) if abs(p[0]) < 1e-12 and abs(p[1]) < 1e-12]
                self.assertEqual(len(on_axis), 1)
                for i in range(3):
                    self.assertAlmostEqual(normals[on_axis[0]][i], axis[i], places=6)

    def test_a_fault_in_a_derivative_alone_gives_the_faces_normals_with_one_line(self):
        directory = fresh_dir()
        write_fun(directory, "root", ["u", "v", "sqrt(u)", "0", "1", "0", "1"])
        done = cli(["mesh", "root.fun", "-o", "root.obj", "--grid", "5x4", "--normals"], directory)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr, "root.fun: the normals are the faces' (SING err, func. pow in a derivative at "
                                      "u = 0, v = 0)\n")
        points, normals, _ = read_obj(os.path.join(directory, "root.obj"))
        self.assertEqual(len(normals), len(points))
        for n in normals:
            self.assertAlmostEqual(sum(x * x for x in n), 1.0, places=9)
            self.assertGreater(n[2], 0.0)  # the side of Xu x Xv = (-dZ/du, 0, 1)


def f32(values):
    return struct.pack("<%df" % len(values), *values)


def height_colours(points):
    """The colour ramp by height (blue, cyan, green, yellow, red) as 0..1 floats."""
    ramp = [(0, 0, 1), (0, 1, 1), (0, 1, 0), (1, 1, 0), (1, 0, 0)]
    low, high = min(p[2] for p in points), max(p[2] for p in points)
    colours = []
    for p in points:
        at = min(max((p[2] / 4 - low / 4) / (high / 4 - low / 4), 0.0), 4.0)
        step = min(int(at), 3)
        part = struct.unpack("<f", struct.pack("<f", at - step))[0]
        colours.append(tuple(struct.unpack("<f", struct.pack("<f", ramp[step][c] * (1 - part) +
                                                                      ramp[step + 1][c] * part))[0]
                             for c in range(3)))
    return colours


class BinaryFormatsByteForByte(unittest.TestCase):
    """PLY, STL and glTF of a small saddle against the bytes made here from
    its OBJ (exact doubles), rounded to float as the formats store them."""

    @classmethod
    def setUpClass(cls):
        cls.directory = fresh_dir()
        options = ["--grid", "4x3", "--normals"]
        for out, extra in (("s.obj", []), ("s.ply", ["--colour", "height"]), ("s.stl", []),
                           ("s.glb", ["--colour", "height"])):
            done = cli(["mesh", example("saddle"), "-o", out, *options, *extra], cls.directory)
            assert (done.returncode, done.stderr) == (0, ""), done.stderr
        cls.points, cls.normals, cls.faces = read_obj(os.path.join(cls.directory, "s.obj"))

    def read(self, name):
        with open(os.path.join(self.directory, name), "rb") as f:
            return f.read()

    def test_ply(self):
        header = ("ply\nformat binary_little_endian 1.0\ncomment Varilume surface mesh\nelement vertex 12\n"
                  "property float x\nproperty float y\nproperty float z\n"
                  "property float nx\nproperty float ny\nproperty float nz\n"
                  "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                  "element face 12\nproperty list uchar uint vertex_indices\nend_header\n").encode()
        body = b""
        for p, n, c in zip(self.points, self.normals, height_colours(self.points)):
            body += f32(p) + f32(n) + bytes(round(x * 255) for x in c)
        for face in self.faces:
            body += struct.pack("<B3I", 3, *face)
        self.assertEqual(self.read("s.ply"), header + body)

    def test_stl(self):
        expected = b"Varilume surface mesh".ljust(80, b"\0") + struct.pack("<I", len(self.faces))
        for face in self.faces:
            a, b, c = (struct.unpack("<3f", f32(self.points[k])) for k in face)
            e = [b[i] - a[i] for i in range(3)]
            f = [c[i] - a[i] for i in range(3)]
            cross = (e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0])
            length = sum(x * x for x in cross) ** 0.5
            expected += f32([x / length for x in cross]) + f32(a) + f32(b) + f32(c) + b"\0\0"
        self.assertEqual(self.read("s.stl"), expected)

    def test_glb(self):
        data = self.read("s.glb")
        magic, version, total, json_length, json_kind = struct.unpack_from("<4sIII4s", data)
        self.assertEqual((magic, version, total, json_kind), (b"glTF", 2, len(data), b"JSON"))
        self.assertEqual(json_length % 4, 0)
        document = json.loads(data[20:20 + json_length])
        bin_length, bin_kind = struct.unpack_from("<I4s", data, 20 + json_length)
        self.assertEqual(bin_kind, b"BIN\0")
        binary = data[28 + json_length:]
        self.assertEqual(len(binary), bin_length)
        primitive = document["meshes"][0]["primitives"][0]
        self.assertEqual(document["materials"][primitive["material"]]["doubleSided"], True)
        # The points are stored from the centre of their box, where the node stands.
        centre = [min(p[i] for p in self.points) / 2 + max(p[i] for p in self.points) / 2 for i in range(3)]
        self.assertEqual(document["nodes"][0]["translation"], centre)
        placed = [[p[i] - centre[i] for i in range(3)] for p in self.points]
        floats = [struct.unpack("<3f", f32(p)) for p in placed]
        expected = {"POSITION": b"".join(f32(p) for p in placed),
                    "NORMAL": b"".join(f32(n) for n in self.normals),
                    "COLOR_0": b"".join(f32(c) for c in height_colours(self.points))}
        for name, content in expected.items():
            accessor = document["accessors"][primitive["attributes"][name]]
            view = document["bufferViews"][accessor["bufferView"]]
            self.assertEqual((accessor["componentType"], accessor["type"], accessor["count"]), (5126, "VEC3", 12))
            self.assertEqual(binary[view["byteOffset"]:view["byteOffset"] + view["byteLength"]], content, name)
        position = document["accessors"][primitive["attributes"]["POSITION"]]
        # The bounds are written as the shortest text that reads back as each float.
        as_float = lambda values: list(struct.unpack("<3f", f32(values)))
        self.assertEqual(as_float(position["min"]), [min(p[i] for p in floats) for i in range(3)])
        self.assertEqual(as_float(position["max"]), [max(p[i] for p in floats) for i in range(3)])
        indices = document["accessors"][primitive["indices"]]
        view = document["bufferViews"][indices["bufferView"]]
        self.assertEqual((indices["componentType"], indices["count"]), (5125, 3 * len(self.faces)))
        self.assertEqual(binary[view["byteOffset"]:view["byteOffset"] + view["byteLength"]],
                         b"".join(struct.pack("<3I", *face) for face in self.faces))


class ThreeMfPackage(unittest.TestCase):
    def test_the_model_holds_the_points_and_triangles_of_the_ply_in_a_plain_zip(self):
        # A model of a few hundred kilobytes: it is made a block at a time as it is zipped.
        directory = fresh_dir()
        options = ["--grid", "40x40", "--closed", "uv"]
        for out in ("t.3mf", "t.ply"):
            done = cli(["mesh", example("torus"), "-o", out, *options], directory)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        with open(os.path.join(directory, "t.ply"), "rb") as f:
            ply = f.read()
        body = ply[ply.index(b"end_header\n") + len(b"end_header\n"):]
        points = [struct.unpack_from("<3f", body, 12 * k) for k in range(1600)]
        faces = [struct.unpack_from("<3I", body, 12 * 1600 + 13 * k + 1) for k in range(3200)]
        with zipfile.ZipFile(os.path.join(directory, "t.3mf")) as package:
            self.assertIsNone(package.testzip())
            self.assertEqual([i.filename for i in package.infolist()],
                             ["[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"])
            # No entry needs the 4 GB extension.
            self.assertEqual({i.extract_version for i in package.infolist()}, {20})
            model = package.read("3D/3dmodel.model")
        self.assertGreater(len(model), 1 << 17)
        mesh = ElementTree.fromstring(model).find(".//{*}mesh")
        vertices = [tuple(struct.unpack("<f", struct.pack("<f", float(v.get(c))))[0] for c in "xyz")
                    for v in mesh.findall(".//{*}vertex")]
        triangles = [tuple(int(t.get(k)) for k in ("v1", "v2", "v3")) for t in mesh.findall(".//{*}triangle")]
        self.assertEqual(vertices, points)
        self.assertEqual(triangles, faces)


class PolygonFileAsSaveFunctionWritesIt(unittest.TestCase):
    def test_same_bytes_as_the_menu_for_the_same_answers(self):
        cases = [
            ("torus", 24, 30, ["--closed", "uv", "--normals"], dict(normals=True, closed_u=True, closed_v=True)),
            ("sphere", 12, 9, ["--normals", "--flip"], dict(normals=True, flip=True, closed_u=False,
                                                             closed_v=False)),
            ("moebius", 2, 5, [], dict(closed_v=False)),
        ]
        for name, nu, nv, options, answers in cases:
            with self.subTest(example=name):
                directory = fresh_dir()
                shutil.copy(example(name), directory)
                menu = run(load(name) + SAVE_MENU + save_polys("menu", nu, nv, **answers) + QUIT,
                           directory=directory)
                self.assertEqual(menu.status, 0, menu.stderr)
                done = cli(["mesh", name + ".fun", "--polygon-file", "cli.ply", "--grid", "%dx%d" % (nu, nv),
                            *options], directory)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                for menu_file, cli_file in (("menu.ply", "cli.ply"), ("menu.mat", "cli.mat")):
                    with open(os.path.join(directory, menu_file), "rb") as f:
                        expected = f.read()
                    with open(os.path.join(directory, cli_file), "rb") as f:
                        self.assertEqual(f.read(), expected, cli_file)

    def test_a_grid_above_100_keeps_the_format(self):
        directory = fresh_dir()
        done = cli(["mesh", example("saddle"), "--polygon-file", "big.ply", "--grid", "120x101"], directory)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(directory, "big.ply")) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "Varilume surface mesh")
        vertices = [line for line in lines if line.startswith("[VERTEX")]
        polygons = [line for line in lines if line.startswith("[POLYGON")]
        self.assertEqual((len(vertices), len(polygons)), (120 * 101, 2 * 119 * 100))
        self.assertTrue(vertices[-1].startswith("[VERTEX V12119 "))
        self.assertEqual(polygons[0], "[POLYGON P0    V1    V0    V101 ]")


if __name__ == "__main__":
    unittest.main()
