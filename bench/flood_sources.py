#!/usr/bin/env python3
"""The flood of bench_flood_memory.sh: waits on UDP port 27960 for the
program's first info query, then answers it from COUNT distinct source
addresses (forged through a raw socket, from FIRST upwards), RATE a second,
each a real answer of its own; then notes every further query of the
program. Progress goes to the --log file as lines "query N" (N from 1) and
"flooded COUNT" once the last answer is out. With --go FILE the flood waits for FILE."""
import argparse
import os
import socket
import struct
import sys
import time

FF = b"\xff\xff\xff\xff"


def answer(n):
    return (FF + b"infoResponse\n\\voip\\1\\g_needpass\\0\\pure\\1\\gametype\\0"
            b"\\sv_maxclients\\8\\g_humanplayers\\0\\clients\\0\\mapname\\oa_dm1"
            b"\\hostname\\Flood %d\\protocol\\71\\gamename\\Quake3Arena\\challenge\\xxx" % n)


def datagram(source, peer, payload):
    udp = struct.pack("!HHHH", 27960, peer[1], 8 + len(payload), 0) + payload
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, socket.IPPROTO_UDP, 0,
                         source, socket.inet_aton(peer[0]))
    return header + udp


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--rate", type=int, default=20000)
    parser.add_argument("--first", default="10.128.0.1")
    parser.add_argument("--log", required=True)
    parser.add_argument("--queries", type=int, default=10, help="stop after this many queries")
    parser.add_argument("--go", help="flood only once this file exists (30 s at most)")
    args = parser.parse_args()
    if not 1 <= args.count <= 1 << 20:
        parser.error("--count from 1 to 1048576")
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("0.0.0.0", 27960))
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 22)
    log = open(args.log, "a", buffering=1)
    first = struct.unpack("!I", socket.inet_aton(args.first))[0]
    queries = 0
    flooded = False
    last = None
    while queries < args.queries:
        data, peer = sock.recvfrom(65535)
        if not data.startswith(FF + b"getinfo"):
            continue
        # The copies of one refresh's query (one per destination) count once.
        if last is not None and time.monotonic() - last < 2:
            continue
        last = time.monotonic()
        queries += 1
        log.write("query %d\n" % queries)
        if flooded:
            continue
        flooded = True
        # One server first, so that the program has shown its first pop-up
        # (which loads the fonts, once) before it is measured.
        raw.sendto(datagram(struct.pack("!I", first - 1), peer, answer(-1)), (peer[0], 0))
        log.write("first\n")
        # The asker measures what it is like before the flood first.
        if args.go:
            for _ in range(600):
                if os.path.exists(args.go):
                    break
                time.sleep(0.05)
        started = time.monotonic()
        for i in range(args.count):
            if i % 64 == 0:
                ahead = i / args.rate - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)
            source = struct.pack("!I", first + i)
            while True:
                try:
                    raw.sendto(datagram(source, peer, answer(i)), (peer[0], 0))
                    break
                except BlockingIOError:
                    time.sleep(0.001)
                except OSError as error:  # ENOBUFS: the queue is full for now
                    if error.errno != 105:
                        raise
                    time.sleep(0.001)
        log.write("flooded %d\n" % args.count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
