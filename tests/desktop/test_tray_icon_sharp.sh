#!/usr/bin/env bash
# The icon in a real tray (trayer, whose icons are 22 pixels) shows the
# picture drawn at 22 pixels, pixel for pixel: hard edges in the two reds on
# the panel's background, not the 32 pixel picture scaled down and blurred.
source "$(dirname "$0")/harness.sh" "$1"
icons=$(cd "$(dirname "$0")/../../res/icons" && pwd)

desktop_start
brightmere_start
icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared"

# Qt paints the icon once it is embedded; wait until the window shows the
# emblem's dark red at all (a capture before that is the bare background).
shot=$HARNESS_TMP/icon.png
_painted() {
  import -window "$icon" "$shot" 2>/dev/null &&
    [[ $(convert "$shot" -format %c histogram:info:-) == *'#800000'* ]]
}
wait_until 10 _painted || fail "the icon was never painted"
size=$(identify -format '%wx%h' "$shot")
[ "$size" = 22x22 ] || fail "the tray gave the icon $size pixels, not 22x22"

# The picture drawn at 22 pixels (no servers at start) on the background the
# tray shows in the icon's transparent corner.
background=$(convert "$shot" -format '%[pixel:p{0,0}]' info:)
convert -size 22x22 "xc:$background" "$icons/129-22.png" -composite "$HARNESS_TMP/expected.png"
differing=$(compare -metric AE "$shot" "$HARNESS_TMP/expected.png" null: 2>&1) || true
colours=$(convert "$shot" -format %k info:)
if [ "$differing" != 0 ]; then
  mkdir -p "$BUILD_DIR/screenshots"
  cp "$shot" "$BUILD_DIR/screenshots/tray-icon-22.png"
  fail "$differing of 484 pixels differ from the picture drawn at 22 pixels ($colours colours shown;" \
    "capture in $BUILD_DIR/screenshots/tray-icon-22.png)"
fi
[ "$colours" -le 3 ] || fail "$colours colours in the icon, more than the background and the two reds"
echo "PASS: 22x22, $colours colours, the picture drawn at that size"
