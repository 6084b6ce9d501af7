#!/usr/bin/env bash
# A screen reader's view (AT-SPI on the desktop's accessibility bus): the
# server list is called "Servers" and its rows read as the columns show them,
# with a real server on the LAN; every control of the window and of the
# preferences dialog has a name, and the delay field is named and labelled by
# the text beside it. The dialog is opened and closed through the buttons'
# actions, as a screen reader user does.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

lan_desktop --a11y
lan_server red 10.77.0.11 "Red Base" oa_dm1 0 +set sv_maxclients 8
lan_wait_server 10.77.0.11 c

brightmere_start_in c "$BRIGHTMERE_BIN"
show_window

timeout -k 5 150 /usr/bin/python3 "$here/screen_reader.py" "Red Base" oa_dm1 "Free for All" "0/8" ||
  fail "the screen reader did not read what it should"
echo PASS
