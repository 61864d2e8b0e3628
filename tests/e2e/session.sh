#!/usr/bin/env bash
# A whole session as a person plays it: choose glyph, count, both volumes (one
# of them by holding the arrow) and stage; play a match to its result while
# steering; leave the result with a new click; play a second match on another
# stage and leave it with Escape; quit with Escape. Screens are checked on the
# way, and the captured sound holds the menu music, the stage music, the
# result jingle and the silence after it.
. "$(dirname "$0")/lib.sh"
e2e_begin session "$@"

KIND_GLYPH=276,94,346,130     # between the kind arrows: the player's glyph
COUNT_NUMBER=312,158,366,194  # between the count arrows: the count
BGM_NUMBER=224,286,300,321    # the music volume; the effects volume is the
SE_SHIFT=0,64                 # same rectangle 64 rows lower, in the same font
RESULT_TEXT=224,200,440,280

AUDIO=$E2E_TMP/session.raw
start_xvfb
start_game SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO"
find_window

# ---- menu ------------------------------------------------------------------------
wait_shot 30 "the menu is shown" menu_shown
audio_at=$(audio_size "$AUDIO")
check_rgb 10 10 0,128,255 "menu: stage 0's outer colour"
check_rgb 500 100 0,192,0 "menu: stage 0's arena"
audio_check_soon "$AUDIO" "$audio_at" 1.0 "menu: the menu music plays"

# changed_from FILE RECT: the rectangle differs from FILE's.
changed_from() { pix_on_shot "diff:$1:$2"; GOT="${PIX_ANSWERS[0]} pixels changed in ($2)"; [ "${PIX_ANSWERS[0]}" -gt 20 ]; }
# volumes_differ / volumes_alike: the two volume numbers as drawn.
volumes_differ() { pix_on_shot "shift:$BGM_NUMBER:$SE_SHIFT"; GOT="${PIX_ANSWERS[0]} pixels differ"; [ "${PIX_ANSWERS[0]}" -gt 20 ]; }
volumes_alike() { pix_on_shot "shift:$BGM_NUMBER:$SE_SHIFT"; GOT="${PIX_ANSWERS[0]} pixels differ"; [ "${PIX_ANSWERS[0]}" -eq 0 ]; }

shot
before=$(keep_shot menu-start)
volumes_alike || fail "menu: both volumes read 128 at the start, drawn alike: got $GOT"
ok "menu: both volumes are drawn alike at the start"

click_until 10 "kind -> changes the player's glyph" 367 111 changed_from "$before" "$KIND_GLYPH"
click_until 10 "count -> changes the count" 400 175 changed_from "$before" "$COUNT_NUMBER"

# Effects volume: -> changes it, <- brings back exactly the music volume's
# picture (both 128), -> again makes it 129.
click_until 10 "effects -> changes the effects volume" 315 367 volumes_differ
click_until 10 "effects <- gives 128 again" 203 367 volumes_alike
click_until 10 "effects -> gives 129" 315 367 volumes_differ
shot
before=$(keep_shot volumes-before)
# Held for 1.2 s the music -> repeats: the volume moves past 129 (it differs
# from 128 and from the effects volume's 129).
click 315 303 1.2
bgm_moved() { changed_from "$before" "$BGM_NUMBER" && volumes_differ; }
wait_shot 10 "holding music -> changes the music volume by more than 1" bgm_moved

click_until 10 "stage -> gives stage 1" 347 240 is_rgb 10 10 255,192,0
check_rgb 500 100 192,128,64 "menu: stage 1's arena"

# ---- first match, played to its result -----------------------------------------
play_past_countdown
[ "$PLAYER_SEEN" = 1 ] || fail "match: the player's red glyph shows (not seen in the countdown)"
ok "match: the player's red glyph is shown"
audio_at=$(audio_size "$AUDIO")
check_count 80,60,559,419 192,128,64 50000 "match: stage 1's arena"
check_count 80,60,559,419 160,160,160 2500 "match: stage 1's blocks"
# The computer characters 1 to 4 are blue, green, yellow and magenta.
computers=0
for c in 0,0,255 0,255,0 255,255,0 255,0,255; do
    computers=$((computers + $(pix "count:0,0,639,479:$c")))
done
[ "$computers" -ge 100 ] || fail "match: computer glyphs expected, got $computers pixels of their colours"
ok "match: computer glyphs are shown ($computers pixels)"
save_png docs/screenshots/match.png
# The stage music started at frame 60.
audio_check "$AUDIO" "$audio_at" 1.5 "match: the stage music plays"

