#!/usr/bin/python3
"""A desktop notification service (org.freedesktop.Notifications) on the
session bus that records every notification it is given.

  notifications.py serve RECORD READY [--no-markup]
      owns the service's name, then writes READY; appends each Notify call to
      RECORD as one JSON line: app_name, replaces_id, app_icon, summary, body,
      actions, expire_timeout, hints (image-data as width, height, rowstride,
      has_alpha, bits, channels and the length of its data), the id it
      returned; and the image-data of the last call to RECORD.pam (PAM, RGB
      with alpha). Without --no-markup its capabilities include
      "body-markup".
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte)):
        return int(value)
    if isinstance(value, dbus.String):
        return str(value)
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    return value


class Service(dbus.service.Object):
    def __init__(self, bus, record, markup):
        super().__init__(bus, PATH)
        self.record = record
        self.markup = markup
        self.next_id = 7

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"] if self.markup else ["body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "brightmere tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire):
        if replaces_id:
            nid = int(replaces_id)
        else:
            nid = self.next_id
            self.next_id += 1
        shown = {}
        for key, value in hints.items():
            if key == "image-data":
                w, h, stride, alpha, bits, channels, data = value
                data = bytes(data)
                shown[key] = [int(w), int(h), int(stride), bool(alpha), int(bits), int(channels),
                              len(data)]
                if int(channels) == 4 and int(bits) == 8 and int(stride) == 4 * int(w):
                    with open(self.record + ".pam", "wb") as out:
                        out.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\n"
                                  b"TUPLTYPE RGB_ALPHA\nENDHDR\n" % (int(w), int(h)))
                        out.write(data)
            else:
                shown[str(key)] = plain(value)
        entry = {"app_name": str(app_name), "replaces_id": int(replaces_id),
                 "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
                 "actions": plain(actions), "expire_timeout": int(expire), "hints": shown,
                 "id": nid}
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass


def main(argv):
    if len(argv) < 4 or argv[1] != "serve":
        print(__doc__, file=sys.stderr)
        return 2
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Service(bus, argv[2], "--no-markup" not in argv[4:])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    with open(argv[3], "w") as ready:
        ready.write("ready\n")
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name, service
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
