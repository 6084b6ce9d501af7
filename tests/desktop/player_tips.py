#!/usr/bin/python3
"""Hovers a row of the server list and reads its tool tip through AT-SPI, as a
screen reader user hears it.

  player_tips.py SERVER_NAME LINE...

Finds the window "Brightmere" of the application "brightmere" on the
accessibility bus, the row of the list "Servers" whose server name is
SERVER_NAME, and the cell's place on the screen; once no tool tip is up,
moves the real pointer onto it with xdotool, a few pixels at a time as a hand does, until a tool tip comes;
then checks that the tool tip reads exactly the LINEs (one per player, in
order; a LINE may be a regular expression in /slashes/), as plain text.

  player_tips.py --key WINDOW KEY SERVER_NAME LINE...

The tip a key gives: with the keyboard's focus on the list, the row of
SERVER_NAME the one selected and the pointer resting outside the list, and
no tool tip reading the LINEs, activates the X window WINDOW and types KEY
(xdotool's key names: "Menu", "shift+F10") through XTEST; then waits for a
tool tip reading exactly the LINEs, and checks the X server has it as a
viewable window of its own (override-redirect, of the tip's size) placed at
the row's label as a pointer resting there would have it, and that the
pointer has not moved.

  player_tips.py --hides-on WINDOW KEY

With a tool tip up, types KEY as --key does; the tip must go (through AT-SPI
and as a window of the X server) well before its own time would hide it.

  player_tips.py --key-then WINDOW KEY THEN SERVER_NAME LINE...

As --key, then types THEN: the tip must go as with --hides-on, its own time
counted from KEY (the tip came after it), however long the checks took.

What it reads goes to standard output; a failure ends it with status 1. Every
wait is bounded.
"""
import re
import subprocess
import time

import pyatspi

import screen_reader
from atspi_tree import Failure, children, descendants, run_reader, wait_for

# How long Qt keeps a tip of a few lines up by itself.
TIP_OWN_TIME_S = 10


def tool_tip(app):
    """The tool tip the application shows, or None."""
    for node in children(app):
        if node is None:
            continue
        for candidate in [node] + list(descendants(node)):
            if (candidate.getRole() == pyatspi.ROLE_TOOL_TIP and
                    candidate.getState().contains(pyatspi.STATE_SHOWING) and candidate.name):
                return candidate
    return None


def shown_tip(app):
    """The tool tip shown, None while the tree changes under us."""
    try:
        return tool_tip(app)
    except Exception:  # the tree changes while the tip comes
        return None


def matches(line, expected):
    if len(expected) > 1 and expected.startswith("/") and expected.endswith("/"):
        return re.fullmatch(expected[1:-1], line) is not None
    return line == expected


def tip_lines(tip):
    return tip.name.replace("\u00a0", " ").replace("\u2028", "\n").split("\n")


def reads(tip, lines):
    read = tip_lines(tip)
    return len(read) == len(lines) and all(matches(a, b) for a, b in zip(read, lines))


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def run(*command):
    return subprocess.run(command, check=True, timeout=10, capture_output=True, text=True).stdout


def x_tip_windows():
    """The program's windows the X server shows that are tips: top-level,
    viewable, override-redirect (no window manager's frame), named and of the
    class as the program names an untitled window of its own. Each as (id, x,
    y, width, height)."""
    found = []
    tops = run("xwininfo", "-root", "-children")
    for wid in re.findall(r'^\s*(0x[0-9a-f]+) "brightmere": \("brightmere" "brightmere"\)', tops, re.M):
        try:
            info = run("xwininfo", "-id", wid)
        except subprocess.CalledProcessError:
            continue  # gone meanwhile
        field = lambda name: re.search(rf"^\s*{name}:\s*(.*)$", info, re.M).group(1).strip()
        if field("Map State") != "IsViewable" or field("Override Redirect State") != "yes":
            continue
        found.append((wid, int(field("Absolute upper-left X")), int(field("Absolute upper-left Y")),
                      int(field("Width")), int(field("Height"))))
    return found


def pointer():
    shell = dict(line.split("=", 1) for line in run("xdotool", "getmouselocation", "--shell").split())
    return int(shell["X"]), int(shell["Y"])


def type_key(window, key):
    """KEY as a user types it into WINDOW: the window activated, the key
    through XTEST to whatever has the focus there."""
    run("xdotool", "windowactivate", "--sync", window)
    run("xdotool", "key", "--clearmodifiers", key)


def open_list():
    app = wait_for("the application \"brightmere\" on the accessibility bus", 30,
                   screen_reader.application)
    win = wait_for("the window \"Brightmere\"", 15, lambda: screen_reader.window(app, "Brightmere"))
    server_list = next(n for n in descendants(win) if n.getRole() in screen_reader.LIST_ROLES)
    return app, server_list


def row_of_server(server_list, server_name):
    """The row index of SERVER_NAME (column 5), or None."""
    table = server_list.queryTable()
    for r in range(table.nRows):
        if table.getAccessibleAt(r, 5).name == server_name:
            return r
    return None


