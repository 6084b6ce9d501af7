#!/usr/bin/env bash
# The Debian package, as a user gets it: built with cpack from the build
# folder, it holds exactly what `cmake --install` puts on the system, depends
# on the libraries its programs link and the Qt plugins they load and on
# nothing of the build or the tests, passes lintian, and its files are valid
# (desktop entry, AppStream metadata, icons, manual pages, copyright). Then it
# is unpacked with dpkg -x into a fresh folder, and the unpacked program runs
# on a real desktop (Xvfb, openbox, trayer, PulseAudio) in the client of a
# simulated LAN with a real OpenArena server: its icon appears as drawn, turns
# to the servers-present picture when the server comes up, and a click shows
# the list; the unpacked brightmere-scan lists the server too.
#
# BRIGHTMERE_SCREENSHOT=FILE also saves the main window listing the server
# there (the picture of the AppStream metadata is made this way).
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
source "$top/tests/desktop/harness.sh" "$build"
source "$top/tests/desktop/with_lan.sh"

step() { echo "== $*"; }
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli rsvg-convert man; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh run test installs it)"
done
work=$HARNESS_TMP/package
mkdir -p "$work"

step "cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/out/brightmere_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

step "the files: exactly what cmake --install puts in"
expected=(
  usr/bin/brightmere
  usr/bin/brightmere-scan
  usr/share/applications/org.example.brightmere.desktop
  usr/share/metainfo/org.example.brightmere.metainfo.xml
  usr/share/man/man1/brightmere.1.gz
  usr/share/man/man1/brightmere-scan.1.gz
  usr/share/doc/brightmere/copyright
  usr/share/doc/brightmere/changelog.gz
  usr/share/brightmere/guide.html
  usr/lib/brightmere/plugins/brightmere-sound.so
  usr/share/brightmere/server-list.png
  usr/share/icons/hicolor/scalable/apps/brightmere.svg
  usr/share/icons/hicolor/scalable/status/brightmere-no-servers.svg
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x$size/apps/brightmere.png"
             "usr/share/icons/hicolor/${size}x$size/status/brightmere-no-servers.png")
done
printf '%s\n' "${expected[@]}" | sort >"$work/expected.txt"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$work/packaged.txt"
diff -u "$work/expected.txt" "$work/packaged.txt" || fail "the package's files are not the expected ones"
cmake --install "$build" --prefix "$work/install/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
(cd "$work/install" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$work/installed.txt"
diff -u "$work/installed.txt" "$work/packaged.txt" || fail "the package differs from what cmake --install puts in"

step "unpacked with dpkg -x into a fresh folder"
root=$work/root
dpkg -x "$deb" "$root"
for f in "${expected[@]}"; do [ -s "$root/$f" ] || fail "$f is empty or missing after dpkg -x"; done
for f in usr/bin/brightmere usr/bin/brightmere-scan; do
  [ -x "$root/$f" ] || fail "$f is not executable"
  [[ $(file -b "$root/$f") != *"not stripped"* ]] || fail "$f is not stripped"
done

step "dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/|.*//' -e 's/:.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
# The package holding a file, under any of its names (/lib is /usr/lib).
owner_of() {
  local name real found
  real=$(readlink -f "$1")
  for name in "$1" "$real" "${real#/usr}" "$(dirname "$1")/$(basename "$real")"; do
    found=$(dpkg -S "$name" 2>/dev/null) || continue
    sed -n 1p <<<"$found" | cut -d: -f1
    return 0
  done
  return 1
}
# Every library the programs link comes from a package named here.
for f in usr/bin/brightmere usr/bin/brightmere-scan; do
  for lib in $(objdump -p "$root/$f" | awk '$1 == "NEEDED" {print $2}'); do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ {print $NF}' | sed -n 1p)
    [ -n "$path" ] || fail "$f links $lib, which is not on this machine"
    owner=$(owner_of "$path") || fail "no package holds $path"
    grep -qx "$owner" <<<"$names" || fail "$f links $lib from $owner, which the package does not depend on"
  done
done
for p in qt6-qpa-plugins qt6-wayland; do
  grep -qx "$p" <<<"$names" || fail "no dependency on $p (a Qt platform plugin loaded at run time)"
done
# The desktop's notification service is reached over D-Bus.
grep -qx libqt6dbus6 <<<"$names" || fail "no dependency on libqt6dbus6"
# Nothing of the build or the tests.
for p in $(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$top/scripts/packages-test.txt" "$top/scripts/packages-run.txt" |
           grep -v '^$' | grep -vx 'qt6-qpa-plugins\|qt6-wayland'); do
  grep -qx "$p" <<<"$names" && fail "the package depends on $p, which only building or testing needs"
done
grep -- '-dev$' <<<"$names" && fail "the package depends on development packages"
for field in Description Maintainer Section; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field"
done
# The link opens its address with xdg-open, which a minimal system lacks.
[ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] || fail "the package does not recommend xdg-utils"
# A home page only where the build was given a web address: nothing names
# an address that does not exist.
web=$(sed -n 's/^BRIGHTMERE_HOME_PAGE:STRING=//p' "$build/CMakeCache.txt")
[[ $web == http* ]] || web=
[ "$(dpkg-deb -f "$deb" Homepage)" = "$web" ] || fail "the Homepage is \"$(dpkg-deb -f "$deb" Homepage)\", not \"$web\""
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 4 ] || fail "the description has no long part"

