#!/usr/bin/env bash
# A tap is never lost: an instant press and release of the button (as
# `xdotool click` and a touchpad's tap-to-click send it) on a menu arrow
# counts exactly once, ten times in ten, and a tapped Escape leaves a match
# ten times in ten. Each tap falls between two of the game's reads of the
# button or the key; the game must remember it.
. "$(dirname "$0")/lib.sh"
e2e_begin tap "$@"

TAPS=10
# The outer colour at (10,10) of stages 0 ... 11: stage k+1 follows a tap on
# the stage arrow in stage k, stage k+2 would be a tap counted twice.
OUTER=(0,128,255 255,192,0 128,128,255 0,0,64 192,192,192 255,64,0 192,0,128 96,112,96 0,160,255 0,64,128
    0,0,0 0,0,0)
# Seconds a tap may take to show: many times what a loaded machine needs.
# Only a lost tap waits this long.
SHOW=8

start_xvfb
start_game
find_window
wait_shot 30 "the menu is shown" menu_shown

# Taps on the stage arrow, each followed at once by a move away.
stage=0
counted=0
for i in $(seq 1 "$TAPS"); do
    # The pointer leaves the arrow at once: the tap counts where it was made.
    timeout 10 xdotool mousemove --window "$GAME_WIN" 347 240 click 1 mousemove --window "$GAME_WIN" 600 450 ||
        fail "xdotool click"
    end=$(($(date +%s) + SHOW))
    while :; do
        shot
        if is_rgb 10 10 "${OUTER[$((stage + 1))]}"; then
            stage=$((stage + 1))
            counted=$((counted + 1))
            break
        fi
        [ $((stage + 2)) -le 10 ] && is_rgb 10 10 "${OUTER[$((stage + 2))]}" &&
            fail "tap $i on the stage arrow was counted twice (stage $stage to $((stage + 2)))"
        if [ "$(date +%s)" -ge "$end" ]; then
            log "tap $i on the stage arrow was lost"
            break
        fi
        sleep 0.1
    done
done
[ "$counted" = "$TAPS" ] || fail "instant clicks on a menu arrow count $TAPS of $TAPS, got $counted"
sleep 0.5
shot
is_rgb 10 10 "${OUTER[$TAPS]}" && is_rgb 500 100 255,255,224 ||
    fail "after $TAPS taps the menu stays at stage $TAPS: $GOT"
ok "instant clicks on a menu arrow: $counted of $TAPS counted, each once"

# Tapped Escape in a match; start_match presses "Game start".
move 600 450
counted=0
for i in $(seq 1 "$TAPS"); do
    start_match "tap $i: "
    timeout 10 xdotool key Escape || fail "xdotool key Escape"
    end=$(($(date +%s) + SHOW))
    while :; do
        shot
        if menu_shown; then
            counted=$((counted + 1))
            break
        fi
        if [ "$(date +%s)" -ge "$end" ]; then
            log "tapped Escape $i was lost"
            press_key Escape
            wait_shot 10 "a held Escape leaves the match" menu_shown
            break
        fi
        sleep 0.1
    done
done
[ "$counted" = "$TAPS" ] || fail "a tapped Escape leaves a match $TAPS times in $TAPS, got $counted"
ok "a tapped Escape leaves a match: $counted of $TAPS"
game_running || fail "the game still runs after the taps"
press_key Escape
expect_exit 0 20 "a held Escape in the menu ends the game"
