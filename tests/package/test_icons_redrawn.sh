#!/usr/bin/env bash
# The icon files in the tree are what res/make_icons.py draws: drawn afresh
# into a scratch folder, every tray image and icon theme file comes out byte
# for byte the same (so the theme's icons and the tray's are one drawing, and
# the 16 and 32 pixel images of the .ico files stay as they are).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/brightmere-icons.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$top/res/make_icons.py" "$work"
status=0
diff -r "$top/res/icons" "$work/res/icons" || status=1
diff -r "$top/data/icons/hicolor" "$work/data/icons/hicolor" || status=1
[ "$status" = 0 ] || { echo "FAIL: the tree's icons are not what res/make_icons.py draws" >&2; exit 1; }
echo "PASS: $(find "$work" -type f | wc -l) files drawn, all as in the tree"
