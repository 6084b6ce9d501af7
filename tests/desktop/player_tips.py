#!/usr/bin/python3
"""Hovers a row of the server list and reads its tool tip through AT-SPI, as a
screen reader user hears it.

  player_tips.py SERVER_NAME LINE...

Finds the window "Brightmere" of the application "brightmere" on the
accessibility bus, the row of the list "Servers" whose server name is
SERVER_NAME, and the cell's place on the screen; once no tool tip is up,
moves the real pointer onto it with xdotool, a few pixels at a time as a hand does, until a tool tip comes;
then checks that the tool tip reads exactly the LINEs (one per player, in
order; a LINE may be a regular expression in /slashes/), as plain text. What
it reads goes to standard output; a failure ends it with status 1. Every wait
is bounded.
"""
import re
import subprocess
import sys
import time

import pyatspi

import screen_reader
from atspi_tree import Failure, children, descendants, wait_for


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


def matches(line, expected):
    if len(expected) > 1 and expected.startswith("/") and expected.endswith("/"):
        return re.fullmatch(expected[1:-1], line) is not None
    return line == expected


def main(server_name, lines):
    app = wait_for("the application \"brightmere\" on the accessibility bus", 30,
                   screen_reader.application)
    win = wait_for("the window \"Brightmere\"", 15, lambda: screen_reader.window(app, "Brightmere"))
    server_list = next(n for n in descendants(win) if n.getRole() in screen_reader.LIST_ROLES)

    def cell_of_server():
        table = server_list.queryTable()
        for r in range(table.nRows):
            if table.getAccessibleAt(r, 5).name == server_name:
                return table.getAccessibleAt(r, 4)
        return None

    cell = wait_for(f"the row of \"{server_name}\"", 30, cell_of_server)
    wait_for("no tool tip before the pointer comes", 10, lambda: tool_tip(app) is None)
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2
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
            try:
                tip = tool_tip(app)
            except Exception:  # the tree changes while the tip comes
                tip = None
            if tip is None:
                time.sleep(0.05)
        if tip is not None:
            break
    if tip is None:
        raise Failure("no tool tip came while the pointer rested on the row")
    read = tip.name.replace("\u00a0", " ").replace("\u2028", "\n").split("\n")
    print("tool tip: " + " / ".join(read))
    if len(read) != len(lines) or not all(matches(a, b) for a, b in zip(read, lines)):
        raise Failure(f"the tool tip reads {read}, not {lines}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1], sys.argv[2:]))
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
