#!/usr/bin/env bash
# Joining a server with the game a Linux user has installed: no game record,
# Debian's OpenArena client (/usr/games/openarena) and a real OpenArena
# server on the LAN. A real click on the server's row and one on FIGHT!!!
# start the client, which renders with Mesa's software renderer on the test's
# X server, with "+connect" and the row's address, in the user's home folder;
# the server's console then shows the client joining.
#
# The client is found on PATH as "openarena", where the test puts a wrapper
# first that writes down its pid, arguments and folder and then runs the real
# client under timeout: so its life is bounded, and it is ended by its pid.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

[ -x /usr/games/openarena ] || fail "/usr/games/openarena is missing (scripts/deps.sh installs openarena)"
lan_desktop --a11y
lan_server red 10.77.0.11 "Red Base" oa_dm1 0
lan_wait_server 10.77.0.11 c 60

# No game record anywhere the program looks.
mkdir -p "$HARNESS_TMP/xdg" "$HARNESS_TMP/bin"
client=$HARNESS_TMP/client
cat >"$HARNESS_TMP/bin/openarena" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$\$" >"$client.pid.tmp" && mv "$client.pid.tmp" "$client.pid"
printf '%s\n' "\$*" "\$(pwd)" >"$client.started"
exec timeout -k 5 120 /usr/games/openarena "\$@" >"$client.log" 2>&1
SCRIPT
chmod +x "$HARNESS_TMP/bin/openarena"

brightmere_start_in c "$BRIGHTMERE_BIN" XDG_CONFIG_DIRS="$HARNESS_TMP/xdg" PATH="$HARNESS_TMP/bin:$PATH"
show_window

# The server's row, where a screen reader finds it, and its place on the
# screen.
read -r row_x row_y < <(cd "$here" && timeout -k 5 60 /usr/bin/python3 -c '
import pyatspi
import screen_reader as sr
from atspi_tree import descendants, wait_for
app = wait_for("the application", 30, sr.application)
win = wait_for("the window", 15, lambda: sr.window(app, "Brightmere"))
table = next(n for n in descendants(win) if n.getRole() in sr.LIST_ROLES).queryTable()
def cell():
    for r in range(table.nRows):
        if table.getAccessibleAt(r, 5).name == "Red Base":
            return table.getAccessibleAt(r, 4)
box = wait_for("the row of Red Base", 30, cell).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
print(box.x + box.width // 2, box.y + box.height // 2)') || fail "the list did not show the server"
echo "row of Red Base at $row_x,$row_y"

clicked=$SECONDS
xdotool mousemove "$row_x" "$row_y" click 1
xdotool mousemove --window "$WINDOW" $(list_window_point "$WINDOW" $((5 + 47)) $((85 + 7))) click 1

_client_started() { [ -s "$client.pid" ] && [ -s "$client.started" ]; }
wait_until 20 _client_started || fail "FIGHT!!! started no client"
client_pid=$(cat "$client.pid")
# The client is the program's, detached from it: the test ends it by its pid
# (timeout's, which passes TERM on), also when the test fails; the game
# itself, timeout's child, is killed should it outlast that.
_client_gone() { ! kill -0 "$client_pid" 2>/dev/null; }
end_client() {
  local game
  game=$(ps -o pid= --ppid "$client_pid" | tr -d ' ')
  kill -TERM "$client_pid" 2>/dev/null || return 0
  wait_until 20 _client_gone && return 0
  kill -KILL ${game:+"$game"} "$client_pid" 2>/dev/null
  return 1
}
trap '_status=$?; set +e; end_client; lan_cleanup; set +e; (exit $_status); harness_cleanup' EXIT
printf '+connect 10.77.0.11\n%s\n' "$HOME" >"$HARNESS_TMP/expected"
diff "$HARNESS_TMP/expected" "$client.started" ||
  fail "the client was not started with +connect and the row's address in the home folder"

_joined() { grep -q '^ClientConnect: ' "$LAN_DIR/red.log" && grep -q 'connected' "$LAN_DIR/red.log"; }
if ! wait_until 90 _joined; then
  echo "--- client output" >&2
  tail -n 40 "$client.log" >&2 || true
  fail "the server's console showed no client connecting within 90 s"
fi
echo "the server saw the client join $((SECONDS - clicked)) s after the click:"
grep -E '^ClientConnect: |connected' "$LAN_DIR/red.log"
if grep -q 'no game to join' "$HARNESS_TMP/brightmere.log"; then
  fail "the program found no game: $(cat "$HARNESS_TMP/brightmere.log")"
fi

ended=$SECONDS
end_client || fail "the client did not end within 20 s of TERM"
echo "the client ended $((SECONDS - ended)) s after TERM"
echo PASS
