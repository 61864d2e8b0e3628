#!/usr/bin/env bash
# A short visit: "Game start" shows the match with "Ready" and the player's
# red glyph, Escape (even held long) goes back to the menu without quitting,
# the count arrows change the count label and change it back, and Escape in
# the menu quits with status 0.
. "$(dirname "$0")/lib.sh"
e2e_begin play "$@"

COUNT_NUMBER=312,158,366,194 # between the count's arrows: the number

start_xvfb
start_game
find_window
wait_shot 30 "the menu is shown" menu_shown
count_before=$(keep_shot count-before)

start_match_ready
save_png docs/screenshots/ready.png
has_count 32,32,230,63 white 0 30 || fail "the menu labels are gone in a match: got ${GOT}"
ok "no menu labels in the match"
# The player's glyph shows from the "Ready" picture on; that picture counts
# too, since a match can end within a frame or two of its countdown.
if player_shown; then ok "the player's red glyph is shown"; else wait_shot 10 "the player's red glyph is shown" player_shown; fi

# Escape held far longer than a frame: the match ends and the menu does not
# take the same press as a quit.
press_key Escape 0.5
wait_shot 20 "Escape returns to the menu" menu_shown
sleep 0.3
game_running || fail "Escape held from the match into the menu quit the game (status: $(wait "$GAME_PID"; echo $?))"
ok "the Escape that left the match did not quit"

# count -> changes the number; count <- brings back the very same picture.
changed_from() { pix_on_shot "diff:$1:$COUNT_NUMBER"; GOT="${PIX_ANSWERS[0]} pixels changed"; [ "${PIX_ANSWERS[0]}" -gt 20 ]; }
same_as() { pix_on_shot "diff:$1:$COUNT_NUMBER"; GOT="${PIX_ANSWERS[0]} pixels differ"; [ "${PIX_ANSWERS[0]}" -eq 0 ]; }
# The stage picture is back as before the match (stage 0), count still 4.
wait_shot 10 "the count reads as before the match" same_as "$count_before"
click_until 10 "count -> changes the count label" 400 175 changed_from "$count_before"
click_until 10 "count <- gives back the first count label" 291 175 same_as "$count_before"

press_key Escape
expect_exit 0 20 "Escape in the menu quits"
expect_quiet_stderr "the game's run"
