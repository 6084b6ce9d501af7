#!/usr/bin/env python3
"""A name server for the LAN harness that counts the queries it gets (in the
--count file) and answers each with "no such name" (nxdomain), not at all
(silent, a resolver that hangs), or, for a reverse lookup, with the name
late.lan.example 300 ms after the query (late, a slow resolver that finds
a name) or with the name named.lan.example at once (named); other questions
get "no such name" at once."""
import argparse
import os
import socket
import struct
import sys
import time

LATE_NAME = b"late.lan.example"
LATE_SECONDS = 0.3
NAMED_NAME = b"named.lan.example"


def nxdomain(data):
    # Same id and question; flags: response, recursion desired and
    # available, rcode 3; no answer records.
    return data[:2] + bytes([0x81 | (data[2] & 0x01), 0x83]) + data[4:6] + b"\0" * 6 + data[12:]


def question_end(data):
    """The offset past the first question (its name, type and class)."""
    at = 12
    while at < len(data) and data[at] != 0:
        at += 1 + data[at]
    return at + 5


def ptr_answer(data, host):
    """The answer to a reverse lookup (type PTR) naming host, or None."""
    end = question_end(data)
    if end > len(data) or data[end - 4:end - 2] != b"\x00\x0c":
        return None
    name = b"".join(bytes([len(label)]) + label for label in host.split(b".")) + b"\0"
    record = b"\xc0\x0c\x00\x0c\x00\x01" + struct.pack("!IH", 60, len(name)) + name
    header = data[:2] + bytes([0x81 | (data[2] & 0x01), 0x80]) + b"\x00\x01\x00\x01" + b"\0" * 4
    return header + data[12:end] + record


parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--mode", choices=["nxdomain", "silent", "late", "named"], required=True)
parser.add_argument("--count", required=True)
parser.add_argument("--ready")
parser.add_argument("--max-queries", type=int, default=10000)
args = parser.parse_args()

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("0.0.0.0", 53))
if args.ready:
    open(args.ready, "w").close()
for count in range(1, args.max_queries + 1):
    data, peer = sock.recvfrom(4096)
    with open(args.count + ".tmp", "w") as out:
        out.write("%d\n" % count)
    os.replace(args.count + ".tmp", args.count)
    if len(data) < 12 or args.mode == "silent":
        continue
    reply = ptr_answer(data, LATE_NAME if args.mode == "late" else NAMED_NAME) \
        if args.mode in ("late", "named") else None
    if reply is None:
        sock.sendto(nxdomain(data), peer)
        continue
    if args.mode == "late":
        time.sleep(LATE_SECONDS)
    sock.sendto(reply, peer)
sys.exit(0)
