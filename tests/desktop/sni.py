#!/usr/bin/python3
"""What a StatusNotifierItem host sees of the items on the session bus.

  sni.py items                   the items the host's watcher has registered,
                                 one "busname/path" a line
  sni.py get ITEM PROPERTY       a property of the item, printed as text
                                 (ToolTip: its title; IconPixmap: the sizes)
  sni.py pixmap ITEM SIZE FILE   the item's IconPixmap image of SIZE x SIZE
                                 pixels, as the host receives it, written to
                                 FILE as a PAM image (RGB with alpha)
  sni.py activate ITEM           the host's left click: Activate(x, y)

ITEM is a bus name, optionally followed by the object path (default
/StatusNotifierItem).
"""
import sys

import dbus

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
WATCHER = "org.kde.StatusNotifierWatcher"


def item_object(bus, item):
    name, _, path = item.partition("/")
    return bus.get_object(name, "/" + (path or "StatusNotifierItem"), introspect=False)


def prop(bus, item, name):
    return item_object(bus, item).Get(ITEM_INTERFACE, name,
                                      dbus_interface="org.freedesktop.DBus.Properties", timeout=5)


def pixmaps(bus, item, name="IconPixmap"):
    """(width, height, ARGB32 bytes in network order) for each image."""
    return [(int(w), int(h), bytes(data)) for w, h, data in prop(bus, item, name)]


def main(argv):
    bus = dbus.SessionBus()
    command = argv[1] if len(argv) > 1 else ""
    if command == "items":
        watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher", introspect=False)
        items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems",
                            dbus_interface="org.freedesktop.DBus.Properties", timeout=5)
        for entry in items:
            entry = str(entry)
            # Some items register by bus name alone, some as name + path.
            print(entry if "/" in entry else entry + "/StatusNotifierItem")
        return 0
    if command == "get" and len(argv) == 4:
        item, name = argv[2], argv[3]
        if name in ("IconPixmap", "AttentionIconPixmap"):
            print(" ".join(f"{w}x{h}" for w, h, _ in pixmaps(bus, item, name)))
        elif name == "ToolTip":
            _icon, _images, title, _text = prop(bus, item, name)
            print(str(title))
        else:
            print(str(prop(bus, item, name)))
        return 0
    if command == "pixmap" and len(argv) == 5:
        item, size, out = argv[2], int(argv[3]), argv[4]
        for w, h, data in pixmaps(bus, item):
            if w == size and h == size:
                if len(data) != w * h * 4:
                    print(f"{w}x{h} image holds {len(data)} bytes", file=sys.stderr)
                    return 1
                rgba = bytearray()
                for i in range(0, len(data), 4):
                    a, r, g, b = data[i:i + 4]
                    rgba += bytes((r, g, b, a))
                with open(out, "wb") as f:
                    f.write(f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH 4\nMAXVAL 255\n"
                            "TUPLTYPE RGB_ALPHA\nENDHDR\n".encode())
                    f.write(rgba)
                return 0
        print(f"no {size}x{size} image among " +
              " ".join(f"{w}x{h}" for w, h, _ in pixmaps(bus, item)), file=sys.stderr)
        return 1
    if command == "activate" and len(argv) == 3:
        item_object(bus, argv[2]).Activate(dbus.Int32(0), dbus.Int32(0),
                                           dbus_interface=ITEM_INTERFACE, timeout=5)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
