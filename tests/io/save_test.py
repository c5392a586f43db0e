"""Save Function through the real program: the function and matrix files, the
sample grid, the polygon mesh, their names, their failures, and a saved
function loaded again."""

import os
import unittest

from varilume_run import fresh_dir, run

# The header line the function writer puts first (free text after the "#").
HEADER = "# Varilume surface: X, Y, Z, UMin, UMax, VMin, VMax, iso-lines, samples\n"
PLY_TITLE = "Varilume surface mesh\n\n"
UNIT_MATRIX = ("    1.000000     0.000000     0.000000     0.000000 \n"
               "    0.000000     1.000000     0.000000     0.000000 \n"
               "    0.000000     0.000000     1.000000     0.000000 \n"
               "    0.000000     0.000000     0.000000     1.000000 \n")

# A small surface: few iso-lines keep the drawings short.
SURF = "#a test surface\ncos(u)\nsin(u)\nu*v\n-1\n1\n-2\n2\n5\n10\n"
PLANE = "u\nv\n0\n-1\n1\n-1\n1\n3\n4\n"


def write(directory, name, text):
    with open(os.path.join(directory, name), "w") as f:
        f.write(text)


def read(result, name):
    with open(result.path(name), "rb") as f:
        return f.read().decode("latin-1")


# Every run directory of this file, removed when the tests are done.
def make_dir(function_files, subdirectory=None):
    """A fresh run directory holding the given {name: text} files."""
    top = fresh_dir("varilume-save-")
    where = top if subdirectory is None else os.path.join(top, subdirectory)
    os.makedirs(where, exist_ok=True)
    for name, text in function_files.items():
        write(where, name, text)
    return where


def load(name):
    """Get Function, load name, back to the main menu. The drawing tests for
    keys before each iso-line; idle keeps the next keys from being dropped."""
    return ["type g", "type f", "type " + name, "key Return", "idle 2000", "type e"]


def answer(text):
    return ["type " + text, "key Return"] if text else ["key Return"]


SAVE_MENU = ["type s"]
QUIT = ["type e", "type q", "type y"]


def save_function(name):
    return ["type f"] + answer(name)


def save_rows(name, nu, nv):
    return ["type s"] + answer(name) + answer(str(nu)) + answer(str(nv))


def save_polys(name, nu, nv, normals=False, flip=False, closed_u=None, closed_v=None):
    """The polygon writer's dialogue. The normals questions start with "n" in
    the edit line; typing y in front of it makes the answer begin with y."""
    lines = ["type p"] + answer(name)
    lines += answer("y" if normals else "")
    if normals:
        lines += answer("y" if flip else "")
    lines += answer(str(nu)) + answer(str(nv))
    if closed_u is not None:
        lines += answer("y" if closed_u else "n")
    if closed_v is not None:
        lines += answer("y" if closed_v else "n")
    return lines


def run_saving(files, steps, subdirectory=None, config=None, load_name="surf"):
    directory = make_dir(files, subdirectory)
    return run(load(load_name) + SAVE_MENU + steps + QUIT, directory=directory, config=config)


def vertex(number, x, y, z, normal=None):
    if normal is None:
        return "[VERTEX V%-4d %10f %10f %10f]\n" % (number, x, y, z)
    return "[VERTEX V%-4d [NORMAL %10f %10f %10f] %10f %10f %10f]\n" % (number, *normal, x, y, z)


def polygon(number, a, b, c):
    return "[POLYGON P%-4d V%-4d V%-4d V%-4d]\n" % (number, a, b, c)


def object_of(triangles):
    text = "[OBJECT surface"
    for p in range(triangles):
        if p % 12 == 0:
            text += "\n    "
        text += " P%-4d" % p
    return text + "]\n"


