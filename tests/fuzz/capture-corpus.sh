#!/usr/bin/env bash
# Refreshes the seed corpus (corpus/) with answers captured from real
# OpenArena servers on the LAN harness, plus one of every scripted answer.
# Run it through the test runner's namespace, as the LAN tests are:
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash tests/fuzz/capture-corpus.sh
source "$(dirname "$0")/../lan/lan.sh"
out=$(cd "$(dirname "$0")" && pwd)/corpus
mkdir -p "$out"
lan_init
lan_client c 10.77.0.2
lan_server ffa 10.77.0.11 "^1Red ^7Base  two  spaces" oa_dm1 0
lan_server ctf 10.77.0.12 "^4Blue ^3CTF" oa_ctf2 4 +set sv_maxclients 12 -- +addbot grunt 1 +addbot dark 1
lan_server tdm 10.77.0.13 "Team ^2Green" oa_dm4 3 +set g_needpass 1 +set sv_maxclients 32
lan_server tourney 10.77.0.14 "Duel" oa_dm7 1 -- +addbot major 1
lan_wait_server 10.77.0.11 c 30
lan_wait_server 10.77.0.12 c 30 clients=2
lan_wait_server 10.77.0.13 c 30
lan_wait_server 10.77.0.14 c 30 clients=1
for n in 11 12 13 14; do
  lan_exec c python3 "$LAN_HERE/query.py" "10.77.0.$n" 2 --save "$out/real-oa-$n.bin"
done
python3 - "$out" <<'PY'
import sys
sys.path.insert(0, sys.argv[1] + "/../../lan")
import responder
for kind, make in responder.KINDS.items():
    if kind in ("real", "otherport", "counter", "big"):
        continue
    with open("%s/scripted-%s.bin" % (sys.argv[1], kind), "wb") as f:
        f.write(make("10.77.0.99"))
PY
ls -l "$out"
