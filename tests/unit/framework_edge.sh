#!/usr/bin/env bash
# framework_edge.sh SOURCE_DIR: the framework knows nothing of the program's
# resources (no file of framework/ includes one of res/: it reads them through
# what the program registers, framework/core/ProgramResources.h), nor names
# the program (its name, its desktop entry, its icons' theme names come the
# same way), and res/ uses of
# the framework only the format of its data: the Windows-style types, the
# dialog-template format and that registration.
# Nor does the program outside framework/ use the system's own interface: no
# header of it (sockets, files, locks, processes, addresses) is included and
# none of its socket, address or file calls made; the framework's sockets,
# resolver and settings file stand there.
set -euo pipefail
top=$1
status=0
system_headers='^\s*#\s*include\s*<(sys/[a-z_]+|unistd|fcntl|poll|dirent|netdb|ifaddrs|arpa/inet|netinet/[a-z_]+|net/if|linux/[a-z_]+)\.h>'
system_calls='(^|[^A-Za-z0-9_.>:])((::)?(recvfrom|recvmsg|sendto|sendmsg|setsockopt|getsockopt|inet_pton|inet_ntop|getaddrinfo|getnameinfo)|::(socket|bind|recv|send|open|openat|close|read|write|stat|lstat|fstat|fstatat|mkdir|unlink|unlinkat|rename|fsync|fchmod|flock|poll|readlink|readlinkat|mkostemp|fork|execv|execvp|waitpid))\('
for folder in app discovery res settings tools ui; do
  [ -d "$top/$folder" ] || { echo "no $folder/ under $top" >&2; status=1; continue; }
  if hits=$(grep -rnE "$system_headers" "$top/$folder" --include='*.cpp' --include='*.h'); then
    echo "$folder/ includes the system's own interface past the framework:" >&2
    echo "$hits" >&2
    status=1
  fi
  if hits=$(grep -rnE "$system_calls" "$top/$folder" --include='*.cpp' --include='*.h' |
            grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'); then
    echo "$folder/ calls the system's sockets or files past the framework:" >&2
    echo "$hits" >&2
    status=1
  fi
done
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
# The program's name (the string IDS_APP_TITLE), its desktop entry's name
# (BRIGHTMERE_APP_ID) and its icons' theme names, as its sources give them.
title_id=$(sed -nE 's/^#define IDS_APP_TITLE +([0-9]+).*/\1/p' "$top/res/resource.h")
app_name=$(sed -nE "s/^ *\{$title_id, \"([^\"]+)\"\},.*/\1/p" "$top/res/Resources.cpp")
app_id=$(sed -nE 's/^set\(BRIGHTMERE_APP_ID ([^ )]+)\).*/\1/p' "$top/CMakeLists.txt")
icon_names=$(sed -n '/^QString IconThemeName/,/^}/p' "$top/res/Resources.cpp" |
             sed -nE 's/.*QStringLiteral\("([^"]+)"\).*/\1/p')
if [ -z "$title_id" ] || [ -z "$app_name" ] || [ -z "$app_id" ] || [ -z "$icon_names" ]; then
  echo "the program's name, desktop entry or icon names not found in its sources" >&2
  status=1
fi
names=("\"$app_name" "$app_id")
while read -r icon; do names+=("\"$icon\""); done <<<"$icon_names"
for name in "${names[@]}"; do
  if hits=$(grep -rnF -e "$name" "$top/framework" --include='*.cpp' --include='*.h' |
            grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'); then
    echo "the framework names the program ($name) where the program should hand it in:" >&2
    echo "$hits" >&2
    status=1
  fi
done
# Nor does any other word of the framework's code name the program, in any
# case: no symbol, object name or file name of the framework's own carries
# it. Its build file may call the program's build functions and give the
# framework's libraries their names in the program's build; the names of
# what it installs for the program (the sound module's file, its folder)
# the program's build hands in too.
# (A comment's line may give the program as an example.)
if [ -n "$app_name" ] && hits=$(grep -rniF -e "$app_name" "$top/framework" --include='*.cpp' --include='*.h' --include='*.c' \
            --include='CMakeLists.txt' --include='*.cmake' |
          awk -v name="$app_name" '
            BEGIN { name = tolower(name) }
            {
              file = $0; sub(/:.*/, "", file)
              code = $0; sub(/^[^:]+:[0-9]+:/, "", code)
              if (code ~ /^[[:space:]]*\/\//) next
              cmake = file ~ /(CMakeLists\.txt|\.cmake)$/
              if (cmake && code ~ /^[[:space:]]*#/) next
              code = tolower(code)
              if (cmake)
                gsub(name "_(library|warnings|framework_core|framework)([^a-z0-9_-]|$)", "", code)
              if (index(code, name)) print
            }'); [ -n "$hits" ]; then
  echo "the framework's code names the program ($app_name) where the program should hand it in:" >&2
  echo "$hits" >&2
  status=1
fi
[ -d "$top/framework" ] && [ -d "$top/res" ] || { echo "no framework/ or res/ under $top" >&2; status=1; }
exit "$status"
