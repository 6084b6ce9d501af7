#!/usr/bin/env bash
# Run from the build folder (no icon theme holds the program's icons), under
# a StatusNotifierItem host (xfce4-panel's notification area on a
# session bus) the program's icon is an item on the bus, not an XEmbed
# window: its tip is "Brightmere"; the host receives every picture as drawn
# at 16 to 64 pixels, pixel for pixel (checked at 22 and 48), and its panel
# shows it sharp; the picture turns when a real server comes up on the LAN
# and turns back when it stops; the host's left click (Activate) shows the
# window.
# xfce4-panel 4.18 draws the largest image an item offers (here 64 pixels)
# scaled to its icon size, so only a panel with 64 pixel icons shows the
# pictures exactly as drawn; that is the size this panel has.
export HARNESS_TRAY=sni HARNESS_TRAY_HEIGHT=70
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

icons=$here/../../res/icons
lan_desktop

brightmere_start_in c "$BRIGHTMERE_BIN"

_sni_diag() {
  printf '\n(bus names: %s; watcher items: %s; XEmbed icon: %s; panel log:)\n%s' \
    "$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>&1 | grep -o '"[^"]*"' | tr '\n' ' ')" \
    "$(/usr/bin/python3 "$here/sni.py" items 2>&1 | tr '\n' ' ')" "$(_find_icon brightmere || echo none)" \
    "$(cat "$HARNESS_TMP/trayer.log")"
}
item=$(sni_item 30) || fail "no StatusNotifierItem reached the host's watcher$(_sni_diag)"
echo "item: $item"
# Qt shows the item instead of an XEmbed icon, not beside one.
_find_icon brightmere >/dev/null && fail "an XEmbed icon window appeared as well"

tip=$(sni_get "$item" ToolTip) || fail "the item has no tool tip"
[ "$tip" = Brightmere ] || fail "the tip is \"$tip\", not \"Brightmere\""

sizes=" $(sni_get "$item" IconPixmap) "
for size in 16 22 24 32 48 64; do
  [[ $sizes == *" ${size}x$size "* ]] || fail "the host gets no ${size}x$size image (it gets:$sizes)"
done

# The item's image of SIZE pixels is the picture drawn at that size, every
# pixel and its alpha (no scaling on the way).
_pixmap_is() {
  local size=$1 picture=$2 diff
  /usr/bin/python3 "$here/sni.py" pixmap "$item" "$size" "$HARNESS_TMP/item-$size.pam" 2>/dev/null || return 1
  diff=$(compare -metric AE "$HARNESS_TMP/item-$size.pam" "$picture" null: 2>&1) || true
  [ "$diff" = 0 ]
}
_pictures_are() {
  _pixmap_is 48 "$icons/$1-48.png" && _pixmap_is 22 "$icons/$1-22.png"
}
_colours() { identify -format '%k' "$HARNESS_TMP/item-$1.pam"; }

wait_until 10 _pictures_are 129 || fail "the host does not get the no-servers picture as drawn at 22 and 48 pixels"
# Hard edges: the background and the drawing's few colours, nothing blended.
for size in 22 48; do
  [ "$(_colours "$size")" -le 3 ] || fail "the ${size}px image has $(_colours "$size") colours: it was scaled"
done

# The host shows it at 64 pixels as drawn: around the picture's pure red, the
# panel is the picture laid over the panel's background.
wait_until 15 sni_panel_shows "$icons/129-64.png" 64 || fail "the panel does not show the no-servers picture as drawn at 64 pixels"
screenshot sni-panel-no-servers

lan_server red 10.77.0.11 "Red Base" oa_dm1 0
lan_wait_server 10.77.0.11 c
wait_until 30 _pictures_are 128 || fail "the picture did not turn when the server came up"
wait_until 15 sni_panel_shows "$icons/128-64.png" 64 || fail "the panel does not show the servers-present picture"

lan_stop red
# The server is dropped at the second sweep after its last answer.
wait_until 60 _pictures_are 129 || fail "the picture did not turn back when the server stopped"
wait_until 15 sni_panel_shows "$icons/129-64.png" 64 || fail "the panel does not show the no-servers picture again"

/usr/bin/python3 "$here/sni.py" activate "$item" || fail "the item refused Activate"
window=$(wait_for_window Brightmere 15) || fail "the host's left click (Activate) showed no window"
screenshot sni-activated "$window"
press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo PASS
