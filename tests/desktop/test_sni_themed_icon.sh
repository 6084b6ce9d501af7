#!/usr/bin/env bash
# The installed program (cmake --install into a folder of the test's own, on
# the data folders of both the program and the panel, as /usr is on a
# desktop's) gives a StatusNotifierItem host its icon by the theme's name:
# the item's IconName is "brightmere-no-servers", and "brightmere" once a real
# server is listed. The host then draws the theme's picture for its own size:
# xfce4-panel with 22 pixel icons shows the picture drawn at 22 pixels, and
# one with 48 pixel icons the one drawn at 48, pixel for pixel, where the
# pictures alone (IconPixmap) are scaled from the largest one. Run from the
# build folder, where no theme has the icons, the item has no IconName and
# its pictures are the resources' (test_sni_tray_host.sh).
export HARNESS_TRAY=sni HARNESS_TRAY_HEIGHT=28
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

prefix=$HARNESS_TMP/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$HARNESS_TMP/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$HARNESS_TMP/install.log")"
theme=$prefix/share/icons/hicolor
[ -f "$theme/22x22/status/brightmere-no-servers.png" ] || fail "the install holds no icon theme"
export XDG_DATA_DIRS=$prefix/share:/usr/share

lan_desktop
brightmere_start_in c "$prefix/bin/brightmere" XDG_DATA_DIRS="$XDG_DATA_DIRS"

item=$(sni_item 30) || fail "no StatusNotifierItem reached the host's watcher"
echo "item: $item"
_icon_name_is() { [ "$(sni_get "$item" IconName 2>/dev/null)" = "$1" ]; }
wait_until 10 _icon_name_is brightmere-no-servers ||
  fail "the item's IconName is \"$(sni_get "$item" IconName)\", not \"brightmere-no-servers\""
[ "$(sni_get "$item" ToolTip)" = Brightmere ] || fail "the tip is not \"Brightmere\""

# The panel shows each picture as drawn (sni_panel_shows), every pixel; a
# failure keeps the panel as seen.
_panel_fails() {
  cp "$HARNESS_TMP/panel.png" "$BUILD_DIR/screenshots/$1.png" 2>/dev/null || true
  fail "$2 (the panel as seen: $BUILD_DIR/screenshots/$1.png)"
}
mkdir -p "$BUILD_DIR/screenshots"

wait_until 15 sni_panel_shows "$theme/22x22/status/brightmere-no-servers.png" 22 ||
  _panel_fails sni-themed-22 "a panel of 22 pixel icons does not show the no-servers picture drawn at 22 pixels"
screenshot sni-themed-22

# The same item once the panel is made taller, with 48 pixel icons, as its
# settings dialog would do.
xfconf-query -c xfce4-panel -p /panels/panel-1/size -s 54 &&
  xfconf-query -c xfce4-panel -p /plugins/plugin-1/icon-size -s 48 || fail "xfconf-query could not resize the panel"
wait_until 15 sni_panel_shows "$theme/48x48/status/brightmere-no-servers.png" 48 ||
  _panel_fails sni-themed-48 "a panel of 48 pixel icons does not show the no-servers picture drawn at 48 pixels"
screenshot sni-themed-48

lan_server red 10.77.0.11 "Red Base" oa_dm1 0
lan_wait_server 10.77.0.11 c
wait_until 30 _icon_name_is brightmere ||
  fail "the IconName did not turn to \"brightmere\" when the server came up: \"$(sni_get "$item" IconName)\""
wait_until 15 sni_panel_shows "$theme/48x48/apps/brightmere.png" 48 ||
  _panel_fails sni-themed-48-servers "the panel does not show the servers-present picture drawn at 48 pixels"

/usr/bin/python3 "$here/sni.py" activate "$item" || fail "the item refused Activate"
window=$(wait_for_window Brightmere 15) || fail "the host's left click (Activate) showed no window"
press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo PASS
