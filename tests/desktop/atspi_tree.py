"""Walking the accessibility tree (AT-SPI) as a screen reader does, for the
desktop tests' readers (screen_reader.py, server_name_colours.py,
player_tips.py, list_rows.py)."""
import sys
import time


class Failure(Exception):
    pass


def wait_for(what, seconds, probe):
    """What probe() gives once it gives something, asked every 0.1 s for at
    most SECONDS; raises Failure naming WHAT after that."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes under us while windows and rows come and go
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not found within {seconds} s")
        time.sleep(0.1)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node, depth=0):
    for child in children(node):
        if child is None:
            continue
        yield child
        if depth < 12:
            yield from descendants(child, depth + 1)


def run_reader(main):
    """Runs a reader as a command: exits with the status main(ARGUMENTS)
    gives; a Failure ends it with status 1 and says on standard error what
    was wrong."""
    try:
        sys.exit(main(sys.argv[1:]))
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