class FunctionFile(unittest.TestCase):
    def test_surf_txt_gives_surf_fun_and_the_loaded_unit_matrix(self):
        result = run_saving({"surf.fun": SURF, "surf.mat": UNIT_MATRIX.replace(" \n", "\n")},
                            save_function("surf.txt"))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(read(result, "surf.fun"),
                         HEADER + "cos(U)\nsin(U)\nU*V\n-1.000000\n1.000000\n-2.000000\n"
                         "2.000000\n5\n10\n")
        matrix = read(result, "surf.mat")
        self.assertEqual(matrix, UNIT_MATRIX)
        self.assertEqual([len(line) for line in matrix.split("\n")], [52, 52, 52, 52, 0])
        self.assertFalse(os.path.exists(result.path("surf.txt")))

    def test_the_cut_is_at_the_first_dot_even_in_a_directory(self):
        directory = make_dir({"surf.fun": SURF}, "work")
        result = run(load("surf") + SAVE_MENU + save_function("../surf") + QUIT,
                     directory=directory)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(read(result, ".fun").startswith(HEADER + "cos(U)\n"))
        self.assertTrue(os.path.exists(result.path(".mat")))
        self.assertFalse(os.path.exists(os.path.join(directory, "..", "surf.fun")))

    def test_an_empty_name_writes_and_shows_nothing(self):
        result = run_saving({"surf.fun": SURF}, save_function(""))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(sorted(n for n in os.listdir(result.directory) if not n.startswith(".")),
                         ["surf.fun"])
        self.assertFalse(result.shown("Press Return:"))

    def test_a_device_name_is_an_ordinary_name_on_a_system_without_devices(self):
        # Kept unchanged, "con" would be written twice: the function, then the
        # matrix over it. Here it gets the extensions like any other name.
        result = run_saving({"surf.fun": SURF}, save_function("con"))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertFalse(os.path.exists(result.path("con")))
        self.assertTrue(read(result, "con.fun").startswith(HEADER))
        self.assertEqual(len(read(result, "con.mat").splitlines()), 4)

    def test_names_with_blanks_and_directories(self):
        directory = make_dir({"surf.fun": SURF})
        os.mkdir(os.path.join(directory, "out dir"))
        result = run(load("surf") + SAVE_MENU + save_function("out dir/my surf") + QUIT,
                     directory=directory)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(read(result, "out dir/my surf.fun").startswith(HEADER))
        self.assertTrue(os.path.exists(result.path("out dir/my surf.mat")))

    def test_a_name_past_the_buffer_is_cut_at_127_characters(self):
        result = run_saving({"surf.fun": SURF}, save_function("n" * 140))
        self.assertEqual(result.status, 0, result.stderr)
        names = [n for n in os.listdir(result.directory) if n.startswith("nnn")]
        self.assertEqual(sorted(names), ["n" * 127 + ".fun", "n" * 127 + ".mat"])

    def test_a_file_that_cannot_be_created_gives_the_message_and_no_matrix(self):
        result = run_saving({"surf.fun": SURF}, save_function("missing/surf") + ["key Return"])
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("Cannt open Func. file"))
        self.assertFalse(result.shown("Cannt open Mat. file"))
        self.assertFalse(os.path.exists(result.path("missing")))

    def test_a_matrix_file_that_cannot_be_created_keeps_the_function_file(self):
        directory = make_dir({"surf.fun": SURF})
        os.mkdir(os.path.join(directory, "blocked.mat"))  # a directory in the way
        result = run(load("surf") + SAVE_MENU + save_function("blocked") + ["key Return"] + QUIT,
                     directory=directory)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("Cannt open Mat. file"))
        self.assertTrue(read(result, "blocked.fun").startswith(HEADER))


class WriteFailure(unittest.TestCase):
    """A file that opens but cannot be written (a full disk) is reported with
    the writer's own message, as one that cannot be created; no matrix file
    follows a writer that failed."""

    def run_full(self, full_name, steps, surface=SURF):
        directory = make_dir({"surf.fun": surface})
        os.symlink("/dev/full", os.path.join(directory, full_name))
        result = run(load("surf") + SAVE_MENU + steps + ["key Return"] + QUIT,
                     directory=directory)
        self.assertEqual(result.status, 0, result.stderr)
        return result

    def test_each_writer_reports_a_full_disk_and_writes_no_matrix_after_it(self):
        cases = [("full.fun", save_function("full"), "Cannt open Func. file"),
                 ("full.row", save_rows("full", 2, 2), "Cannt create file"),
                 ("full.ply", save_polys("full", 2, 2), "Cannt create file")]
        for full_name, steps, message in cases:
            with self.subTest(file=full_name):
                result = self.run_full(full_name, steps, PLANE)
                self.assertTrue(result.shown(message))
                self.assertFalse(os.path.exists(result.path("full.mat")))
                menus = [t for t in result.texts()
                         if t.text == "Samples <- F(u, v)" and t.colour != 0]
                self.assertEqual(len(menus), 1)  # the writer went back to the pick

    def test_a_full_disk_under_the_matrix_file_keeps_the_function_file(self):
        result = self.run_full("full.mat", save_function("full"))
        self.assertTrue(result.shown("Cannt open Mat. file"))
        self.assertFalse(result.shown("Cannt open Func. file"))
        self.assertTrue(read(result, "full.fun").startswith(HEADER))


