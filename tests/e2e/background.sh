#!/usr/bin/env bash
# While another window has the input focus the game stands still, a match
# included, and uses no CPU; with the focus back, the match goes on where it
# stood.
. "$(dirname "$0")/lib.sh"
e2e_begin background "$@"

# The CPU time of the game's main thread (its pid's own task), in clock
# ticks: the thread that runs the frames. The sound thread mixes on in the
# background and is not counted.
main_ticks() { awk '{ print $14 + $15 }' "/proc/$GAME_PID/task/$GAME_PID/stat"; }
STRETCH=4  # seconds each CPU figure is taken over

start_xvfb
start_game
find_window
wait_shot 30 "the menu is shown" menu_shown
# What the main thread uses while the menu runs: the figure to stand still
# against, taken on this machine at this moment, busy or not.
running=$(main_ticks)
sleep "$STRETCH"
running=$(($(main_ticks) - running))

# Another client's window, away from the game's, takes the focus.
xmessage -geometry +0+0 "another window" &
e2e_cleanup_add $!
other_up() { OTHER_WIN=$(timeout 5 xdotool search --class Xmessage 2>/dev/null | head -1); [ -n "$OTHER_WIN" ]; }
wait_until 20 "the other window appears" other_up
focus_game

# A match can end between the end of its countdown and the focus change; its
# result then stands still for a reason of its own, so a new match is taken.
for try in 1 2 3; do
    play_past_countdown
    timeout 5 xdotool windowfocus "$OTHER_WIN" || fail "focusing the other window"
    # The focus change reaches the game within a frame or two (longer on a
    # busy machine): the picture then stops, and so does its main thread. A
    # game that a busy machine merely holds up for a moment still has used
    # the CPU over a second; one that has stopped has not.
    PREV_SHOT=""
    picture_stops() {
        local now=${EPOCHREALTIME/./} ticks changed=1
        [ -z "$PREV_SHOT" ] || [ $((now - PREV_AT)) -ge 1000000 ] || { GOT=${LAST_GOT:-nothing}; return 1; }
        ticks=$(main_ticks)
        [ -n "$PREV_SHOT" ] && pix_on_shot "diff:$PREV_SHOT:0,0,639,479" && changed=${PIX_ANSWERS[0]}
        GOT="$changed pixels changed, $((ticks - ${PREV_TICKS:-0})) ticks of the main thread in a second"
        LAST_GOT=$GOT
        [ -n "$PREV_SHOT" ] && [ "$changed" -eq 0 ] && [ $((ticks - PREV_TICKS)) -le 1 ] && return 0
        PREV_SHOT=$(keep_shot previous)
        PREV_AT=$now
        PREV_TICKS=$ticks
        return 1
    }
    wait_shot 20 "without the focus the picture stops" picture_stops
    big_text_shown || break
    [ "$try" -lt 3 ] || fail "three matches in a row ended before the focus left the game"
    log "the match ended before the focus left the game; starting another one"
    focus_game
    leave_result
done
frozen=$(keep_shot frozen)
ticks=$(main_ticks)
sleep "$STRETCH"
used=$(($(main_ticks) - ticks))
shot
GOT="$(pix "diff:$frozen:0,0,639,479") pixels changed"
[ "${GOT%% *}" -eq 0 ] || fail "the match stands still without the focus: $GOT in $STRETCH s"
ok "the match stands still without the focus"
# A loop that goes on drawing (at whatever speed a busy machine leaves it)
# uses a good share of the running figure; a loop that waits for events uses
# next to nothing.
[ $((used * 4)) -le "$running" ] ||
    fail "the game waits without using the CPU: its main thread used $used ticks in $STRETCH s," \
        "against $running ticks in the running menu (at most a quarter expected)"
ok "no CPU used in the background (main thread: $used ticks in $STRETCH s, $running in the running menu)"

focus_game
moved() { pix_on_shot "diff:$frozen:0,0,639,479"; GOT="${PIX_ANSWERS[0]} pixels changed"; [ "${PIX_ANSWERS[0]}" -gt 0 ]; }
wait_shot 20 "with the focus back the match goes on" moved
"$PY" "$E2E_DIR/wm_close.py" "$GAME_WIN" || fail "sending WM_DELETE_WINDOW"
expect_exit 0 20 "closed after the match went on"
