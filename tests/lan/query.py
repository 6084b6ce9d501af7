#!/usr/bin/env python3
"""Asks one server (ADDRESS or ADDRESS:PORT, 27960 when none is given; an
IPv6 address in brackets, [fd00::21] or [fd00::21]:27961, a link-local one
on eth0 unless it names its interface, [fe80::22%eth0]) for its info, once:
exit 0 when an answer came from it within the time (and holds every --expect
KEY=VALUE), 1 otherwise. --save writes the answer's bytes to a file.

With --group IFACE (and no ADDRESS) the query goes instead to the LAN's IPv6
multicast group (ff04::696f:7175:616b:6533) out of IFACE, to --port (27960),
and every answer within the time is written as one line,
"SOURCE-ADDRESS PORT" (a link-local source with its interface); exit 0 when
at least one came."""
import argparse
import socket
import sys

GROUP = "ff04::696f:7175:616b:6533"
QUERY = b"\xff\xff\xff\xffgetinfo xxx"

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("address", nargs="?", default="")
parser.add_argument("timeout", type=float)
parser.add_argument("--save")
parser.add_argument("--group", metavar="IFACE")
parser.add_argument("--port", type=int, default=27960)
parser.add_argument("--expect", action="append", default=[], metavar="KEY=VALUE")
args = parser.parse_args()


def split(text):
    if text.startswith("["):
        host, _, rest = text[1:].partition("]")
        return host, int(rest[1:] or 27960)
    host, _, port = text.partition(":")
    return host, int(port or 27960)


def is_answer(data):
    return data[4:16] == b"infoResponse"


if args.group:
    port = args.port
    sock = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
    index = socket.if_nametoindex(args.group)
    sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF, index)
    sock.settimeout(args.timeout)
    sock.sendto(QUERY, (GROUP, port, 0, index))
    answered = False
    try:
        while True:
            data, peer = sock.recvfrom(65535)
            if is_answer(data):
                source = peer[0]
                if peer[3] and "%" not in source:
                    source += "%" + socket.if_indextoname(peer[3])
                print(source, peer[1], flush=True)
                answered = True
    except (socket.timeout, OSError):
        pass
    sys.exit(0 if answered else 1)

host, port = split(args.address)
if ":" in host:
    if host.startswith("fe80:") and "%" not in host:
        host += "%eth0"
    family = socket.AF_INET6
    server = socket.getaddrinfo(host, port, family, socket.SOCK_DGRAM)[0][4]
else:
    family = socket.AF_INET
    server = (host, port)
sock = socket.socket(family, socket.SOCK_DGRAM)
sock.settimeout(args.timeout)
sock.sendto(QUERY, server)
try:
    while True:
        data, peer = sock.recvfrom(65535)
        if peer[:2] == server[:2] and is_answer(data):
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