class Menu(unittest.TestCase):
    def test_list_and_help_draw_the_menu_again_and_change_dir_does_not(self):
        directory = make_dir({"surf.fun": SURF, "Varilume.hlp": "SAVEFUNCTION\nsaving help\n$\n"})
        os.mkdir(os.path.join(directory, "sub"))
        steps = (["type l", "key Return", "type h", "key Return", "type c"] + answer("sub")
                 + save_function("x"))
        result = run(load("surf") + SAVE_MENU + steps + QUIT, directory=directory)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("  1k   surf.fun"))
        self.assertTrue(result.shown("saving help"))
        menus = [t for t in result.texts() if t.text == "Samples <- F(u, v)" and t.colour != 0]
        self.assertEqual(len(menus), 3)
        self.assertTrue(read(result, "sub/x.fun").startswith(HEADER))
        self.assertTrue(os.path.exists(result.path("sub/x.mat")))


class RoundTrip(unittest.TestCase):
    def test_saved_then_loaded_gives_the_same_files_again(self):
        # No matrix file: the default view, with digits well past six decimals.
        files = {"surf.fun": "#x\nsin(u)*(2+cos(v))\nu^2 - v\n-u/(v+3)\n"
                             "0.1234567\n0.9\n-3.25\n1e1\n7\n12\n"}
        directory = make_dir(files)
        result = run(load("surf") + SAVE_MENU + save_function("one") + ["type e"]
                     + load("one") + SAVE_MENU + save_function("two") + QUIT,
                     directory=directory)
        self.assertEqual(result.status, 0, result.stderr)
        one = read(result, "one.fun")
        self.assertTrue(one.startswith(HEADER + "sin(U)*(2+cos(V))\n(U^2-V)\n"), one)
        lines = one.split("\n")
        self.assertEqual(lines[4:10], ["0.123457", "0.900000", "-3.250000", "10.000000", "7", "12"])
        self.assertEqual(len(lines), 11)  # header, eight lines, the last line end
        self.assertEqual(read(result, "two.fun"), one)
        self.assertEqual(read(result, "two.mat"), read(result, "one.mat"))
        self.assertNotEqual(read(result, "one.mat"), UNIT_MATRIX)


