#!/usr/bin/python3
"""Reads the program's windows through AT-SPI, as a screen reader does.

  screen_reader.py ROW_TEXT...

Finds the application "brightmere" on the accessibility bus and its window
"Brightmere"; reads the list named "Servers" until one of its rows holds every
ROW_TEXT; checks every control of the window has a name; presses
"Preferences" through its action, reads the dialog "Brightmere Preferences"
(every control named, the delay field named and labelled by the text beside
it), and presses "Cancel". What it reads goes to standard output; a failure
ends it with status 1 and says what was wrong. Every wait is bounded.
"""
import pyatspi

from atspi_tree import Failure, children, descendants, run_reader, wait_for

DELAY_LABEL = "Seconds to wait between refreshes"
# Roles of the controls a user meets; their names are what a screen reader
# says.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_TREE, pyatspi.ROLE_LIST,
}
LIST_ROLES = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST}


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == "brightmere":
            return app
    return None


def window(app, title):
    for node in children(app):
        if node is not None and node.name == title and node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    return None


def visible_controls(win):
    return [n for n in descendants(win)
            if n.getRole() in CONTROL_ROLES and n.getState().contains(pyatspi.STATE_SHOWING)]


def describe(node):
    return f"{node.getRoleName()} \"{node.name}\""


def check_all_named(win):
    controls = visible_controls(win)
    if not controls:
        raise Failure(f"window \"{win.name}\": no controls")
    for node in controls:
        print("  " + describe(node))
        if not node.name.strip():
            raise Failure(f"window \"{win.name}\": a {node.getRoleName()} has no name")
    return controls


def list_rows(table_node):
    table = table_node.queryTable()
    rows = []
    for r in range(table.nRows):
        rows.append([table.getAccessibleAt(r, c).name for c in range(table.nColumns)])
    headings = [table.getColumnDescription(c) or
                (table.getColumnHeader(c).name if table.getColumnHeader(c) else "")
                for c in range(table.nColumns)]
    return headings, rows


def press(win, name):
    for node in descendants(win):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
            action = node.queryAction()
            names = [action.getName(i).lower() for i in range(action.nActions)]
            action.doAction(names.index("press") if "press" in names else 0)
            return
    raise Failure(f"window \"{win.name}\": no button \"{name}\"")


def main(row_texts):
    app = wait_for("the application \"brightmere\" on the accessibility bus", 30, application)
    main_window = wait_for("the window \"Brightmere\"", 15, lambda: window(app, "Brightmere"))
    print(f"window \"{main_window.name}\"")

    lists = [n for n in descendants(main_window) if n.getRole() in LIST_ROLES]
    if len(lists) != 1:
        raise Failure(f"the window has {len(lists)} lists, not one")
    server_list = lists[0]
    if server_list.name != "Servers":
        raise Failure(f"the list is called \"{server_list.name}\", not \"Servers\"")

    def row_with_texts():
        headings, rows = list_rows(server_list)
        for row in rows:
            if all(any(text == cell for cell in row) for text in row_texts):
                return headings, rows
        return None

    headings, rows = wait_for("a row of the list holding " + ", ".join(row_texts), 30, row_with_texts)
    print(f"  list \"{server_list.name}\": columns " + " | ".join(headings))
    for row in rows:
        print("    row: " + " | ".join(row))
    expected = ["Server IP Address", "IP Host name", "Game Type", "Players", "Map Name", "Quake Host"]
    if headings != expected:
        raise Failure(f"the list's columns are {headings}, not {expected}")
    check_all_named(main_window)

    press(main_window, "Preferences")
    dialog = wait_for("the dialog \"Brightmere Preferences\"", 15,
                      lambda: window(app, "Brightmere Preferences"))
    print(f"dialog \"{dialog.name}\"")
    controls = check_all_named(dialog)
    fields = [n for n in controls if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)]
    if len(fields) != 1:
        raise Failure(f"the dialog has {len(fields)} edit fields, not one")
    delay = fields[0]
    if delay.name != DELAY_LABEL:
        raise Failure(f"the delay field is called \"{delay.name}\", not \"{DELAY_LABEL}\"")
    labels = [target.name for relation in delay.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    if labels != [DELAY_LABEL]:
        raise Failure(f"the delay field is labelled by {labels}, not by its text")
    print(f"  the delay field is labelled by \"{labels[0]}\"")
    press(dialog, "Cancel")
    wait_for("the dialog closing", 15, lambda: window(app, "Brightmere Preferences") is None)
    return 0


if __name__ == "__main__":
    run_reader(main)
