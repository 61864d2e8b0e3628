#!/usr/bin/env bash
# Without a sound device the game shows its menu, plays silent and says so in
# one line: no device at all, a driver or device that is not there, and a
# sound server that takes the connection and never answers (the device's
# opening is given up after a few seconds). Each case: the menu within
# MENU_SECS, that one line and no other, Escape quits with status 0. With no
# data/ either, that is said as well.
. "$(dirname "$0")/lib.sh"
e2e_begin sound_device "$@"

MENU_SECS=20  # a few seconds for the device, and a wide margin for a busy machine
LINE='^zentrovar: no sound device \(.+\); playing silent$'

# The mute server: a PulseAudio socket that takes connections and says nothing.
MUTE_RUNTIME=$E2E_TMP/mute-runtime
"$PY" "$E2E_DIR/mute_server.py" "$MUTE_RUNTIME/pulse/native" &
e2e_cleanup_add $!
wait_until 10 "the mute server listens" test -S "$MUTE_RUNTIME/pulse/native"
EMPTY_RUNTIME=$E2E_TMP/empty-runtime
mkdir -p "$EMPTY_RUNTIME"

# WHAT|VAR=VALUE ...|what the line says in its brackets (an extended regex)
CASES=(
    "a sound server that never answers|XDG_RUNTIME_DIR=$MUTE_RUNTIME SDL_AUDIODRIVER=|did not open within"
    "PULSE_SERVER naming a server that never answers|PULSE_SERVER=unix:$MUTE_RUNTIME/pulse/native SDL_AUDIODRIVER=pulseaudio|did not open within"
    "no sound server|XDG_RUNTIME_DIR=$EMPTY_RUNTIME PULSE_SERVER=unix:$EMPTY_RUNTIME/none SDL_AUDIODRIVER=pulseaudio|."
    "SDL_AUDIODRIVER naming a missing driver|SDL_AUDIODRIVER=nosuchdriver|nosuchdriver"
    "an ALSA device that is not there|SDL_AUDIODRIVER=alsa AUDIODEV=hw:97,0|."
)

start_xvfb

# silent_start WHAT VAR=VALUE...: the menu within MENU_SECS; sets MENU_MS.
silent_start() {
    local what=$1 t0
    shift
    t0=$(date +%s%N)
    start_game "$@"
    find_window "$MENU_SECS"
    wait_shot "$MENU_SECS" "$what: the menu is shown" menu_shown
    MENU_MS=$((($(date +%s%N) - t0) / 1000000))
}

for entry in "${CASES[@]}"; do
    IFS='|' read -r what vars reason <<<"$entry"
    # shellcheck disable=SC2086  # the variables are words
    silent_start "$what" $vars
    press_key Escape
    expect_exit 0 20 "$what: Escape in the menu quits"
    [ "$(wc -l <"$GAME_ERR")" = 1 ] && grep -E -q "$LINE" "$GAME_ERR" && grep -E -q "\(.*$reason.*\)" "$GAME_ERR" ||
        fail "$what: one line \"zentrovar: no sound device (...$reason...); playing silent\" on stderr, got: $(head -c 400 "$GAME_ERR")"
    ok "$what: the menu after $MENU_MS ms; $(cat "$GAME_ERR")"
done

# No device and no data/ anywhere: both are said.
mkdir -p "$E2E_TMP/lone/bin" "$E2E_TMP/elsewhere"
cp "$ZV_BIN" "$E2E_TMP/lone/bin/zentrovar"
ZV_BIN=$E2E_TMP/lone/bin/zentrovar
silent_start "no device, no data/" -C "$E2E_TMP/elsewhere" SDL_AUDIODRIVER=nosuchdriver
press_key Escape
expect_exit 0 20 "no device, no data/: Escape in the menu quits"
[ "$(wc -l <"$GAME_ERR")" = 2 ] && grep -E -q "$LINE" "$GAME_ERR" && grep -q '^zentrovar: no data/ folder with sound files in ' "$GAME_ERR" ||
    fail "no device, no data/: the two lines, got: $(head -c 400 "$GAME_ERR")"
ok "no device, no data/: $(tr '\n' ' ' <"$GAME_ERR")"
