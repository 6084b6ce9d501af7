#!/usr/bin/env bash
# headers_beside_sources.sh SOURCE_DIR: a header sits in the folder of its
# source, so that its path names its library; and the framework's widget-free
# library (framework/core/) includes nothing of the widget library (framework/).
set -euo pipefail
top=$1
cd "$top"
status=0
dirs=(app ui discovery settings res framework tools)
for dir in "${dirs[@]}"; do [ -d "$dir" ] || { echo "no $dir/ under $top" >&2; status=1; }; done
while IFS= read -r header; do
  base=$(basename "$header" .h)
  while IFS= read -r source; do
    if [ "$(dirname "$source")" != "$(dirname "$header")" ]; then
      echo "$header is not beside its source $source" >&2
      status=1
    fi
  done < <(find "${dirs[@]}" -name "$base.cpp")
done < <(find "${dirs[@]}" -name '*.h')
if hits=$(grep -rnE '^\s*#\s*include\s+"framework/[^/]+"' framework/core); then
  echo "framework/core/ includes the widget library:" >&2
  echo "$hits" >&2
  status=1
fi
exit "$status"
