#!/usr/bin/env python3
"""A scripted game server for the LAN harness: answers every info query it
gets on UDP port 27960 with answers that no real server sends, so the tests
can see how the program reads them. One kind of answer per responder.

Kinds (the answer's bytes; FFx4 stands for four bytes 0xFF):
  real       FFx4 infoResponse LF and the pairs a real OpenArena server sends
             (hostname "Scripted <address>")
  exact16    FFx4 infoResponse, nothing more: exactly 16 bytes
  lowercase  FFx4 inforesponse ... : the word in lower case, not an answer
  otherlead  four bytes other than FF before infoResponse: still an answer
  short15    the first 15 bytes of exact16: not an answer
  zero       a zero byte inside: the pairs behind it are not found
  repeated   the key hostname twice: the first value counts
  keyvalue   a hostname whose value is the word mapname, before the real mapname
  lastpair   the last pair not followed by a backslash
  control    a hostname holding a tab, a line feed and byte 0x01
  latin1     a hostname holding bytes above 127
  big        20000 bytes: longer than the program's buffer, dropped
  max        exactly 16384 bytes: the longest answer the program reads
  empty      an empty datagram, dropped
  nonanswer  FFx4 print LF ...: not an answer
  otherport  a real answer sent from another source port
  counter    a real answer whose hostname counts the queries: "Answer 1", ...

--delay MS holds each answer back for MS milliseconds after its query: a
server that answers late. --repeat N sends each answer N times, at most
--rate datagrams a second: a host that floods the asker. --forge A,B,...
sends each answer also from each of these source addresses through a raw
socket (a host lying about its address; the asker's namespace checks no
reverse path). --count-status FILE counts the status queries that reach the
responder (sent to its port at any address, a broadcast too) in FILE.
--answers N answers each query N times, each answer made anew (the counter
counts each). An answer that cannot be sent (a query from a network this
responder has no route to) is left out, as a real server leaves it.
"""
import argparse
import os
import socket
import struct
import sys
import time

FF = b"\xff\xff\xff\xff"
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)


def real(address, name=None):
    name = name if name is not None else b"Scripted " + address.encode()
    return (FF + b"infoResponse\n\\voip\\1\\g_needpass\\0\\pure\\1\\gametype\\0"
            b"\\sv_maxclients\\8\\g_humanplayers\\0\\clients\\0\\mapname\\oa_dm1"
            b"\\hostname\\" + name + b"\\protocol\\71\\gamename\\Quake3Arena\\challenge\\xxx")


def padded(total):
    head = FF + b"infoResponse\n\\gametype\\3\\mapname\\padmap\\hostname\\Padded\\pad\\"
    return head + b"p" * (total - len(head) - 1) + b"\\"


KINDS = {
    "real": real,
    "exact16": lambda a: FF + b"infoResponse",
    "lowercase": lambda a: FF + b"inforesponse\n\\gametype\\4\\mapname\\low\\hostname\\Lower\\",
    "otherlead": lambda a: b"ABCD" + b"infoResponse\n\\gametype\\1\\mapname\\lead\\hostname\\Lead\\",
    "short15": lambda a: (FF + b"infoResponse")[:15],
    "zero": lambda a: FF + b"infoResponse\n\\gametype\\2\\mapname\\before\\" + b"\0"
                      + b"\\hostname\\Hidden\\clients\\5\\",
    "repeated": lambda a: FF + b"infoResponse\n\\hostname\\First\\hostname\\Second\\mapname\\m\\",
    "keyvalue": lambda a: FF + b"infoResponse\n\\hostname\\mapname\\mapname\\yard7\\clients\\2\\",
    "lastpair": lambda a: FF + b"infoResponse\n\\mapname\\oa_dm2\\hostname\\Last",
    "control": lambda a: real(a, b"Tab\there\nnewline\x01one"),
    "latin1": lambda a: real(a, b"Caf\xe9 \xff"),
    "big": lambda a: padded(20000),
    "max": lambda a: padded(16384),
    "empty": lambda a: b"",
    "nonanswer": lambda a: FF + b"print\nNo such command\n",
    "otherport": real,
    "counter": lambda a: real(a, b"Answer %d" % next(COUNTER)),
}
COUNTER = iter(range(1, 1 << 30))


