"""Cuts the program's icon out of a picture `varilume render` drew: the surface
without the captions above it, on a square of the picture's background,
scaled to SIZE x SIZE pixels.

    python3 icon.py PICTURE.png SIZE ICON.png
"""

import sys

from PIL import Image, ImageFilter

# The part of the view window the surface is drawn in, as fractions of the
# picture's width and height: below the three caption lines, left of the
# picture's empty right edge.
SURFACE_BOX = (0.02, 0.17, 0.93, 0.80)


def icon(picture, size):
    """The square icon of picture, size pixels wide, in true colour."""
    picture = picture.convert("RGB")
    width, height = picture.size
    left, top, right, bottom = (round(f * d) for f, d in zip(SURFACE_BOX, (width, height) * 2))
    surface = picture.crop((left, top, right, bottom))
    side = max(surface.size)
    square = Image.new("RGB", (side, side), picture.getpixel((0, height - 1)))
    square.paste(surface, ((side - surface.width) // 2, (side - surface.height) // 2))
    # One-pixel lines would fade to nothing when scaled down: they are first
    # widened to about half a pixel of the icon.
    widen = max(1, side // size // 2) | 1
    if widen > 1:
        square = square.filter(ImageFilter.MaxFilter(widen))
    return square.resize((size, size), Image.LANCZOS)


def main(arguments):
    if len(arguments) != 3 or not arguments[1].isdigit():
        sys.exit("usage: icon.py PICTURE.png SIZE ICON.png")
    with Image.open(arguments[0]) as picture:
        icon(picture, int(arguments[1])).save(arguments[2], optimize=True)


if __name__ == "__main__":
    main(sys.argv[1:])
