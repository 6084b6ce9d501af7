#!/usr/bin/env python3
"""Cleans up after a test's shell that ended without cleaning up itself.

A test that runs out of time is ended by CTest with SIGSTOP and SIGKILL to
every process of its tree: no trap of the shell runs, and the network
namespaces it added (ip netns add), their /etc/netns folders and its scratch
folders stay. Started by a harness, this leaves the shell's process tree at
once (so that the same kill does not reach it), waits for the shell to end,
however it ends, then deletes the network namespaces whose names start with
each --netns prefix and removes each --remove folder. After a shell that
cleaned up itself there is nothing left to do and it ends at once.

It returns as soon as it waits, with nothing of the shell's open: no pipe of
CTest's stays open through it."""
import argparse
import os
import shutil
import select
import subprocess
import sys

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--pid", type=int, required=True, help="the shell to outlive")
parser.add_argument("--netns", action="append", default=[], metavar="PREFIX",
                    help="namespaces whose names start with PREFIX go (ip netns del)")
parser.add_argument("--remove", action="append", default=[], metavar="DIR",
                    help="a folder removed with all it holds")
parser.add_argument("--lifetime", type=int, default=7200,
                    help="seconds to wait for the shell at most (then it ends, cleaning nothing)")
args = parser.parse_args()

# The shell is alive now (it waits for this process), so the descriptor is
# of the shell's process, whatever process later has its number.
try:
    shell = os.pidfd_open(args.pid)
except ProcessLookupError:
    sys.exit(0)

# Out of the tree: the first child starts a session of its own and forks the
# one that waits; it ends at once, so the waiting one has no parent in the
# shell's tree.
if os.fork() > 0:
    os.wait()
    sys.exit(0)
os.setsid()
if os.fork() > 0:
    os._exit(0)

os.chdir("/")
null = os.open(os.devnull, os.O_RDWR)
for fd in (0, 1, 2):
    os.dup2(null, fd)
os.closerange(3, shell)
os.closerange(shell + 1, 65536)

ready, _, _ = select.select([shell], [], [], args.lifetime)
if not ready:
    os._exit(0)

netns_dir = "/run/netns"
for prefix in args.netns:
    try:
        names = [name for name in os.listdir(netns_dir) if name.startswith(prefix)]
    except FileNotFoundError:
        names = []
    for name in names:
        try:
            subprocess.run(["ip", "netns", "del", name], timeout=120, check=False)
        except subprocess.TimeoutExpired:
            pass
        shutil.rmtree(os.path.join("/etc/netns", name), ignore_errors=True)
for folder in args.remove:
    shutil.rmtree(folder, ignore_errors=True)
