#!/usr/bin/python3
"""Checks a server's name in the list as it is on the screen.

  server_name_colours.py SHOT NAME COLOUR...

Reads the program's list "Servers" through AT-SPI, as a screen reader does,
until a cell reads NAME (the name without its colour codes); no cell of the
list may hold a caret. Takes that cell's place on the screen, saves the
screen as SHOT (PNG) and reads the cell's pixels. The list's background is
the cell's commonest colour; each word of NAME is painted in its COLOUR (hex
RGB, the game's colour of each stretch, in order), as it reads on that
background: unchanged where its contrast ratio with the background is at
least 4.5 (WCAG 2), otherwise mixed with black or white, whichever stands
further from the background, just far enough. Every pixel of the word must
be a blend of that colour and the background (as a letter's edges are), and
some pixel must hold at least 70 % of it (the small letters of a list hold
few pixels all of their colour). Prints what it found; a failure ends
it with status 1 and says what was wrong. Every wait is bounded.
"""
import collections
import subprocess

import pyatspi

from atspi_tree import Failure, children, descendants, run_reader, wait_for

READABLE = 4.5
TOLERANCE = 8  # per channel: rounding of the mix


def server_list():
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app is None or app.name != "brightmere":
            continue
        for win in children(app):
            if win is None or win.name != "Brightmere":
                continue
            for node in descendants(win):
                if node.name == "Servers" and node.getRole() in (
                        pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST):
                    return node
    return None


def cell_named(table_node, name):
    table = table_node.queryTable()
    for r in range(table.nRows):
        cells = [table.getAccessibleAt(r, c) for c in range(table.nColumns)]
        if any(cell.name == name for cell in cells):
            return cells, [cell for cell in cells if cell.name == name][0]
    return None


# WCAG 2 relative luminance and contrast ratio, from 8-bit sRGB.
def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def readable_on(colour, background):
    if contrast(colour, background) >= READABLE:
        return colour
    end = (0, 0, 0) if contrast((0, 0, 0), background) >= contrast((255, 255, 255), background) else (255, 255, 255)
    lb = luminance(background)
    darker = end == (0, 0, 0)
    needed = (lb + 0.05) / READABLE - 0.05 if darker else (lb + 0.05) * READABLE - 0.05
    mix = lambda t: tuple(round(c + (e - c) * t) for c, e in zip(colour, end))
    # The least share of the end colour whose mix reaches the needed luminance.
    for step in range(0, 1001):
        shown = mix(step / 1000)
        if (luminance(shown) <= needed) if darker else (luminance(shown) >= needed):
            return shown
    return end


def coverage(pixel, colour, background):
    """How much of the colour the pixel holds, blended over the background as
    a letter's edge is (0: none, 1: all), or None where the pixel is no such
    blend (some channel more than TOLERANCE off) or the colour is the
    background's."""
    step = [c - b for c, b in zip(colour, background)]
    length = sum(d * d for d in step)
    if length == 0:
        return None
    share = sum((p - b) * d for p, b, d in zip(pixel, background, step)) / length
    if max(abs(p - (b + share * d)) for p, b, d in zip(pixel, background, step)) > TOLERANCE:
        return None
    return share


def main(shot, name, colours):
    table = wait_for("the list \"Servers\" of the window \"Brightmere\"", 30, server_list)
    cells, cell = wait_for(f"a cell of the list reading \"{name}\"", 30, lambda: cell_named(table, name))
    print("row: " + " | ".join(c.name for c in cells))
    for row in range(table.queryTable().nRows):
        for column in range(table.queryTable().nColumns):
            text = table.queryTable().getAccessibleAt(row, column).name
            if "^" in text:
                raise Failure(f"a cell reads \"{text}\": a colour code is shown")
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y, width, height = box.x, box.y, box.width, box.height
    print(f"cell \"{name}\" at {x},{y}, {width}x{height}")
    if width < 20 or height < 8:
        raise Failure("the cell has no room on the screen")

    subprocess.run(["import", "-window", "root", shot], check=True)
    raw = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    if len(raw) != width * height * 3:
        raise Failure(f"the cell's pixels: {len(raw)} bytes, not {width * height * 3}")
    pixels = [[tuple(raw[(row * width + col) * 3:(row * width + col) * 3 + 3]) for col in range(width)]
              for row in range(height)]
    background = collections.Counter(p for row in pixels for p in row).most_common(1)[0][0]
    print("background #%02x%02x%02x (luminance %.2f)" % (*background, luminance(background)))

    # The words of the name, told apart by the widest runs of columns
    # without ink.
    ink = lambda pixel: max(abs(p - b) for p, b in zip(pixel, background)) > TOLERANCE
    inked = [col for col in range(width) if any(ink(pixels[row][col]) for row in range(height))]
    if not inked:
        raise Failure("nothing is painted in the cell")
    words = len(name.split())
    if words != len(colours):
        raise Failure(f"{words} words in \"{name}\" for {len(colours)} colours")
    gaps = sorted(range(1, len(inked)), key=lambda i: inked[i] - inked[i - 1], reverse=True)[:words - 1]
    cuts = [0] + sorted(gaps) + [len(inked)]
    spans = [(inked[cuts[i]], inked[cuts[i + 1] - 1]) for i in range(words)]

    for hexa, (first, last) in zip(colours, spans):
        colour = tuple(int(hexa[i:i + 2], 16) for i in (0, 2, 4))
        shown = readable_on(colour, background)
        shares = [coverage(pixels[row][col], shown, background)
                  for col in range(first, last + 1) for row in range(height) if ink(pixels[row][col])]
        print("#%s shown as #%02x%02x%02x (contrast %.2f, as it is %.2f) in columns %d to %d"
              % (hexa, *shown, contrast(shown, background), contrast(colour, background), first, last))
        if any(share is None or share > 1.1 for share in shares):
            raise Failure("the word in columns %d to %d is not all #%02x%02x%02x" % (first, last, *shown))
        if max(shares) < 0.7:
            raise Failure("the word in columns %d to %d: no pixel holds most of #%02x%02x%02x"
                          % (first, last, *shown))
    return 0


if __name__ == "__main__":
    run_reader(lambda argv: main(argv[0], argv[1], argv[2:]))
