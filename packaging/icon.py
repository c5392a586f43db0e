"""Cuts the program's icon out of a picture `varilume render` drew on a
transparent background: the surface without the captions above it, centred
on a transparent square, scaled to SIZE x SIZE pixels.

    python3 icon.py PICTURE.png SIZE ICON.png
"""

import sys

from PIL import Image

# The room left around the surface, as a fraction of the icon's side.
MARGIN = 0.04


def drawn_bands(alpha):
    """The runs of rows that hold a drawn pixel, as (first, last) pairs."""
    bands = []
    for y in range(alpha.height):
        if alpha.crop((0, y, alpha.width, y + 1)).getbbox() is None:
            continue
        if bands and bands[-1][1] == y - 1:
            bands[-1] = (bands[-1][0], y)
        else:
            bands.append((y, y))
    return bands


def icon(picture, size):
    """The square icon of picture, size pixels wide, with its transparency."""
    picture = picture.convert("RGBA")
    alpha = picture.getchannel("A")
    bands = drawn_bands(alpha)
    if not bands:
        raise SystemExit("icon.py: nothing is drawn in the picture")
    # Each caption line is a band of its own above the surface, the tallest.
    top, bottom = max(bands, key=lambda band: band[1] - band[0])
    left, _, right, _ = alpha.crop((0, top, alpha.width, bottom + 1)).getbbox()
    surface = picture.crop((left, top, right, bottom + 1))
    side = round(max(surface.size) / (1 - 2 * MARGIN))
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(surface, ((side - surface.width) // 2, (side - surface.height) // 2))
    return square.resize((size, size), Image.LANCZOS)


def main(arguments):
    if len(arguments) != 3 or not arguments[1].isdigit():
        sys.exit("usage: icon.py PICTURE.png SIZE ICON.png")
    with Image.open(arguments[0]) as picture:
        icon(picture, int(arguments[1])).save(arguments[2], optimize=True)


if __name__ == "__main__":
    main(sys.argv[1:])
