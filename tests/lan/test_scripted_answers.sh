#!/usr/bin/env bash
# Answers no real server sends, each from a responder of its own: the
# program's receive path gives exactly the reports and lookups it should.
source "$(dirname "$0")/common.sh"

lan_init
lan_client c 10.77.0.2
kinds=(exact16 lowercase otherlead short15 zero repeated keyvalue lastpair control latin1
       big max empty nonanswer otherport real)
n=21
for kind in "${kinds[@]}"; do
  lan_responder "$kind" "10.77.0.$n" "$kind"
  n=$((n + 1))
done

# One copy of the query reaches each responder (one for the network, and the
# responders listen on 27960 alone), so one datagram comes from each. The one that answers from another port than
# the one it was asked on is a server there, as address:port.
REPORTS='{
 "10.77.0.21": {"hostLabel":"","gameType":"Free for All","clients":"","maxClients":"","mapName":"","serverName":""},
 "10.77.0.22": null,
 "10.77.0.23": {"hostLabel":"","gameType":"1-on-1 Tournament","clients":"","maxClients":"","mapName":"lead","serverName":"Lead"},
 "10.77.0.24": null,
 "10.77.0.25": {"hostLabel":"","gameType":"Single Player","clients":"","maxClients":"","mapName":"before","serverName":""},
 "10.77.0.26": {"hostLabel":"","gameType":"Free for All","clients":"","maxClients":"","mapName":"m","serverName":"First"},
 "10.77.0.27": {"hostLabel":"","gameType":"Free for All","clients":"2","maxClients":"","mapName":"mapname","serverName":"mapname"},
 "10.77.0.28": {"hostLabel":"","gameType":"Free for All","clients":"","maxClients":"","mapName":"oa_dm2","serverName":""},
 "10.77.0.29": {"hostLabel":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1","serverName":"Tab\there\nnewline\u0001one"},
 "10.77.0.30": {"hostLabel":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1","serverName":"Caf\u00e9 \u00ff"},
 "10.77.0.31": null,
 "10.77.0.32": {"hostLabel":"","gameType":"Team Deathmatch","clients":"","maxClients":"","mapName":"padmap","serverName":"Padded"},
 "10.77.0.33": null,
 "10.77.0.34": null,
 "10.77.0.35:27999": {"hostLabel":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1","serverName":"Scripted 10.77.0.35"},
 "10.77.0.36": {"hostLabel":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1","serverName":"Scripted 10.77.0.36"}}'

step "Resolve not stored: one lookup per datagram read, answers or not; none for dropped ones"
expect_probe c "{\"reports\": $REPORTS, \"onlyReports\": true, \"totalLookups\": 14,
  \"lookups\": {\"10.77.0.22\": 1, \"10.77.0.24\": 1, \"10.77.0.34\": 1,
                \"10.77.0.31\": 0, \"10.77.0.33\": 0, \"10.77.0.21\": 1}}" --wait 1000

step "Resolve 0: the same reports with n/a, and no lookup at all"
NA=$(printf '%s' "$REPORTS" | sed 's/"hostLabel":""/"hostLabel":"n\/a"/g')
expect_probe c "{\"reports\": $NA, \"onlyReports\": true, \"totalLookups\": 0}" --wait 1000 --resolve 0

step "the scanner shows the same answers, escaped into one line each"
lan_exec c "$SCAN" --no-resolve --wait 1000 | cut -f1-6 > "$LAN_DIR/lines.out"
grep -qxF "$(printf '10.77.0.29\t\tFree for All\t0/8\toa_dm1\t%s' 'Tab\there\nnewline\x01one')" \
  "$LAN_DIR/lines.out" || { cat "$LAN_DIR/lines.out"; lan_die "control characters not escaped"; }
grep -qxF "$(printf '10.77.0.30\t\tFree for All\t0/8\toa_dm1\tCaf\xc3\xa9 \xc3\xbf')" "$LAN_DIR/lines.out" ||
  { cat "$LAN_DIR/lines.out"; lan_die "Latin-1 not written as UTF-8"; }
grep -qxF "$(printf '10.77.0.35:27999\t\tFree for All\t0/8\toa_dm1\tScripted 10.77.0.35')" "$LAN_DIR/lines.out" ||
  { cat "$LAN_DIR/lines.out"; lan_die "the answer from port 27999 not listed as address:port"; }
[ "$(wc -l < "$LAN_DIR/lines.out")" -eq 11 ] || { cat "$LAN_DIR/lines.out"; lan_die "expected 11 lines"; }
echo "all checks passed"
