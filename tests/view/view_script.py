"""What the scripted runs of the surface view share: the VGA geometry of a
scripted run, the keys that load a function file, and shot comparisons."""

import math
import os
import shutil

from varilume_run import (compare_with_reference, PLAIN_PATH, px, py, read_ppm, run, SOURCE_DIR, VGA_ASPECT,
                          VGA_HALF_HEIGHT)

EXAMPLES = os.path.join(SOURCE_DIR, "examples")
DATA = os.path.join(SOURCE_DIR, "tests", "view", "data")

# VGA, the adapter a scripted run detects, stretches the view window by 1.2.
HALF_HEIGHT = VGA_HALF_HEIGHT
ASPECT = VGA_ASPECT
VIEW_STRETCH = 1.2
MAGENTA = (170, 0, 170)
YELLOW = (255, 255, 85)

# The view window in pixels (inside its frame), x -0.97..1.1, y -0.97..0.97.
VIEW_LEFT = int((-0.97 * HALF_HEIGHT + HALF_HEIGHT) * ASPECT)
VIEW_RIGHT = int((1.1 * HALF_HEIGHT + HALF_HEIGHT) * ASPECT)
VIEW_TOP = int(-0.97 * HALF_HEIGHT + HALF_HEIGHT)
VIEW_BOTTOM = int(0.97 * HALF_HEIGHT + HALF_HEIGHT)


def picked(x, y):
    """The real point GrPickPoint returns for a click at real (x, y)."""
    return ((px(x) / ASPECT - HALF_HEIGHT) / HALF_HEIGHT,
            (py(y) - HALF_HEIGHT) / (-HALF_HEIGHT))


def write_fun(directory, name, lines, mat=None):
    with open(os.path.join(directory, name + ".fun"), "w") as f:
        f.write("\n".join(lines) + "\n")
    if mat is not None:
        with open(os.path.join(directory, name + ".mat"), "w") as f:
            f.write(mat)


def copy_example(directory, name):
    for extension in (".fun", ".mat"):
        source = os.path.join(EXAMPLES, name + extension)
        if os.path.exists(source):
            shutil.copy(source, directory)


# A drawing checks for a stop once per iso-line, and a script key waiting
# there would be taken (and dropped) by the check. After anything that draws,
# the scripts let the checks find no key; the rest of the idle is taken by
# the next wait for input.
DRAWN = "idle 1000"


def load_keys(name, drawn=True):
    """From the main menu: Get Function, File, the name. Leaves Get Function open."""
    return ["key g", "key f", "type " + name, "key Return"] + ([DRAWN] if drawn else [])


def quit_keys():
    return ["key q", "key y"]


def view_pixels(shot, colour):
    """The (x, y) of every pixel of colour inside the view window."""
    width, _, rgb = shot
    found = set()
    for y in range(VIEW_TOP + 2, VIEW_BOTTOM - 1):
        row = y * width * 3
        for x in range(VIEW_LEFT + 2, VIEW_RIGHT - 1):
            o = row + x * 3
            if (rgb[o], rgb[o + 1], rgb[o + 2]) == colour:
                found.add((x, y))
    return found


def compare_with_view_reference(test, shot, name):
    """Compares a shot with its stored PNG in tests/view/data."""
    compare_with_reference(test, shot, os.path.join(DATA, name))


# The viewing matrices, built as the program builds them (same operations in
# the same order, so the doubles agree to the last bit).

def identity():
    return [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]


def multiply(a, b):
    d = [[0.0] * 4 for _ in range(4)]
    for i in range(4):
        for j in range(4):
            s = 0.0
            for k in range(4):
                s = a[i][k] * b[k][j] + s
            d[i][j] = s
    return d


def rot_x(angle):
    c, s = math.cos(angle), math.sin(angle)
    m = identity()
    m[1][1], m[1][2], m[2][1], m[2][2] = c, s, -s, c
    return m


def rot_y(angle):
    c, s = math.cos(angle), math.sin(angle)
    m = identity()
    m[0][0], m[0][2], m[2][0], m[2][2] = c, -s, s, c
    return m


def rot_z(angle):
    c, s = math.cos(angle), math.sin(angle)
    m = identity()
    m[0][0], m[0][1], m[1][0], m[1][1] = c, s, -s, c
    return m


def scale(s):
    m = identity()
    m[0][0] = m[1][1] = m[2][2] = s
    return m


def default_view():
    m = rot_x(-0.9553164380546083)
    return multiply(rot_z(3.9269908169872414), m)
