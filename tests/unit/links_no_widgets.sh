#!/usr/bin/env bash
# links_no_widgets.sh PROGRAM...: fails when one of the programs needs a
# library of Qt's widgets or of its graphical layer (Widgets, Gui,
# Multimedia): the widget-free part of the program (protocol, socket,
# lookups, preferences, strings) and the tests and tools built on it only.
set -euo pipefail
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || { echo "$program: no dynamic section read" >&2; status=1; continue; }
  if graphical=$(grep -E '^libQt6(Widgets|Gui|Multimedia)\.' <<< "$needed"); then
    echo "$program needs $(tr '\n' ' ' <<< "$graphical")" >&2
    status=1
  fi
done
exit "$status"
