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
# The result is the big text on a picture that stands still (during the
# countdown the glyphs move under "Ready" and "Fight!"); a match can end
# before "Fight!" is gone, so look for that, not for the text alone.
PREV_SHOT=""
result_still() {
    big_text_shown || { PREV_SHOT=""; return 1; }
    local changed=1
    if [ -n "$PREV_SHOT" ]; then
        pix_on_shot "diff:$PREV_SHOT:0,0,639,479"
        changed=${PIX_ANSWERS[0]}
        GOT="$changed pixels changed"
    fi
    PREV_SHOT=$(keep_shot previous)
    [ "$changed" -eq 0 ]
}
wait_shot 120 "the match ends with its result standing still" result_still
result_shot=$(keep_shot result)
sleep 1
shot
GOT="$(pix "diff:$result_shot:0,0,639,479") pixels changed"
[ "${GOT%% *}" -eq 0 ] || fail "the result screen stands still for a second: $GOT"
ok "the result screen stands still for a second"
close_game "closed on the result screen"
