#!/usr/bin/env bash
# framework_edge.sh SOURCE_DIR: the framework knows nothing of the program's
# resources (no file of framework/ includes one of res/: it reads them through
# what the program registers, framework/core/ProgramResources.h), and res/ uses of
# the framework only the format of its data: the Windows-style types, the
# dialog-template format and that registration.
set -euo pipefail
top=$1
status=0
if hits=$(grep -rnE '^\s*#\s*include\s+"res/' "$top/framework"); then
  echo "the framework includes the program's resources:" >&2
  echo "$hits" >&2
  status=1
fi
allowed='framework/(core/)?(WinTypes|DialogTemplate|ProgramResources)\.h"'
if hits=$(grep -rnE '^\s*#\s*include\s+"framework/' "$top/res" | grep -vE "$allowed"); then
  echo "res/ includes more of the framework than the format of its data:" >&2
  echo "$hits" >&2
  status=1
fi
[ -d "$top/framework" ] && [ -d "$top/res" ] || { echo "no framework/ or res/ under $top" >&2; status=1; }
exit "$status"
