#!/usr/bin/env python3
"""A name server for the LAN harness that counts the queries it gets (in the
--count file) and answers each with "no such name" (nxdomain) or not at all
(silent, a resolver that hangs)."""
import argparse
import os
import socket
import sys

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--mode", choices=["nxdomain", "silent"], required=True)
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
    if args.mode == "nxdomain" and len(data) >= 12:
        # Same id and question; flags: response, recursion desired and
        # available, rcode 3; no answer records.
        reply = data[:2] + bytes([0x81 | (data[2] & 0x01), 0x83]) + data[4:6] + b"\0" * 6 + data[12:]
        sock.sendto(reply, peer)
sys.exit(0)
