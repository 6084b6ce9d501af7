#!/usr/bin/env python3
"""Writes icons/128.ico and icons/129.ico, the tray pictures.

128 (servers present): a dark red winged emblem, a vertical bar through its
middle with bright red accents at its centre, on a transparent background.
129 (no servers): the same emblem crossed by a bright red prohibition sign,
a ring with a diagonal bar from upper right to lower left.

Each file holds a 32x32 and a 16x16 image, 4 bits per pixel in the standard
16-colour palette, with an AND mask for transparency. The shapes are drawn
in a unit square and sampled 8x8 times per pixel; a pixel takes the colour
of the topmost shape that covers at least half of it.

Standard library only: python3 res/make_icons.py
"""

import math
import pathlib
import struct

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DARK_RED, BRIGHT_RED = 1, 9
TRANSPARENT = None
SUPERSAMPLING = 8


# The right wing as a polygon (x measured from the middle, y downwards): an
# upper edge that sweeps up to the longest feather, then a lower edge that
# runs back to the bar in four feathers, each shorter than the one above.
WING = [
    (0.03, 0.34), (0.18, 0.24), (0.33, 0.14), (0.49, 0.04),
    (0.35, 0.23), (0.47, 0.21),
    (0.30, 0.37), (0.43, 0.37),
    (0.25, 0.50), (0.36, 0.53),
    (0.18, 0.61), (0.03, 0.64),
]

# The same with fewer, broader feathers for the 16x16 picture, where the thin
# tips of the large one would come apart into loose pixels.
WING_SMALL = [
    (0.03, 0.34), (0.25, 0.20), (0.47, 0.08),
    (0.36, 0.30), (0.47, 0.33),
    (0.30, 0.47), (0.40, 0.52),
    (0.18, 0.62), (0.03, 0.64),
]


def inside(px, py, polygon):
    """Even-odd rule."""
    result = False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            result = not result
    return result


def wing(px, py, small):
    """Both wings: the right one and its mirror."""
    return inside(abs(px - 0.5), py, WING_SMALL if small else WING)


def bar(px, py, small):
    """The vertical bar: a blade from top to bottom, pointed at its lower end."""
    half = 0.075 if small else 0.06
    if py < 0.03 or py > 0.97:
        return False
    if py > 0.80:
        half *= (0.97 - py) / 0.17
    return abs(px - 0.5) <= half


def accent(px, py, small):
    """Bright red at the centre: a diamond where the wings meet the bar, and
    on the larger picture a short stroke on each wing beside it."""
    size = 0.15 if small else 0.11
    if abs(px - 0.5) + abs(py - 0.47) * 0.8 <= size:
        return True
    if small:
        return False
    x = abs(px - 0.5)
    return 0.16 <= x <= 0.27 and abs(py - (0.42 - 0.55 * (x - 0.16))) <= 0.03


def prohibition(px, py, small):
    """A ring with a bar from upper right to lower left, inside the ring."""
    outer, inner = (0.5, 0.37) if small else (0.49, 0.40)
    half_bar = 0.07 if small else 0.05
    r = math.hypot(px - 0.5, py - 0.5)
    if inner <= r <= outer:
        return True
    # Upper right to lower left is the line x + y = 1 (y grows downwards).
    return r < inner and abs((px - 0.5) + (py - 0.5)) / math.sqrt(2.0) <= half_bar


def draw(size, prohibited):
    """The picture as rows of palette indices (None: transparent), top row first."""
    small = size <= 16
    layers = [(DARK_RED, lambda x, y: wing(x, y, small) or bar(x, y, small)),
              (BRIGHT_RED, lambda x, y: accent(x, y, small))]
    if prohibited:
        layers.append((BRIGHT_RED, lambda x, y: prohibition(x, y, small)))
    pixels = []
    for row in range(size):
        line = []
        for column in range(size):
            colour = TRANSPARENT
            for index, shape in layers:
                hits = 0
                for sy in range(SUPERSAMPLING):
                    for sx in range(SUPERSAMPLING):
                        x = (column + (sx + 0.5) / SUPERSAMPLING) / size
                        y = (row + (sy + 0.5) / SUPERSAMPLING) / size
                        hits += shape(x, y)
                if hits * 2 >= SUPERSAMPLING * SUPERSAMPLING:
                    colour = index
            line.append(colour)
        pixels.append(line)
    return pixels


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def image_data(pixels):
    """BITMAPINFOHEADER, palette, colour bitmap and AND mask, rows bottom-up."""
    size = len(pixels)
    colour_rows = []
    mask_rows = []
    for line in reversed(pixels):
        indices = [0 if p is TRANSPARENT else p for p in line]
        colour_rows.append(padded(bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))))
        bits = [1 if p is TRANSPARENT else 0 for p in line]
        mask_rows.append(padded(bytes(
            sum(bit << (7 - j) for j, bit in enumerate(bits[i:i + 8])) for i in range(0, size, 8))))
    colour = b"".join(colour_rows)
    mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + colour + mask


def icon_file(images):
    """An .ico file: the directory, one entry per image, then the images."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    blobs = b""
    for pixels in images:
        data = image_data(pixels)
        size = len(pixels)
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset + len(blobs))
        blobs += data
    return directory + entries + blobs


def main():
    folder = pathlib.Path(__file__).resolve().parent / "icons"
    folder.mkdir(exist_ok=True)
    for icon_id, prohibited in ((128, False), (129, True)):
        images = [draw(32, prohibited), draw(16, prohibited)]
        (folder / ("%d.ico" % icon_id)).write_bytes(icon_file(images))


if __name__ == "__main__":
    main()