step "lintian"
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.txt" 2>&1 || {
  cat "$work/lintian.txt"; fail "lintian reports errors or warnings"; }
grep -E '^[EWI]: ' "$work/lintian.txt" || echo "(no tags)"

step "desktop entry"
desktop=$root/usr/share/applications/org.example.brightmere.desktop
desktop-file-validate "$desktop" >"$work/desktop.txt" 2>&1 || { cat "$work/desktop.txt"; fail "desktop-file-validate"; }
grep -E 'error|warning' "$work/desktop.txt" && fail "desktop-file-validate warns"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = Brightmere ] || fail "Name is $(entry Name)"
[ -n "$(entry Comment)" ] || fail "no Comment"
[ "$(entry Terminal)" = false ] || fail "Terminal is not false"
categories=$(entry Categories | tr ';' '\n')
grep -qx Game <<<"$categories" || fail "not in the Game category"
[ "$(entry StartupWMClass)" = brightmere ] || fail "StartupWMClass is not the program's window class brightmere"
[ -x "$root/usr/bin/$(entry Exec | cut -d' ' -f1)" ] || fail "Exec $(entry Exec) is not in the package"
icon=$(entry Icon)
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ "$(identify -format '%wx%h' "$png")" = "${size}x$size" ] || fail "$png is not ${size}x$size"
done
svg=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
rsvg-convert -w 64 -h 64 "$svg" -o "$work/svg.png" || fail "the scalable icon does not render"
histogram=$(convert "$work/svg.png" -format %c histogram:info:-)
grep -q '#800000FF' <<<"$histogram" || fail "the scalable icon shows no emblem: $histogram"
for size in 16 32; do  # the tray's pictures as they are in the program
  [ "$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x$size/status/brightmere-no-servers.png")" = "${size}x$size" ] ||
    fail "the no-servers icon at $size is wrong"
done

step "AppStream metadata"
metainfo=$root/usr/share/metainfo/org.example.brightmere.metainfo.xml
# Pedantic, and with the network: every address it names is reached (in the
# suite's namespace there is no network, so it names none unless the build
# was given a web address).
appstreamcli validate --pedantic --explain "$metainfo" >"$work/appstream.txt" 2>&1 || {
  cat "$work/appstream.txt"; fail "appstreamcli validate --pedantic"; }