class SampleFile(unittest.TestCase):
    def test_two_by_two_grid_is_seven_lines_then_the_matrix(self):
        result = run_saving({"surf.fun": PLANE}, save_rows("grid.txt", 2, 2))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(read(result, "grid.row"),
                         "2 2\n"
                         " -1.000000  -1.000000   0.000000\n"
                         " -1.000000   1.000000   0.000000\n"
                         "\n"
                         "  1.000000  -1.000000   0.000000\n"
                         "  1.000000   1.000000   0.000000\n"
                         "\n")
        self.assertTrue(os.path.exists(result.path("grid.mat")))

    def test_counts_outside_two_to_hundred_are_asked_again(self):
        # A refused answer stays in the edit line: Esc empties it.
        steps = (["type s"] + answer("grid") + answer("1") + ["key Esc"] + answer("101")
                 + ["key Esc"] + answer("3abc") + answer("2"))
        result = run_saving({"surf.fun": PLANE}, steps)
        self.assertEqual(result.status, 0, result.stderr)
        prompts = [t.text for t in result.texts() if t.colour != 0 and t.text.startswith("# ")]
        self.assertEqual(prompts, ["# U Samples [2..100]:"] * 3 + ["# V Samples [2..100]:"])
        self.assertTrue(read(result, "grid.row").startswith("3 2\n"))

    def test_a_file_that_cannot_be_created_asks_nothing(self):
        result = run_saving({"surf.fun": PLANE}, ["type s"] + answer("missing/grid")
                            + ["key Return"])
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("Cannt create file"))
        self.assertFalse(any(t.text.startswith("# ") for t in result.texts()))


    def test_a_fault_ends_the_writer_without_a_matrix_file(self):
        # ln(0) at the first sample: the drawing reports it once on loading,
        # the writer once more at its first point.
        log_surface = "u\nv\nln(u)\n0\n1\n0\n1\n3\n4\n"
        directory = make_dir({"surf.fun": log_surface})
        result = run(load("surf")[:5] + ["key Return", "type e"] + SAVE_MENU
                     + save_rows("bad", 2, 2) + ["key Return"] + QUIT, directory=directory)
        self.assertEqual(result.status, 0, result.stderr)
        reports = [t for t in result.texts() if t.text == "SING err, func. log" and t.colour != 0]
        self.assertEqual(len(reports), 2)
        # The part written before the fault is not saved under the name.
        self.assertFalse(os.path.exists(result.path("bad.row")))
        self.assertFalse(os.path.exists(result.path("bad.mat")))
        menus = [t for t in result.texts() if t.text == "Samples <- F(u, v)" and t.colour != 0]
        self.assertEqual(len(menus), 2)


