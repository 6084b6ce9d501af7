#!/usr/bin/env python3
"""The IPv6 side of a LAN of dual-stack servers for the benchmarks: in the
namespace of lan_many (which then holds fd00::X beside each 10.77.0.X), joins
the game's IPv6 group on eth0 and answers each info query on port 27960 once
from each fd00::X of --each (FIRST-LAST, the last octets), with the bytes the
harness's responder sends over IPv4 for 10.77.0.X, as a dual-stack server
answers both families alike. Bounded by --count queries and its caller's
timeout."""
import argparse
import os
import socket
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lan"))
from responder import real  # noqa: E402  (the same answer as over IPv4)

GROUP = "ff04::696f:7175:616b:6533"
IPV6_PKTINFO = getattr(socket, "IPV6_PKTINFO", 50)

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--each", required=True, metavar="FIRST-LAST")
parser.add_argument("--ready", required=True)
parser.add_argument("--count", type=int, default=100000)
args = parser.parse_args()
first, last = (int(n) for n in args.each.split("-"))
index = socket.if_nametoindex("eth0")
sock = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
sock.bind(("::", 27960))
sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP,
                socket.inet_pton(socket.AF_INET6, GROUP) + struct.pack("@I", index))
answers = [(socket.inet_pton(socket.AF_INET6, "fd00::%d" % n), real("10.77.0.%d" % n))
           for n in range(first, last + 1)]
open(args.ready, "w").close()
for _ in range(args.count):
    data, peer = sock.recvfrom(2048)
    if not data.startswith(b"\xff\xff\xff\xffgetinfo"):
        continue
    for source, answer in answers:
        info = source + struct.pack("@I", index)
        try:
            sock.sendmsg([answer], [(socket.IPPROTO_IPV6, IPV6_PKTINFO, info)], 0, peer)
        except OSError:
            pass  # as the IPv4 responder: go on with the others