tag() { python3 - "$metainfo" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
for e in ET.parse(sys.argv[1]).getroot().iter(sys.argv[2]):
    print((e.text or "").strip())
    for k, v in sorted(e.attrib.items()):
        print("@%s=%s" % (k, v))
PY
}
[ "$(tag project_license | sed -n 1p)" = MIT ] || fail "the metadata names no MIT licence"
[ "$(tag launchable | sed -n 1p)" = org.example.brightmere.desktop ] || fail "the launchable is not the desktop entry"
grep -qx "@version=$version" <<<"$(tag release)" || fail "the release is not the package's version $version"
shot_url=$(tag image | sed -n 1p)
if [ -n "$web" ]; then
  [ "$(tag url | sed -n 1p)" = "$web" ] || fail "the metadata's home page is not $web"
  [[ $shot_url == https://* ]] || fail "the screenshot is not an https address: $shot_url"
  shot=$top/data/screenshots/$(basename "$shot_url")
  [ -f "$shot" ] || fail "the screenshot $shot_url is not in the tree (data/screenshots/)"
  [ "$(identify -format '%wx%h' "$shot")" = "$(tag image | sed -n 's/^@width=//p')x$(tag image | sed -n 's/^@height=//p')" ] ||
    fail "the metadata gives the screenshot another size than it has"
else
  [ -z "$(tag url)$shot_url" ] || fail "without a web site the metadata names addresses: $(tag url) $shot_url"
fi

step "the user's guide"
guide=$root/usr/share/brightmere/guide.html
# The README's user part, its own links to its headings kept, and not its
# part for developers; the screenshot beside it is the tree's.
python3 - "$guide" <<'PY' || fail "the guide is not the README's user part as a page"
import html.parser, sys
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.links, self.images, self.title, self.text = set(), [], [], "", []
        self.in_title = False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a: self.ids.add(a["id"])
        if tag == "a" and a.get("href", "").startswith("#"): self.links.append(a["href"][1:])
        if tag == "img": self.images.append(a.get("src"))
        self.in_title = tag == "title"
    def handle_data(self, data):
        if self.in_title: self.title += data
        self.text.append(data)
page = Page()
page.feed(open(sys.argv[1], encoding="utf-8").read())
text = " ".join(page.text)
missing = [l for l in page.links if l not in page.ids]
assert not missing, f"links to no heading: {missing}"
assert page.images == ["server-list.png"], page.images
assert "Brightmere" in page.title, page.title
for part in ("Telling Brightmere where the game is", "Trays and Wayland", "Troubleshooting"):
    assert part in text, part
assert "scripts/test.sh -R REGEX" not in text, "the developers' part is in it"
PY
cmp -s "$root/usr/share/brightmere/server-list.png" "$top/data/screenshots/server-list.png" ||
  fail "the guide's screenshot is not the tree's"

step "manual pages and copyright"
for page in brightmere brightmere-scan; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.err" |
    col -b >"$work/$page.txt"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "$page(1) has formatting problems"; }
  grep -q "^NAME" "$work/$page.txt" || fail "$page(1) has no NAME section"
done
# Every option the scanner's --help names is in its manual page.
for option in $("$root/usr/bin/brightmere-scan" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" "$work/brightmere-scan.txt" || fail "brightmere-scan(1) does not tell $option"
done
grep -q autostart "$work/brightmere.txt" || fail "brightmere(1) does not tell how to start with the session"
copyright=$root/usr/share/doc/brightmere/copyright
grep -q '^License: Expat' "$copyright" || fail "the copyright file names no MIT (Expat) licence"
python3 - "$top/LICENSE" "$copyright" <<'PY' || fail "the copyright file does not hold the licence's text"
import sys
words = lambda t: " ".join(t.replace("\n .\n", "\n\n").split())
licence = open(sys.argv[1]).read()
body = licence[licence.index("Permission"):]
sys.exit(0 if words(body) in words(open(sys.argv[2]).read()) else 1)
PY
grep -q 'Copyright (c) 2026 the Brightmere developers' "$top/LICENSE" || fail "LICENSE names no copyright holder"

step "the unpacked program on a desktop, with a real server on the LAN"
desktop_start --sound
lan_init
lan_client c 10.77.0.2
lan_hosts c "10.77.0.11 arena.lan"
icons=$root/usr/share/icons/hicolor/22x22
# A stand-in xdg-open first on the program's PATH records what the link opens.
mkdir -p "$work/fakebin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened.part" && mv "%s/opened.part" "%s/opened"\n' \
  "$work" "$work" "$work" >"$work/fakebin/xdg-open"
chmod +x "$work/fakebin/xdg-open"
# QT_DEBUG_PLUGINS lists every plugin the program loads.
brightmere_start_in c "$root/usr/bin/brightmere" QT_DEBUG_PLUGINS=1 PATH="$work/fakebin:$PATH"
tray=$(tray_icon_window brightmere 30) || fail "the unpacked program's icon did not appear"

# The icon in the tray (22 pixels) as the package's own picture of that size.
capture=$HARNESS_TMP/icon.png
_icon_is() {
  import -window "$tray" "$capture" 2>/dev/null || return 1
  local background
  background=$(convert "$capture" -format '%[pixel:p{0,0}]' info:)
  convert -size 22x22 "xc:$background" "$1" -composite "$HARNESS_TMP/expected.png" &&
    [ "$(compare -metric AE "$capture" "$HARNESS_TMP/expected.png" null: 2>&1)" = 0 ]
}
wait_until 10 _icon_is "$icons/status/brightmere-no-servers.png" ||
  fail "the icon is not the no-servers picture at 22 pixels"

lan_server arena 10.77.0.11 "Friday Night Frags" oa_dm4 0 +set sv_maxclients 12 -- +addbot grunt 1 +addbot sarge 1
lan_wait_server 10.77.0.11 c 30 clients=2
# The list gains the server at the next refresh (5 s), and the icon turns.
wait_until 20 _icon_is "$icons/apps/brightmere.png" ||
  fail "the icon did not turn to the servers-present picture: the server was not listed"
lan_exec c "$root/usr/bin/brightmere-scan" --json --wait 1500 >"$work/scan.json"
python3 - "$work/scan.json" <<'PY' || { cat "$work/scan.json"; fail "the unpacked brightmere-scan did not list the server"; }
import json, sys
servers = json.load(open(sys.argv[1]))
sys.exit(0 if any(s["address"].startswith("10.77.0.11") and s["serverName"] == "Friday Night Frags"
                  and s["hostName"] == "arena.lan" for s in servers) else 1)
PY

click_tray_icon "$tray"
window=$(wait_for_window Brightmere) || fail "a click on the icon showed no window"
# The link (at dialog units 5,5) opens the guide unpacked with the program.
read -r link_x link_y < <(list_window_point "$window" 13 9)
xdotool mousemove --window "$window" "$link_x" "$link_y" click 1
wait_until 10 test -s "$work/opened" || fail "a click on the link opened nothing"
[ "$(cat "$work/opened")" = "file://$root/usr/share/brightmere/guide.html" ] ||
  fail "the link opened $(cat "$work/opened"), not the guide unpacked beside the program"
xdotool mousemove 512 700
if [ -n "${BRIGHTMERE_SCREENSHOT:-}" ]; then
  import -frame -window "$window" "$BRIGHTMERE_SCREENSHOT"
  echo "screenshot: $BRIGHTMERE_SCREENSHOT"
fi
press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"

step "the Qt plugins it loaded come from packages it depends on"
plugins=$(sed -n 's/^.*"\(\/[^"]*\/plugins\/[^"]*\.so\)" loaded library.*$/\1/p' "$HARNESS_TMP/brightmere.log" | sort -u)
[ -n "$plugins" ] || fail "no plugin loads in the program's output (QT_DEBUG_PLUGINS)"
# The sound's module is the package's own, found beside the unpacked program
# (the sound of the new server loaded it).
grep -qx "$root/usr/lib/brightmere/plugins/brightmere-sound.so" <<<"$plugins" ||
  fail "the program did not load the package's own sound module"
for plugin in $plugins; do
  [[ $plugin == "$root"/* ]] && continue
  owner=$(owner_of "$plugin") || fail "no package holds $plugin"
  echo "$plugin ($owner)"
  # Before its built-in readers, Qt asks every installed image-format plugin
  # whether it reads an image (the program's PNG icons too), so a plugin of
  # any image-format package installed on the machine is loaded, needed or
  # not. The program's own images are ICO (libqico) and PNG (built in).
  case $plugin in
    */imageformats/libqico.so) ;;
    */imageformats/*)
      grep -qx "$owner" <<<"$names" || echo "  (asked whether it reads the program's images; not needed)"
      continue ;;
  esac
  grep -qx "$owner" <<<"$names" || fail "the program loaded $plugin from $owner, which the package does not depend on"
done
grep -q 'platforms/libqxcb.so' <<<"$plugins" || fail "the xcb platform plugin was not among them"
echo PASS
