#!/usr/bin/python3
"""Decodes GIF files with Pillow for the GIF tests.

For each file named on the command line, writes the decoded palette indices,
one byte per pixel row by row, to the file's name with ".idx" added, and prints
one line: "ok WIDTH HEIGHT" or "error MESSAGE".
"""
import sys

from PIL import Image


def decode(path):
    with Image.open(path) as image:
        if image.format != "GIF":
            return "error format %s" % image.format
        image.load()
        # Palette indices only survive in mode P; our test maps are never grey,
        # so any other mode means the decoder saw something unexpected.
        if image.mode != "P":
            return "error mode %s" % image.mode
        with open(path + ".idx", "wb") as out:
            out.write(image.tobytes())
        return "ok %d %d" % image.size


def main():
    for path in sys.argv[1:]:
        try:
            print(decode(path))
        except Exception as error:  # report and go on with the next file
            print("error %s" % str(error).replace("\n", " "))
    return 0


if __name__ == "__main__":
    sys.exit(main())