def hover(server_name, lines):
    app, server_list = open_list()

    def cell_of_server():
        row = row_of_server(server_list, server_name)
        return None if row is None else server_list.queryTable().getAccessibleAt(row, 4)

    cell = wait_for(f"the row of \"{server_name}\"", 30, cell_of_server)
    wait_for("no tool tip before the pointer comes", 10, lambda: tool_tip(app) is None)
    x, y, width, height = extents(cell)
    x, y = x + width // 2, y + height // 2
    print(f"row of \"{server_name}\": map cell at {x},{y}")

    # A hand comes to rest after moving: a few pixels at a time, each move
    # followed by up to 2 s for the tip (Qt wakes it about 0.7 s after the
    # last move, and the server's answer takes milliseconds).
    tip = None
    for step in range(8):
        subprocess.run(["xdotool", "mousemove", str(x - 8 + 2 * step), str(y)], check=True,
                       timeout=10)
        deadline = time.monotonic() + 2
        while tip is None and time.monotonic() < deadline:
            tip = shown_tip(app)
            if tip is None:
                time.sleep(0.05)
        if tip is not None:
            break
    if tip is None:
        raise Failure("no tool tip came while the pointer rested on the row")
    read = tip_lines(tip)
    print("tool tip: " + " / ".join(read))
    if not reads(tip, lines):
        raise Failure(f"the tool tip reads {read}, not {lines}")
    return 0


def by_key(window, key, server_name, lines):
    app, server_list = open_list()
    wait_for("the keyboard's focus on the list", 10,
             lambda: server_list.getState().contains(pyatspi.STATE_FOCUSED))
    table = server_list.queryTable()

    def selected_rows():
        return [r for r in range(table.nRows)
                if table.getAccessibleAt(r, 0).getState().contains(pyatspi.STATE_SELECTED)]

    def selected_alone():
        row = row_of_server(server_list, server_name)
        return [row] if row is not None and selected_rows() == [row] else None

    row = wait_for(f"the row of \"{server_name}\", selected alone", 10, selected_alone)[0]
    label = table.getAccessibleAt(row, 0)
    lx, ly, lwidth, lheight = extents(label)
    sx, sy, swidth, sheight = extents(server_list)
    at = pointer()
    if sx <= at[0] < sx + swidth and sy <= at[1] < sy + sheight:
        raise Failure(f"the pointer rests on the list, at {at}: it must be outside")

    def no_tip_reading_lines():
        tip = shown_tip(app)
        return tip is None or not reads(tip, lines)

    wait_for("no tool tip reading the lines before the key", 10, no_tip_reading_lines)
    print(f"row {row} of \"{server_name}\" selected, its label at {lx},{ly} {lwidth}x{lheight}; "
          f"pointer at {at[0]},{at[1]}; typing {key}")
    typed = time.monotonic()
    type_key(window, key)

    last = []

    def tip_reading_lines():
        tip = shown_tip(app)
        if tip is not None:
            last[:] = [tip_lines(tip)]
        return tip if tip is not None and reads(tip, lines) else None

    try:
        tip = wait_for(f"a tool tip reading {lines}", 15, tip_reading_lines)
    except Failure:
        raise Failure(f"{key} gave no tool tip reading {lines}" +
                      (f"; the tip up reads {last[0]}" if last else "; no tip came"))
    print("tool tip: " + " / ".join(tip_lines(tip)))

    # The tip as the X server has it: one window of the tip's size where the
    # accessibility tree says the tip is.
    box = extents(tip)
    try:
        windows = wait_for("the tip's window in the X server", 10,
                           lambda: [w for w in x_tip_windows() if w[1:] == box] or None)
    except Failure:
        raise Failure(f"the X server shows no tip's window at {box[0]},{box[1]} {box[2]}x{box[3]}, "
                      f"where the tip is: its tips' windows are {x_tip_windows()}")
    wid, tx, ty, twidth, theight = windows[0]
    print(f"tip window {wid} at {tx},{ty} {twidth}x{theight}")
    # Qt puts a tip 2 pixels right of the pointer that asked for it and its
    # cursor's height (16 pixels here) below; the keys ask for it at the
    # middle of the row's label. (Rows are more than 2 pixels apart.)
    mx, my = lx + lwidth // 2, ly + lheight // 2
    if abs(tx - 2 - mx) > 1 or abs(ty - 16 - my) > 2:
        raise Failure(f"the tip's window at {tx},{ty} is not where a pointer resting at the middle of "
                      f"the selected row's label ({mx},{my}) would have it: 2 pixels right, 16 below")
    if pointer() != at:
        raise Failure(f"the pointer moved, from {at} to {pointer()}")
    return typed


def hides_on(window, key, shown_after=None):
    """The tip up goes when KEY is typed. Its own time runs from when it
    came: after shown_after (a time.monotonic()), or before it was seen."""
    app, _ = open_list()
    tip = wait_for("a tool tip up", 10, lambda: shown_tip(app))
    since = time.monotonic() if shown_after is None else shown_after
    before = x_tip_windows()
    if not before:
        raise Failure("the tip up has no window in the X server")
    print(f"tool tip up: {' / '.join(tip_lines(tip))}; typing {key}")
    type_key(window, key)
    # The tip must go well before its own time, so that it went with the key.
    while shown_tip(app) is not None or x_tip_windows():
        if time.monotonic() > since + TIP_OWN_TIME_S - 2:
            raise Failure(f"the tool tip stayed after {key}")
        time.sleep(0.05)
    print(f"the tool tip went after {key}")
    return 0


def main(argv):
    if argv[:1] == ["--key"] and len(argv) >= 4:
        by_key(argv[1], argv[2], argv[3], argv[4:])
        return 0
    if argv[:1] == ["--key-then"] and len(argv) >= 5:
        typed = by_key(argv[1], argv[2], argv[4], argv[5:])
        return hides_on(argv[1], argv[3], shown_after=typed)
    if argv[:1] == ["--hides-on"] and len(argv) == 3:
        return hides_on(argv[1], argv[2])
    if argv and not argv[0].startswith("--"):
        return hover(argv[0], argv[1:])
    raise Failure(__doc__)


if __name__ == "__main__":
    run_reader(main)
