#!/usr/bin/env bash
# Closing the window ends the game with status 0 wherever the player is: in
# the menu, in a match, and on the result screen.
. "$(dirname "$0")/lib.sh"
e2e_begin close "$@"

close_game() {
    "$PY" "$E2E_DIR/wm_close.py" "$GAME_WIN" || fail "sending WM_DELETE_WINDOW"
    expect_exit 0 20 "$1"
    expect_quiet_stderr "the game's run"
}

start_xvfb

start_game
find_window
wait_shot 30 "the menu is shown" menu_shown
close_game "closed in the menu"

start_game
find_window
wait_shot 30 "the menu is shown" menu_shown
start_match
close_game "closed in a match"

# The result: with the pointer far outside the arena the player's glyph runs
# out as soon as the countdown ends, and the match goes on without it until
# one computer is left (by frame 1860 at the latest, about 32 s).
start_game
find_window
wait_shot 30 "the menu is shown" menu_shown
start_match
move 2000 2000
wait_shot 30 "the countdown is over" no_big_text
wait_shot 120 "the match ends with its result" big_text_shown
still() { GOT="$(pix "diff:$1:0,0,639,479") pixels changed"; [ "${GOT%% *}" -eq 0 ]; }
result_shot=$(keep_shot result)
sleep 0.5
wait_shot 5 "the result screen stands still" still "$result_shot"
close_game "closed on the result screen"
