#!/usr/bin/env bash
# The sound's libraries (PulseAudio's client and its codecs) are loaded when
# the first sound is played, not at start: the program idle with no server
# on the LAN (two refreshes gone out) has none of them mapped; when a real server comes up, the sound is heard whole
# on the sound server's null sink, and the libraries are there from then on.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

lan_desktop --sound
sound_record_start "$HARNESS_TMP/heard.wav"
brightmere_start_in c "$BRIGHTMERE_BIN"
tray_icon_window brightmere 30 >/dev/null || fail "no tray icon appeared"

# The libraries of the sound that the process has mapped.
_sound_libraries() {
  { grep -oE 'lib(Qt6Multimedia|pulse|Qt6Network)[^/ ]*\.so[.0-9]*' "/proc/$BRIGHTMERE_PID/maps" || true; } | sort -u
}
# The datagrams sent in the client's namespace: the program's queries, four
# copies (ports 27960 to 27963) a refresh.
_sent() { lan_exec c awk '$1 == "Udp:" && $2 ~ /^[0-9]+$/ {print $5}' /proc/net/snmp; }
_two_refreshes() { [ "$(_sent)" -ge 8 ]; }
wait_until 30 _two_refreshes || fail "the program sent no two refreshes' queries ($(_sent) datagrams)"
loaded=$(_sound_libraries)
[ -z "$loaded" ] || fail "idle, with no sound played, the program has mapped: $(tr '\n' ' ' <<<"$loaded")"

# Streams on the sound server: the recorder's keep-alive, and the program's
# while its sound plays.
_streams() { pactl list short sink-inputs | grep -c . || true; }
before=$(_streams)
lan_server red 10.77.0.11 "Red Base" oa_dm1 0
lan_wait_server 10.77.0.11 c
_pulse_loaded() { _sound_libraries | grep -q libpulse-simple; }
wait_until 30 _pulse_loaded || fail "PulseAudio's client was not loaded for the new server's sound"
echo "loaded for the sound: $(_sound_libraries | tr '\n' ' ')"
_playing() { [ "$(_streams)" -gt "$before" ]; }
_played() { [ "$(_streams)" -le "$before" ]; }
wait_until 10 _playing || fail "no stream of the program's sound on the sound server"
wait_until 10 _played || fail "the program's sound did not end"
sound_record_stop
python3 "$here/../lan/serverlist_sound.py" "$here/../../res/sounds/129.wav" "$HARNESS_TMP/heard.wav" --count 1 ||
  fail "the new server's sound was not heard whole"
kill -0 "$BRIGHTMERE_PID" || fail "the program ended"
# The sound's file, in the user's runtime folder, carries the program's name.
sound_files=$(cd "$XDG_RUNTIME_DIR" && ls -d -- *.wav 2>/dev/null || true)
grep -qxE 'brightmere-[A-Za-z0-9]{6}\.wav' <<<"$sound_files" ||
  fail "no sound file named after the program in the runtime folder (there: $(tr '\n' ' ' <<<"$sound_files"))"
_pulse_loaded || fail "PulseAudio's client was let go after the sound"
# The sound needs neither Qt Multimedia nor Qt Network (with Kerberos and
# the proxy library), which Qt Multimedia would have brought.
! _sound_libraries | grep -qE 'Qt6Multimedia|Qt6Network' ||
  fail "the sound brought $(_sound_libraries | grep -E 'Qt6Multimedia|Qt6Network' | tr '\n' ' ')"
echo PASS
