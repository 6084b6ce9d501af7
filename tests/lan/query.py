#!/usr/bin/env python3
"""Asks one server (ADDRESS or ADDRESS:PORT, 27960 when none is given) for
its info, once: exit 0 when an answer came from it within the time (and
holds every --expect KEY=VALUE), 1 otherwise. --save writes the answer's
bytes to a file."""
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
address, _, port = args.address.partition(":")
server = (address, int(port or 27960))
sock.sendto(b"\xff\xff\xff\xffgetinfo xxx", server)
try:
    while True:
        data, peer = sock.recvfrom(65535)
        if peer == server and data[4:16] == b"infoResponse":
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
