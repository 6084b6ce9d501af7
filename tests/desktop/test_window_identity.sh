#!/usr/bin/env bash
# What the X server tells task bars, docks and window switchers about the
# main window: its WM_CLASS is the one the desktop entry names
# (StartupWMClass), so that they match the window to the entry; its
# _NET_WM_ICON is the program's own icon (the emblem, as drawn at 16 to 64
# pixels), not Qt's generic one. The entry has one main category.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
top=$(cd "$here/../.." && pwd)
entry_file=$top/data/org.example.brightmere.desktop
entry() { sed -n "s/^$1=//p" "$entry_file"; }

desktop_start
brightmere_start
icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared"
click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "a click on the icon showed no window"

wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
echo "WM_CLASS: $wm_class"
class=$(sed -n 's/^"[^"]*", "\([^"]*\)"$/\1/p' <<<"$wm_class")
[ -n "$class" ] || fail "the window's WM_CLASS is \"$wm_class\", not an instance and a class"
[ "$(entry StartupWMClass)" = "$class" ] ||
  fail "the desktop entry's StartupWMClass \"$(entry StartupWMClass)\" is not the window's class \"$class\""
# Every image of _NET_WM_ICON, written as SIZExSIZE.pam files.
xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON >"$HARNESS_TMP/wm_icon.txt"
/usr/bin/python3 - "$HARNESS_TMP/wm_icon.txt" "$HARNESS_TMP" <<'PY' >"$HARNESS_TMP/sizes.txt" ||
import sys
text = open(sys.argv[1]).read()
if "=" not in text:
    sys.exit(1)
values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
i = 0
while i + 2 <= len(values):
    w, h = values[i], values[i + 1]
    pixels = values[i + 2:i + 2 + w * h]
    i += 2 + w * h
    rgba = bytearray()
    for argb in pixels:
        rgba += bytes(((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255))
    with open(f"{sys.argv[2]}/{w}x{h}.pam", "wb") as f:
        f.write(f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n".encode())
        f.write(rgba)
    print(f"{w}x{h}")
PY
  fail "the window has no _NET_WM_ICON: $(cat "$HARNESS_TMP/wm_icon.txt")"
echo "_NET_WM_ICON images: $(tr '\n' ' ' <"$HARNESS_TMP/sizes.txt")"
for size in 22 48 64; do
  grep -qx "${size}x$size" "$HARNESS_TMP/sizes.txt" || fail "_NET_WM_ICON has no ${size}x$size image"
  differing=$(compare -metric AE "$HARNESS_TMP/${size}x$size.pam" "$top/res/icons/128-$size.png" null: 2>&1) || true
  [ "$differing" = 0 ] || fail "the ${size}x$size image of _NET_WM_ICON is not the program's icon ($differing pixels differ)"
done

# One main category of the menu specification, so that a menu lists the
# program once.
main=$(entry Categories | tr ';' '\n' |
  grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[ "$main" -eq 1 ] || fail "the desktop entry has $main main categories: $(entry Categories)"

press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo PASS