class PolygonFile(unittest.TestCase):
    def test_a_file_that_cannot_be_created_asks_nothing(self):
        result = run_saving({"surf.fun": PLANE}, ["type p"] + answer("missing/mesh")
                            + ["key Return"])
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("Cannt create file"))
        self.assertFalse(result.shown("Save normals:"))


    def test_open_two_by_two_asks_no_closed_question(self):
        result = run_saving({"surf.fun": PLANE}, save_polys("mesh", 2, 2))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(read(result, "mesh.ply"),
                         PLY_TITLE + vertex(0, -1, -1, 0) + vertex(1, -1, 1, 0)
                         + vertex(2, 1, -1, 0) + vertex(3, 1, 1, 0)
                         + polygon(0, 1, 0, 2) + polygon(1, 2, 3, 1) + object_of(2))
        self.assertFalse(any("Closed" in t.text for t in result.texts()))
        self.assertTrue(os.path.exists(result.path("mesh.mat")))

    def test_closed_in_u_wraps_the_last_cell_row_to_row_zero(self):
        result = run_saving({"surf.fun": PLANE}, save_polys("tube", 5, 4, closed_u=True,
                                                             closed_v=False))
        self.assertEqual(result.status, 0, result.stderr)
        text = read(result, "tube.ply")
        expected = PLY_TITLE
        steps = [-1, -1 / 3, 1 / 3, 1]
        for i in range(4):
            for j in range(4):
                expected += vertex(i * 4 + j, steps[i], steps[j], 0)
        p = 0
        for i in range(4):
            for j in range(3):
                a, b = i * 4 + j, i * 4 + j + 1
                c = (0 if i == 3 else i + 1) * 4 + j
                d = c + 1
                expected += polygon(p, b, a, c) + polygon(p + 1, c, d, b)
                p += 2
        expected += object_of(24)
        self.assertEqual(text, expected)
        self.assertEqual(object_of(24).count("\n    "), 2)

    def test_closed_in_both_repeats_four_triangles(self):
        result = run_saving({"surf.fun": PLANE}, save_polys("torus", 3, 3, closed_u=True,
                                                              closed_v=True))
        self.assertEqual(result.status, 0, result.stderr)
        first = [polygon(0, 1, 0, 2), polygon(1, 2, 3, 1), polygon(2, 0, 1, 3),
                 polygon(3, 3, 2, 0)]
        repeated = [polygon(4, 3, 2, 0), polygon(5, 0, 1, 3), polygon(6, 2, 3, 1),
                    polygon(7, 1, 0, 2)]
        self.assertEqual(read(result, "torus.ply"),
                         PLY_TITLE + vertex(0, -1, -1, 0) + vertex(1, -1, 1, 0)
                         + vertex(2, 1, -1, 0) + vertex(3, 1, 1, 0)
                         + "".join(first) + "".join(repeated) + object_of(8))

    def test_name_variants_and_their_matrix_files(self):
        cases = [("mesh.dat", "mesh.dat.ply", "mesh.mat"), ("mesh.d", "mesh.ply", "mesh.mat"),
                 ("mesh", "mesh.ply", "mesh.mat"), ("../mesh", "../mesh.ply", ".mat")]
        for typed, ply, mat in cases:
            with self.subTest(typed=typed):
                directory = make_dir({"surf.fun": PLANE}, "work")
                result = run(load("surf") + SAVE_MENU + save_polys(typed, 2, 2) + QUIT,
                             directory=directory)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertTrue(read(result, ply).startswith(PLY_TITLE), typed)
                self.assertEqual(read(result, mat).count("\n"), 4, typed)

    def test_plane_normals_point_along_z_and_flip(self):
        result = run_saving({"surf.fun": PLANE},
                            save_polys("up", 2, 2, normals=True)
                            + save_polys("down", 2, 2, normals=True, flip=True))
        self.assertEqual(result.status, 0, result.stderr)
        points = [(-1, -1), (-1, 1), (1, -1), (1, 1)]
        up = "".join(vertex(k, x, y, 0, (0, 0, 1)) for k, (x, y) in enumerate(points))
        down = "".join(vertex(k, x, y, 0, (-0.0, -0.0, -1)) for k, (x, y) in enumerate(points))
        triangles = polygon(0, 1, 0, 2) + polygon(1, 2, 3, 1) + object_of(2)
        self.assertEqual(read(result, "up.ply"), PLY_TITLE + up + triangles)
        self.assertEqual(read(result, "down.ply"), PLY_TITLE + down + triangles)

    def test_without_a_derivative_the_mesh_is_written_without_normals(self):
        plane_abs = "u\nv\nabs(u)\n-1\n1\n-1\n1\n3\n4\n"
        result = run_saving({"surf.fun": plane_abs},
                            save_polys("kink", 2, 2, normals=True)[:6] + ["key Return"]
                            + save_polys("kink", 2, 2, normals=True)[6:])
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("No normals: no deriv."))
        self.assertEqual(read(result, "kink.ply"),
                         PLY_TITLE + vertex(0, -1, -1, 1) + vertex(1, -1, 1, 1)
                         + vertex(2, 1, -1, 1) + vertex(3, 1, 1, 1)
                         + polygon(0, 1, 0, 2) + polygon(1, 2, 3, 1) + object_of(2))
        self.assertTrue(os.path.exists(result.path("kink.mat")))

    def test_a_zero_normal_ends_the_writer_and_brings_the_menu_back(self):
        # A cone: at u = 1 the v-tangent vanishes, so the third vertex has no normal.
        cone = "(1-u)*cos(v)\n(1-u)*sin(v)\nu\n0\n1\n0\n1\n3\n4\n"
        steps = save_polys("cone", 2, 2, normals=True) + ["key Return"]
        result = run_saving({"surf.fun": cone}, steps)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(result.shown("invalid operation"))
        menus = [t for t in result.texts() if t.text == "Samples <- F(u, v)" and t.colour != 0]
        self.assertEqual(len(menus), 2)
        # The part written before the fault is not saved under the name.
        self.assertEqual(sorted(os.listdir(result.directory)), [".script", ".trace", "surf.fun"])

    def test_the_file_left_by_a_fault_is_closed(self):
        # Were the first stream still open, its buffered normals would be
        # written over the second file when the program ends.
        cone = "(1-u)*cos(v)\n(1-u)*sin(v)\nu\n0\n1\n0\n1\n3\n4\n"
        steps = save_polys("cone", 2, 2, normals=True) + ["key Return"] + save_polys("cone", 2, 2)
        result = run_saving({"surf.fun": cone}, steps)
        self.assertEqual(result.status, 0, result.stderr)
        text = read(result, "cone.ply")
        self.assertNotIn("NORMAL", text)
        self.assertTrue(text.endswith(object_of(2)))
        self.assertTrue(os.path.exists(result.path("cone.mat")))


if __name__ == "__main__":
    unittest.main()
