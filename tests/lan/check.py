#!/usr/bin/env python3
"""Assertions of the LAN tests on what the scanner and lan-probe print.

  check.py scan EXPECTED.json < scan --json output
      the scanner's list equals EXPECTED (a JSON array), order included; an
      expected server without a "port" is one on the game's port, 27960,
      and without a "family" one that answered over IPv4; every server's
      "ping_ms" is a whole number of milliseconds ("ping": null in EXPECTED:
      null, for one that answered from a port the query did not go to)
  check.py servers EXPECTED.json < scan --json output
      the same servers as EXPECTED, in any order (the order answers arrive in)
  check.py probe EXPECTED.json < lan-probe output
      EXPECTED is {"reports": {label: report or null}, "lookups": {address: n},
                   "answersAtLeast": {address: n},
                   "hostnames": {address: name}, "afterClose": n, "closedPending": ">0",
                   "statuses": {"address:port": {"names": [name...], "ping": n} or null}}
      (each part optional; a report's label is its address, or address:port
      for one from another port than 27960; a null report means: no report
      from that server;
      a status: exactly one answer from the server, its players' names these
      in any order, each ping n, scores whole numbers, highest first; a null
      status: no answer from it)
"""
import collections
import json
import sys


def fail(message):
    print("check: " + message, file=sys.stderr)
    sys.exit(1)


GAME_PORT = 27960


def label(address, port):
    return address if port == GAME_PORT else "%s:%d" % (address, port)


def scan(expected, text, any_order=False):
    try:
        got = json.loads(text)
    except ValueError as error:
        fail("not JSON (%s): %r" % (error, text[:500]))
    expected = [dict({"port": GAME_PORT, "family": "ipv4"}, **server) for server in expected]
    # The ping varies: a whole number of milliseconds ("ms" below), or null
    # where no copy of the scan's query went to the server's port, which
    # EXPECTED says with "ping": null.
    for server in got:
        ping = server.get("ping_ms", "missing")
        if ping is not None:
            if not isinstance(ping, int) or isinstance(ping, bool) or ping < 0:
                fail("ping_ms %r of %s is no whole number of milliseconds" % (ping, json.dumps(server)))
            server["ping_ms"] = "ms"
    expected = [dict({k: v for k, v in server.items() if k != "ping"},
                     ping_ms=server.get("ping", "ms")) for server in expected]
    if any_order:
        key = lambda server: json.dumps(server, sort_keys=True)
        got, expected = sorted(got, key=key), sorted(expected, key=key)
    if got != expected:
        fail("scan list differs\n  expected %s\n  got      %s"
             % (json.dumps(expected), json.dumps(got)))


def servers(expected, text):
    scan(expected, text, any_order=True)


def probe(expected, text):
    events = [json.loads(line) for line in text.splitlines() if line.strip()]
    reports = collections.defaultdict(list)
    statuses = collections.defaultdict(list)
    lookups = collections.Counter()
    hostnames = {}
    end = closed = None
    for e in events:
        kind = e.pop("event")
        if kind == "report":
            e["address"] = label(e["address"], e.pop("port"))
            reports[e["address"]].append(e)
        elif kind == "status":
            statuses["%s:%d" % (e["address"], e["port"])].append(e["players"])
        elif kind == "lookup":
            lookups[e["address"]] += 1
        elif kind == "hostname":
            hostnames[e["address"]] = e["hostName"]
        elif kind == "end":
            end = e
        elif kind == "closed":
            closed = e
    if end is None:
        fail("the probe did not finish: %r" % text[-500:])
    for address, report in expected.get("reports", {}).items():
        if report is None:
            if reports.get(address):
                fail("%s: expected no report, got %s" % (address, reports[address]))
            continue
        got = reports.get(address, [])
        report = dict(report, address=address)
        if len(got) != 1 or got[0] != report:
            fail("%s: expected exactly one report %s\n  got %s" % (address, report, got))
    if "onlyReports" in expected:
        extra = set(reports) - set(expected["reports"])
        if extra:
            fail("reports from unexpected addresses: %s" % sorted(extra))
    for server, status in expected.get("statuses", {}).items():
        got = statuses.get(server, [])
        if status is None:
            if got:
                fail("%s: expected no status answer, got %s" % (server, got))
            continue
        if len(got) != 1:
            fail("%s: expected exactly one status answer, got %s" % (server, got))
        players = got[0]
        if sorted(p["name"] for p in players) != sorted(status["names"]):
            fail("%s: expected the players %s, got %s" % (server, status["names"], players))
        scores = [p["score"] for p in players]
        if any(not isinstance(s, int) for s in scores) or scores != sorted(scores, reverse=True):
            fail("%s: scores not whole numbers, highest first: %s" % (server, players))
        if any(p["ping"] != status["ping"] for p in players):
            fail("%s: expected every ping %d: %s" % (server, status["ping"], players))
    for address, count in expected.get("answersAtLeast", {}).items():
        if len(reports.get(address, [])) < count:
            fail("%s: expected at least %d answers, got %d"
                 % (address, count, len(reports.get(address, []))))
    for address, count in expected.get("lookups", {}).items():
        if lookups[address] != count:
            fail("%s: expected %d lookups, got %d" % (address, count, lookups[address]))
    if "totalLookups" in expected and sum(lookups.values()) != expected["totalLookups"]:
        fail("expected %d lookups in all, got %s" % (expected["totalLookups"], dict(lookups)))
    if "hostnames" in expected and hostnames != expected["hostnames"]:
        fail("host names: expected %s, got %s" % (expected["hostnames"], hostnames))
    if "afterClose" in expected:
        if closed is None or closed["why"] != "file":
            fail("the window was not closed while lookups ran")
        if not closed["pending"] > 0:
            fail("no lookup was pending when the window closed: the test proves nothing")
        if not end["idle"]:
            fail("the resolver pool did not finish its lookups in time")
        if end["afterClose"] != expected["afterClose"]:
            fail("%d completions reached the closed window" % end["afterClose"])


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        expected = json.load(f)
    text = sys.stdin.read()
    {"scan": scan, "servers": servers, "probe": probe}[mode](expected, text)


if __name__ == "__main__":
    main()
