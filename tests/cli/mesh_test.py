"""`varilume mesh`: the torus closed in u and v, the sphere and the Moebius
band as OBJ and STL, read back by assimp and admesh and checked for holes
and orientation; the polygon file against the one Save Function writes."""

import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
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
# and whether the surface is closed. The torus loses its last row and column
# to the first (closed), the sphere its seam and its two polar rings.
CASES = [
    ("torus", ["--closed", "uv", "--grid", "24x60"], 22 * 58, 2 * 22 * 58, True),
    ("torus", ["--closed", "uv"], 48 * 48, 2 * 48 * 48, True),
    ("sphere", ["--grid", "30x20"], 29 * 18 + 2, 2 * 29 * 18, True),
    ("moebius", ["--grid", "40x7"], 39 * 7, 2 * 39 * 6, False),
]


class MeshesForOtherTools(unittest.TestCase):
    def test_each_case_as_obj_and_stl(self):
        for name, options, points_expected, faces_expected, closed in CASES:
            with self.subTest(example=name, options=options):
                directory = fresh_dir()
                obj = os.path.join(directory, name + ".obj")
                stl = os.path.join(directory, name + ".stl")
                for out in (obj, stl):
                    done = cli(["mesh", example(name), "-o", out, *options], directory)
                    self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))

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
                # The stored normals are the unit face normals of the winding.
                for (a, b, c), n in zip(stl_faces[:50], stl_normals):
                    pa, pb, pc = stl_points[a], stl_points[b], stl_points[c]
                    e = [pb[i] - pa[i] for i in range(3)]
                    f = [pc[i] - pa[i] for i in range(3)]
                    cross = (e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0])
                    length = sum(x * x for x in cross) ** 0.5
                    for i in range(3):
                        self.assertAlmostEqual(n[i], cross[i] / length, places=3)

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

    def test_a_flat_surface_folded_to_a_line_keeps_no_triangle(self):
        directory = fresh_dir()
        with open(os.path.join(directory, "line.fun"), "w") as f:
            f.write("u\nu\nu\n-1\n1\n-1\n1\n")
        done = cli(["mesh", "line.fun", "-o", "line.stl", "--grid", "4x4"], directory)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(read_stl(os.path.join(directory, "line.stl"))[1], [])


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
                done = cli(["mesh", name + ".fun", "-o", "cli.ply", "--grid", "%dx%d" % (nu, nv), *options],
                           directory)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                for menu_file, cli_file in (("menu.ply", "cli.ply"), ("menu.mat", "cli.mat")):
                    with open(os.path.join(directory, menu_file), "rb") as f:
                        expected = f.read()
                    with open(os.path.join(directory, cli_file), "rb") as f:
                        self.assertEqual(f.read(), expected, cli_file)

    def test_a_grid_above_100_keeps_the_format(self):
        directory = fresh_dir()
        done = cli(["mesh", example("saddle"), "-o", "big.ply", "--grid", "120x101"], directory)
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
