#!/usr/bin/python3
"""The server list of the window "Brightmere" as a screen reader reads it
through AT-SPI: its rows, which of them is selected, and where things are on
the screen (for the real pointer).

  list_rows.py rows COUNT [S]     waits up to S s (30) until the list has
                                  COUNT rows; prints their labels (column 0),
                                  top first, on one line
  list_rows.py without LABEL [S]  waits until no row is labelled LABEL;
                                  prints the labels as rows does
  list_rows.py selected           prints the labels of the selected rows
                                  (nothing when none is)
  list_rows.py cell LABEL         prints "X Y": the middle of the label cell
                                  of the row labelled LABEL, on the screen
  list_rows.py button NAME        prints "X Y": the middle of the push button
                                  NAME

A failure ends it with status 1 and says what was wrong. Every wait is
bounded.
"""
import pyatspi

import screen_reader
from atspi_tree import Failure, descendants, run_reader, wait_for


def server_list():
    app = wait_for("the application \"brightmere\" on the accessibility bus", 30,
                   screen_reader.application)
    win = wait_for("the window \"Brightmere\"", 15, lambda: screen_reader.window(app, "Brightmere"))
    lists = wait_for("the list", 15,
                     lambda: [n for n in descendants(win) if n.getRole() in screen_reader.LIST_ROLES])
    return win, lists[0]


def labels(table_node):
    table = table_node.queryTable()
    return [table.getAccessibleAt(r, 0).name for r in range(table.nRows)]


def middle(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return f"{box.x + box.width // 2} {box.y + box.height // 2}"


def main(argv):
    if not argv:
        raise Failure(__doc__)
    command, args = argv[0], argv[1:]
    win, rows = server_list()
    if command in ("rows", "without"):
        wanted, seconds = args[0], float(args[1]) if len(args) > 1 else 30

        def probe():
            now = labels(rows)
            done = len(now) == int(wanted) if command == "rows" else wanted not in now
            return (now,) if done else None  # the rows, also when there are none

        what = f"{wanted} rows in the list" if command == "rows" else f"the list without {wanted}"
        print(" ".join(wait_for(what, seconds, probe)[0]))
    elif command == "selected":
        table = rows.queryTable()
        print(" ".join(table.getAccessibleAt(r, 0).name for r in range(table.nRows)
                       if table.getAccessibleAt(r, 0).getState().contains(pyatspi.STATE_SELECTED)))
    elif command == "cell":
        def cell():
            table = rows.queryTable()
            return next((table.getAccessibleAt(r, 0) for r in range(table.nRows)
                         if table.getAccessibleAt(r, 0).name == args[0]), None)
        print(middle(wait_for(f"the row {args[0]}", 15, cell)))
    elif command == "button":
        print(middle(wait_for(f"the button {args[0]}", 15, lambda: next(
            (n for n in descendants(win)
             if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == args[0]), None))))
    else:
        raise Failure(f"unknown command {command}")
    return 0


if __name__ == "__main__":
    run_reader(main)
