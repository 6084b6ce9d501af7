#!/usr/bin/env python3
"""Watches one interface of a namespace and writes a line for every info
query that arrives there and every info answer that leaves, as they pass
(a packet socket sees both, whatever the server does with them):

  TIME in  SOURCE DESTINATION:PORT     a getinfo query
  TIME out SOURCE:PORT DESTINATION     an infoResponse

TIME is seconds since the epoch. Runs until it is stopped."""
import argparse
import socket
import struct
import sys
import time

ETH_P_ALL = 0x0003  # outgoing packets reach only a socket for every protocol
ETH_P_IP = 0x0800
PACKET_OUTGOING = 4
FF = b"\xff\xff\xff\xff"

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--iface", default="eth0")
parser.add_argument("--out", required=True)
parser.add_argument("--ready", required=True)
args = parser.parse_args()

sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_ALL))
sniffer.bind((args.iface, ETH_P_ALL))
sniffer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
open(args.ready, "w").close()
with open(args.out, "w", buffering=1) as out:
    while True:
        packet, (_, protocol, kind, _, _) = sniffer.recvfrom(65535)
        if protocol != ETH_P_IP or len(packet) < 20 or packet[9] != socket.IPPROTO_UDP:
            continue
        header = (packet[0] & 15) * 4
        source = socket.inet_ntoa(packet[12:16])
        destination = socket.inet_ntoa(packet[16:20])
        sport, dport = struct.unpack("!HH", packet[header:header + 4])
        payload = packet[header + 8:]
        if kind != PACKET_OUTGOING and payload.startswith(FF + b"getinfo"):
            out.write("%.6f in %s %s:%d\n" % (time.time(), source, destination, dport))
        elif kind == PACKET_OUTGOING and payload.startswith(FF + b"infoResponse"):
            out.write("%.6f out %s:%d %s\n" % (time.time(), source, sport, destination))
