#!/usr/bin/env bash
# The tray's pictures are read by the formats their files have: of Qt's
# image-format plugins the program shown in the tray has mapped the .ico
# reader alone, not every plugin there is (SVG with Qt SVG, JPEG, GIF...),
# which a reader finding the format from a file's contents loads and keeps.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start
brightmere_start
tray_icon_window brightmere 15 >/dev/null || fail "no tray icon appeared"
plugins=$(grep -oE '/plugins/imageformats/[^/ ]+\.so' "/proc/$BRIGHTMERE_PID/maps" | sort -u) || true
[ "$plugins" = /plugins/imageformats/libqico.so ] ||
  fail "image-format plugins mapped: $(tr '\n' ' ' <<<"$plugins") (only libqico.so expected)"
grep -q 'libQt6Svg' "/proc/$BRIGHTMERE_PID/maps" && fail "Qt SVG is mapped"
echo "PASS: of the image-format plugins, $plugins alone"