# Steer the player round the centre until the result shows, under a watch
# that brackets the moment it came by the captured sound's length (when the
# very first picture shows it, the result came at some unknown time before:
# 0).
CIRCLE=("420,240" "391,311" "320,340" "249,311" "220,240" "249,169" "320,140" "391,169")
step=0
watch_begin 150 "count:$RESULT_TEXT:255,255,255>=700" "size:$AUDIO"
while watching; do
    p=${CIRCLE[$((step % 8))]}
    move "${p%,*}" "${p#*,}"
    step=$((step + 1))
    sleep 0.2
done
watch_end || fail "the match ends with a result within 150 s: $GOT"
read -r result_lower result_upper <<<"$WATCH_SIZES"
result_shot=$(keep_shot result)
log "the result shows after $step pointer moves"
save_png docs/screenshots/result.png

# The outcome: "Win!" is drawn from x 248, "Lose!" and "Draw!" from 240 (their
# first white pixels at about 244). A winning player is the one glyph left on
# the screen; a losing one is not drawn.
box=$(pix "bbox:$RESULT_TEXT:255,255,255")
text_left=${box%%,*}
if player_shown; then player=1; else player=0; fi
if [ "$text_left" -ge 247 ]; then
    [ "$player" = 1 ] || fail "result: \"Win!\" (text from x $text_left) but no red player glyph"
    ok "result: \"Win!\" with the player's glyph left"
else
    [ "$text_left" -ge 240 ] || fail "result: text expected from x 240 or 248, got $box"
    [ "$player" = 0 ] || fail "result: \"Lose!\" or \"Draw!\" (text from x $text_left) but the player's glyph is drawn"
    ok "result: \"Lose!\" or \"Draw!\", the player is out"
fi

# The result screen holds still, whatever the pointer does.
move 100 400
sleep 1
shot
still() { GOT="$(pix "diff:$result_shot:0,0,639,479") pixels changed"; [ "${GOT%% *}" -eq 0 ]; }
still || fail "result: the screen holds still: $GOT"
ok "result: the screen holds still"

# Sound after the result (it appeared between result_lower and result_upper):
# the elimination sound that ended the match lasts 0.82 s, the jingle about
# 3.4 s, and the stage music has stopped. So the jingle alone sounds from
# result_upper + 0.85 s to result_lower + 3.3 s, and nothing from
# result_upper + 3.8 s on.
jingle_from=$((result_upper + AUDIO_BYTES_PER_SEC * 85 / 100))
jingle_to=$((result_lower + AUDIO_BYTES_PER_SEC * 33 / 10))
if [ $((jingle_to - jingle_from)) -ge $((AUDIO_BYTES_PER_SEC * 3 / 10)) ]; then
    audio_check "$AUDIO" "$jingle_from" \
        "$(awk -v n=$((jingle_to - jingle_from)) -v r="$AUDIO_BYTES_PER_SEC" 'BEGIN { printf "%.2f", n / r }')" \
        "result: the jingle plays"
else
    log "SKIPPED the jingle check: the result's time is known only to $(((result_upper - result_lower) * 1000 / AUDIO_BYTES_PER_SEC)) ms"
fi
audio_silent "$AUDIO" $((result_upper + AUDIO_BYTES_PER_SEC * 38 / 10)) 0.6 \
    "result: silence once the jingle is over (no stage music, no second jingle)"

# A new click on the start box's place leaves the result; the same press
# does not start a match in the menu.
click_until 10 "a click leaves the result for the menu" 100 45 menu_shown
audio_at=$(audio_size "$AUDIO")
sleep 0.3
shot
menu_shown || fail "the click that left the result started a match: $GOT"
ok "the click that left the result did not start a match"
check_rgb 10 10 255,192,0 "menu: stage 1 is still chosen"
audio_check "$AUDIO" "$audio_at" 1.0 "menu: the menu music plays again"

# ---- second match, left with Escape -----------------------------------------------
click_until 10 "stage -> gives stage 2" 347 240 is_rgb 10 10 128,128,255
click_until 10 "stage -> gives stage 3" 347 240 is_rgb 10 10 0,0,64
play_past_countdown "stage 3: "
check_count 80,60,559,419 255,192,255 50000 "stage 3 match: its arena"
check_count 80,60,559,419 160,160,160 15000 "stage 3 match: its side walls"
press_key Escape
wait_shot 20 "Escape leaves the match for the menu" menu_shown
check_rgb 10 10 0,0,64 "menu: stage 3 is still chosen"

press_key Escape
expect_exit 0 20 "Escape in the menu quits"
expect_quiet_stderr "the game's run"
