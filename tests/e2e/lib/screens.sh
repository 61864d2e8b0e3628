# The game's screens and the ways between them: the menu, a match (its
# countdown, its play, its result) and back. Predicates look at SHOT and set
# GOT. Sourced by tests/e2e/lib.sh.

# The menu: the "Game start" label's white face and black edge in its box.
menu_shown() {
    pix_on_shot count:32,32,230,63:white count:32,32,230,63:dark
    local face=${PIX_ANSWERS[0]} edge=${PIX_ANSWERS[1]}
    GOT="$face pixels of white and $edge of dark in (32,32,230,63)"
    [ "$face" -ge 150 ] && [ "$edge" -ge 100 ]
}

# A match on the screen, from its first frame to its result: the menu's
# labels are gone and the arena is drawn. Every label begins at x 32; from
# there to x 63 (left of the arena, where no glyph of a character in it
# reaches) a match shows only the outer colour, the pixel at (10,10), and
# the arena's rectangle shows little of that colour.
MENU_LABELS_LEFT=32,32,63,383
match_shown() {
    pix_on_shot "count:$MENU_LABELS_LEFT:white" "count:80,60,559,419:!@10,10"
    local labels=${PIX_ANSWERS[0]} arena=${PIX_ANSWERS[1]}
    GOT="$labels white pixels of the menu's labels in ($MENU_LABELS_LEFT), $arena pixels of the arena drawn"
    [ "$labels" -eq 0 ] && [ "$arena" -ge 100000 ]
}

# A large white (255,255,255) text in the middle of the screen: "Ready",
# "Fight!" or a result.
big_text_shown() { has_count 224,200,440,280 255,255,255 700; }
# "Ready" at (240,208) leaves the columns left of x 238 free; "Fight!" at
# (224,208) does not.
ready_shown() { big_text_shown && has_count 224,200,237,280 255,255,255 0 0; }
no_big_text() { has_count 224,200,440,280 255,255,255 0 60; }

# The same as conditions of pix.py watch: a match on the screen; "Ready" in
# it; a match past its countdown (frame 90 or later: no "Ready" or "Fight!",
# nor a result yet).
MATCH_SHOWN=("count:$MENU_LABELS_LEFT:white<=0" "count:80,60,559,419:!@10,10>=100000")
READY_SHOWN=("${MATCH_SHOWN[@]}" "count:224,200,440,280:255,255,255>=700" "count:224,200,237,280:255,255,255<=0")
PAST_COUNTDOWN=("${MATCH_SHOWN[@]}" "count:224,200,440,280:255,255,255<=60")

# The player's red glyph is visible somewhere.
player_shown() { has_count 0,0,639,479 255,0,0 40; }

# start_match [WHAT]: presses "Game start" and waits for the match on the
# screen; the pointer then rests at the arena's centre, where the player's
# glyph stays in for long.
start_match() {
    THEN_MOVE="320 240" click_until 20 "${1:-}\"Game start\" starts a match" 100 45 match_shown
}

# start_match_ready [WHAT]: start_match that sees "Ready" as well. "Ready"
# stands for the first 60 frames of a match, about a second: the window is
# watched from before the press (click_watch), so a busy machine cannot
# hide it between two screenshots.
start_match_ready() {
    THEN_MOVE="320 240" click_watch 20 "${1:-}\"Game start\" shows \"Ready\"" 100 45 "${READY_SHOWN[@]}"
}

# leave_result [WHAT]: a new click (away from every menu box) leaves the
# result screen for the menu.
leave_result() {
    click_until 20 "${1:-}a click leaves the result for the menu" 600 450 menu_shown
}

# play_past_countdown [WHAT]: starts a match and sets SHOT to its first
# picture past the countdown (no "Ready" or "Fight!": match frame 90 or a
# few frames later, however busy the machine is, for the window is watched
# from the click on). A match can end that early; its result (a big text on
# a picture that stands still) is then left with a click and a new match
# started, up to three times. PLAYER_SEEN tells whether the player's glyph
# showed on one of the pictures.
# shellcheck disable=SC2034  # PLAYER_SEEN is for the calling script
play_past_countdown() {
    local what=${1:-}
    PLAYER_SEEN=0
    for _ in 1 2 3; do
        if THEN_MOVE="320 240" watch_click 30 100 45 "${PAST_COUNTDOWN[@]}" "?count:0,0,639,479:255,0,0>=40"; then
            [ "$WATCH_SEEN" = 1 ] && PLAYER_SEEN=1
            ok "${what}a match started and ran past its countdown (frame 90) ($GOT)"
            return 0
        fi
        menu_shown && fail "${what}\"Game start\" starts a match: the menu is still shown ($GOT)"
        big_text_shown || fail "${what}a match runs past its countdown (frame 90): $GOT"
        log "${what}the match ended before frame 90; starting another one"
        leave_result "$what"
    done
    fail "${what}three matches in a row ended before frame 90"
}
