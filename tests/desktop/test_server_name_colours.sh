#!/usr/bin/env bash
# A server's name in the game's colours on a real desktop: a real OpenArena
# server on the LAN calls itself "^1Red ^2Green ^7White ^0Black"; the list's
# cell reads "Red Green White Black" to a screen reader (no caret anywhere),
# and on the screen each stretch is painted in its colour, left to right, as
# it reads on the list: on Qt's own light palette white becomes a grey and
# red and green darker, black stays; on a dark palette (set through qt6ct, as
# a user sets one) black becomes a grey and red lighter, white and green
# stay.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

lan_desktop --a11y
lan_server red 10.77.0.11 "^1Red ^2Green ^7White ^0Black" oa_dm1 0
lan_wait_server 10.77.0.11 c

# Shows the list of a copy of the program started with these variables, checks
# the name's cell, ends the copy.
check_palette() {
  local label=$1; shift
  brightmere_start_in c "$BRIGHTMERE_BIN" "$@"
  show_window "$label"
  # The pointer away from the list: no hover shading in the cell.
  xdotool mousemove 1000 700
  mkdir -p "$BUILD_DIR/screenshots"
  timeout -k 5 120 /usr/bin/python3 "$here/server_name_colours.py" \
    "$BUILD_DIR/screenshots/server-name-colours-$label.png" "Red Green White Black" \
    ff0000 00ff00 ffffff 000000 || fail "$label: the name is not shown as it should be"
  press_key "$WINDOW" Escape
  wait_exit "$BRIGHTMERE_PID" 10 || fail "$label: Escape did not end the program"
}

echo "== Qt's own palette (light)"
check_palette light QT_QPA_PLATFORMTHEME=

echo "== a dark palette through qt6ct"
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqt6ct.so ] ||
  fail "qt6ct is missing (scripts/deps.sh installs it)"
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
# The roles in QPalette's order: WindowText, Button, Light, Midlight, Dark,
# Mid, Text, BrightText, ButtonText, Base, Window, Shadow, Highlight,
# HighlightedText, Link, LinkVisited, AlternateBase, NoRole, ToolTipBase,
# ToolTipText, PlaceholderText.
dark="#ffe0e0e0, #ff3a3a3a, #ff5a5a5a, #ff4a4a4a, #ff1a1a1a, #ff2a2a2a, #ffe0e0e0, #ffffffff, #ffe0e0e0, #ff1e1e1e, #ff2d2d2d, #ff000000, #ff2a6fb0, #ffffffff, #ff5aa0ff, #ffb070ff, #ff262626, #ff000000, #ff303030, #ffe0e0e0, #80e0e0e0"
cat >"$XDG_CONFIG_HOME/qt6ct/dark.conf" <<CONF
[ColorScheme]
active_colors=$dark
disabled_colors=$dark
inactive_colors=$dark
CONF
cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<CONF
[Appearance]
color_scheme_path=$XDG_CONFIG_HOME/qt6ct/dark.conf
custom_palette=true
style=Fusion
CONF
check_palette dark QT_QPA_PLATFORMTHEME=qt6ct
echo PASS
