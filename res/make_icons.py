#!/usr/bin/env python3
"""Writes the program's two pictures at every size they are shown at.

icons/128.ico and icons/129.ico: the tray icons compiled into the program,
each a 32x32 and a 16x16 image.
icons/128-N.png and icons/129-N.png for N = 22, 24, 48 and 64: the same
pictures drawn for the other sizes a tray asks for, in the same colours and
with the same hard edges, so that no tray has to scale one (which blurs).
../data/icons/hicolor/: the desktop's icons, brightmere (128) in apps and
brightmere-no-servers (129) in status, at 16 to 256 pixels and as SVG. Up
to 64 pixels they are the tray's images; at 128 and 256 the edges are
smoothed, and the SVG holds the shapes themselves.

128 (servers present): a dark red winged emblem, a vertical bar through its
middle with bright red accents at its centre, on a transparent background.
129 (no servers): the same emblem crossed by a bright red prohibition sign,
a ring with a diagonal bar from upper right to lower left.

Each .ico file holds a 32x32 and a 16x16 image, 4 bits per pixel in the
standard 16-colour palette, with an AND mask for transparency. The shapes are drawn
in a unit square and sampled 8x8 times per pixel; a pixel takes the colour
of the topmost shape that covers at least half of it.

Standard library only: python3 res/make_icons.py [TOP]
"""

import math
import pathlib
import struct
import sys
import zlib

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

# The same with fewer, broader feathers for the pictures below 32x32, where the thin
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


def layers(prohibited, small):
    """The shapes from bottom to top, each with its palette index."""
    result = [(DARK_RED, lambda x, y: wing(x, y, small) or bar(x, y, small)),
              (BRIGHT_RED, lambda x, y: accent(x, y, small))]
    if prohibited:
        result.append((BRIGHT_RED, lambda x, y: prohibition(x, y, small)))
    return result


def draw(size, prohibited):
    """The picture as rows of palette indices (None: transparent), top row first."""
    shapes = layers(prohibited, size < 32)
    pixels = []
    for row in range(size):
        line = []
        for column in range(size):
            colour = TRANSPARENT
            for index, shape in shapes:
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


def draw_smooth(size, prohibited, samples=4):
    """The large picture with smoothed edges, as rows of (r, g, b, a): each
    pixel the mean of samples x samples points, each point the colour of the
    topmost shape over it or transparent."""
    shapes = layers(prohibited, False)
    pixels = []
    for row in range(size):
        line = []
        for column in range(size):
            covered = 0
            red = green = blue = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (column + (sx + 0.5) / samples) / size
                    y = (row + (sy + 0.5) / samples) / size
                    for index, shape in reversed(shapes):
                        if shape(x, y):
                            r, g, b = PALETTE[index]
                            red, green, blue = red + r, green + g, blue + b
                            covered += 1
                            break
            if covered:
                line.append((round(red / covered), round(green / covered), round(blue / covered),
                             round(255 * covered / (samples * samples))))
            else:
                line.append((0, 0, 0, 0))
        pixels.append(line)
    return pixels


def rgba(pixels):
    """Palette rows (draw) as rows of (r, g, b, a)."""
    return [[(0, 0, 0, 0) if p is TRANSPARENT else PALETTE[p] + (255,) for p in line] for line in pixels]


def png_file(pixels):
    """A PNG file of rows of (r, g, b, a): 8 bits per channel, no filter."""
    size = len(pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(v for p in line for v in p) for line in pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def svg_file(prohibited):
    """The large picture's shapes as an SVG image of 256 by 256 units."""
    unit = 256

    def points(polygon):
        return " ".join("%g,%g" % (round(x * unit, 2), round(y * unit, 2)) for x, y in polygon)

    def colour(index):
        return "#%02x%02x%02x" % PALETTE[index]

    # The wings, and the bar with its pointed lower end.
    right = [(0.5 + x, y) for x, y in WING]
    left = [(0.5 - x, y) for x, y in WING]
    half = 0.06
    blade = [(0.5 - half, 0.03), (0.5 + half, 0.03), (0.5 + half, 0.80), (0.5, 0.97), (0.5 - half, 0.80)]
    # The diamond where |x - 0.5| + 0.8 |y - 0.47| <= 0.11, and the two
    # strokes: 0.16 <= |x - 0.5| <= 0.27, 0.03 either side of a slanted line.
    diamond = [(0.5, 0.47 - 0.11 / 0.8), (0.61, 0.47), (0.5, 0.47 + 0.11 / 0.8), (0.39, 0.47)]

    def stroke(sign):
        def at(x, dy):
            return (0.5 + sign * x, 0.42 - 0.55 * (x - 0.16) + dy)
        return [at(0.16, -0.03), at(0.27, -0.03), at(0.27, 0.03), at(0.16, 0.03)]

    dark, bright = colour(DARK_RED), colour(BRIGHT_RED)
    shapes = ['<polygon fill="%s" points="%s"/>' % (dark, points(p)) for p in (right, left, blade)]
    shapes += ['<polygon fill="%s" points="%s"/>' % (bright, points(p))
               for p in (diamond, stroke(1), stroke(-1))]
    if prohibited:
        # The ring between radii 0.40 and 0.49, and the bar from upper right
        # to lower left, 0.05 either side of x + y = 1, reaching into the ring.
        shapes.append('<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
                      % (unit / 2, unit / 2, round(0.445 * unit, 2), bright, round(0.09 * unit, 2)))
        shapes.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s" transform="rotate(-45 %g %g)"/>'
                      % (round((0.5 - 0.445) * unit, 2), round((0.5 - 0.05) * unit, 2),
                         round(0.89 * unit, 2), round(0.1 * unit, 2), bright, unit / 2, unit / 2))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            % (unit, unit, unit, unit)
            + "".join("  %s\n" % shape for shape in shapes) + "</svg>\n").encode()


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


# The sizes the tray may ask for besides the two in the .ico files, and the
# sizes of the desktop's icon theme.
TRAY_SIZES = (22, 24, 48, 64)
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
THEME_NAMES = {128: ("apps", "brightmere"), 129: ("status", "brightmere-no-servers")}


def main():
    # The files go into the source tree, or under another top folder given
    # as the one argument (to compare a fresh drawing with the tree's).
    top = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    folder = top / "res" / "icons"
    folder.mkdir(parents=True, exist_ok=True)
    theme = top / "data" / "icons" / "hicolor"
    for icon_id, prohibited in ((128, False), (129, True)):
        images = {size: draw(size, prohibited) for size in (32, 16) + TRAY_SIZES}
        (folder / ("%d.ico" % icon_id)).write_bytes(icon_file([images[32], images[16]]))
        for size in TRAY_SIZES:
            (folder / ("%d-%d.png" % (icon_id, size))).write_bytes(png_file(rgba(images[size])))
        context, name = THEME_NAMES[icon_id]
        for size in THEME_SIZES:
            pixels = rgba(images[size]) if size in images else draw_smooth(size, prohibited)
            target = theme / ("%dx%d" % (size, size)) / context / (name + ".png")
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(png_file(pixels))
        target = theme / "scalable" / context / (name + ".svg")
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(svg_file(prohibited))


if __name__ == "__main__":
    main()
