#!/usr/bin/env python3
"""Asks one server for its info, once: exit 0 when an answer came within the
time (and holds every --expect KEY=VALUE), 1 otherwise. --save writes the
answer's bytes to a file."""
import argparse
import socket
import sys

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("address")
parser.add_argument("timeout", type=float)
parser.add_argument("--save")
parser.add_argument("--expect", action="append", default=[], metavar="KEY=VALUE")
args = parser.parse_args()
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.settimeout(args.timeout)
sock.sendto(b"\xff\xff\xff\xffgetinfo xxx", (args.address, 27960))
try:
    while True:
        data, peer = sock.recvfrom(65535)
        if peer[0] == args.address and data[4:16] == b"infoResponse":
            break
except (socket.timeout, OSError):
    sys.exit(1)
fields = data[16:].lstrip(b"\n").split(b"\\")[1:]
info = dict(zip(fields[0::2], fields[1::2]))
for expectation in args.expect:
    key, value = expectation.encode().split(b"=", 1)
    if info.get(key) != value:
        sys.exit(1)
if args.save:
    with open(args.save, "wb") as out:
        out.write(data)
sys.exit(0)