def addresses(span):
    """A.B.C.D-N: from A.B.C.D to A.B.C.N; A.B.C.D+COUNT: COUNT addresses from
    A.B.C.D upwards, across as many /24s as they take."""
    if "+" in span:
        first, count = span.split("+")
        start = struct.unpack("!I", socket.inet_aton(first))[0]
        return [socket.inet_ntoa(struct.pack("!I", start + i)) for i in range(int(count))]
    first, last = span.split("-")
    head, start = first.rsplit(".", 1)
    return ["%s.%d" % (head, i) for i in range(int(start), int(last) + 1)]


def forged(source, peer, payload):
    """An IPv4 datagram from source:27960 to peer, header and all; the kernel
    fills in the IP checksum, and a UDP checksum of 0 is none."""
    udp = struct.pack("!HHHH", 27960, peer[1], 8 + len(payload), 0) + payload
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(source), socket.inet_aton(peer[0]))
    return header + udp


def send(answer):
    try:
        answer()
    except OSError:
        pass


def write_count(path, count):
    with open(path + ".tmp", "w") as out:
        out.write("%d\n" % count)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=sorted(KINDS))
    parser.add_argument("--ready", help="file to create once listening")
    parser.add_argument("--own", default="", help="this responder's address, for its answers")
    parser.add_argument("--each-address", metavar="A.B.C.D-N|A.B.C.D+COUNT",
                        help="answer once from each of these local addresses (IP_PKTINFO)")
    parser.add_argument("--max-queries", type=int, default=2000,
                        help="stop after this many queries (a bound on traffic)")
    parser.add_argument("--delay", type=int, default=0, metavar="MS",
                        help="answer each query this many milliseconds after it came")
    parser.add_argument("--repeat", type=int, default=1, metavar="N",
                        help="send each answer N times (at most 100000)")
    parser.add_argument("--rate", type=int, default=5000, metavar="PER_SECOND",
                        help="with --repeat: datagrams a second at most")
    parser.add_argument("--forge", default="", metavar="A,B,...",
                        help="send each answer also from these forged source addresses")
    parser.add_argument("--count-status", metavar="FILE",
                        help="count the status queries that come in FILE")
    parser.add_argument("--answers", type=int, default=1, metavar="N",
                        help="answer each query N times, each answer made anew")
    args = parser.parse_args()
    if not 1 <= args.repeat <= 100000 or args.rate < 1:
        parser.error("--repeat from 1 to 100000, --rate at least 1")
    forge = [a for a in args.forge.split(",") if a]
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW) if forge else None
    status_queries = 0
    if args.count_status:
        write_count(args.count_status, 0)

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 22)
    sock.bind(("0.0.0.0", 27960))
    other = None
    if args.kind == "otherport":
        other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        other.bind(("0.0.0.0", 27999))
    sources = addresses(args.each_address) if args.each_address else None
    if args.ready:
        open(args.ready, "w").close()
    for _ in range(args.max_queries):
        data, peer = sock.recvfrom(65535)
        if args.count_status and data.startswith(FF + b"getstatus"):
            status_queries += 1
            write_count(args.count_status, status_queries)
        if not data.startswith(FF + b"getinfo"):
            continue
        if args.delay:
            time.sleep(args.delay / 1000)
        for _ in range(args.answers):
            if sources:
                for source in sources:
                    info = struct.pack("@i4s4s", 0, socket.inet_aton(source), b"\0" * 4)
                    send(lambda: sock.sendmsg([KINDS[args.kind](source)],
                                              [(socket.IPPROTO_IP, IP_PKTINFO, info)], 0, peer))
                continue
            answer = KINDS[args.kind](args.own)
            for source in forge:
                send(lambda: raw.sendto(forged(source, peer, answer), (peer[0], 0)))
            started = time.monotonic()
            for i in range(args.repeat):
                ahead = i / args.rate - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)
                send(lambda: (other or sock).sendto(answer, peer))
    return 0


if __name__ == "__main__":
    sys.exit(main())
