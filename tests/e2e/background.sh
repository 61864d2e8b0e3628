#!/usr/bin/env bash
# While another window has the input focus the game stands still, a match
# included, and uses no CPU; with the focus back, the match goes on where it
# stood.
. "$(dirname "$0")/lib.sh"
e2e_begin background "$@"

# utime + stime of the game, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$GAME_PID/stat"; }

start_xvfb
start_game
find_window
wait_shot 30 "the menu is shown" menu_shown

# Another client's window, away from the game's, takes the focus.
xmessage -geometry +0+0 "another window" &
OTHER_PID=$!
other_up() { OTHER_WIN=$(timeout 5 xdotool search --class Xmessage 2>/dev/null | head -1); [ -n "$OTHER_WIN" ]; }
wait_until 20 "the other window appears" other_up
focus_game

# A match can end between the end of its countdown and the focus change; its
# result then stands still for a reason of its own, so a new match is taken.
for try in 1 2 3; do
    play_past_countdown
    timeout 5 xdotool windowfocus "$OTHER_WIN" || fail "focusing the other window"
    sleep 0.5  # the focus change reaches the game within a frame or two
    shot
    big_text_shown || break
    [ "$try" -lt 3 ] || fail "three matches in a row ended before the focus left the game"
    log "the match ended before the focus left the game; starting another one"
    focus_game
    leave_result
done
frozen=$(keep_shot frozen)
ticks=$(cpu_ticks)
sleep 1.5
shot
GOT="$(pix "diff:$frozen:0,0,639,479") pixels changed"
[ "${GOT%% *}" -eq 0 ] || fail "the match stands still without the focus: $GOT in 1.5 s"
ok "the match stands still without the focus"
used=$(($(cpu_ticks) - ticks))
[ "$used" -le 5 ] || fail "the game waits without using the CPU: $used ticks in 1.5 s"
ok "no CPU used in the background ($used ticks in 1.5 s)"

focus_game
moved() { GOT="$(pix "diff:$frozen:0,0,639,479") pixels changed"; [ "${GOT%% *}" -gt 0 ]; }
wait_shot 10 "with the focus back the match goes on" moved
kill "$OTHER_PID" 2>/dev/null
"$PY" "$E2E_DIR/wm_close.py" "$GAME_WIN" || fail "sending WM_DELETE_WINDOW"
expect_exit 0 20 "closed after the match went on"
