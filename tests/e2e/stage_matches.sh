#!/usr/bin/env bash
# Matches on two stages with gimmicks, looked at after the countdown: stage
# 13's blocks, blinking warp areas and shrinking arena; stage 10's moving warp
# areas and blocks, away from their start places and mirrored through the
# centre. After each match the menu shows the stage in its start state again.
. "$(dirname "$0")/lib.sh"
e2e_begin stage_matches "$@"

WARP=64,64,255
WARP_LIT=192,192,255
BLOCK=160,160,160

# count_points COLOURS X,Y...: sets POINTS to how many of the points show one
# of COLOURS (|-separated), and GOT to the colours seen.
count_points() {
    local colours=$1 n=0 p seen=""
    shift
    local queries=()
    for p in "$@"; do queries+=("at:$p"); done
    local answers
    answers=$(pix "${queries[@]}") || fail "pix.py on $SHOT"
    local i=1 c
    for c in $answers; do
        seen+="(${!i})=$c "
        case "|$colours|" in *"|$c|"*) n=$((n + 1)) ;; esac
        i=$((i + 1))
    done
    GOT=$seen
    POINTS=$n
}

back_to_menu() {
    press_key Escape
    wait_shot 20 "Escape returns to the menu" menu_shown
}

start_xvfb
start_game
find_window
wait_shot 30 "the menu is shown" menu_shown
click_until 10 "stage <- from stage 0 gives stage 14" 47 240 is_rgb 500 100 192,160,224
click_until 10 "stage <- gives stage 13" 47 240 is_rgb 500 100 255,192,0

# ---- stage 13 -------------------------------------------------------------------
play_past_countdown
BLOCKS13="320,150 320,330 200,240 440,240"
WARPS13="200,150 200,330 440,150 440,330"
count_points "$BLOCK" $BLOCKS13
[ "$POINTS" -ge 3 ] || fail "stage 13: blocks $BLOCK at 3 of $BLOCKS13 (a glyph may cover one), got $POINTS: $GOT"
ok "stage 13: the blocks stand at their places ($POINTS of 4)"
count_points "$WARP|$WARP_LIT" $WARPS13
[ "$POINTS" -ge 3 ] || fail "stage 13: warp areas in $WARP or $WARP_LIT at 3 of $WARPS13, got $POINTS: $GOT"
ok "stage 13: the warp areas stand at their places ($POINTS of 4)"
check_count 80,60,559,419 255,192,0 50000 "stage 13: the arena in its colour"
# From frame 70 on the arena loses a pixel on every side every ten frames: by
# frame 90 its first two columns show the outer colour.
check_count 80,60,81,419 128,64,0 500 "stage 13: the arena has shrunk"
save_png docs/screenshots/stage13.png

# The warp areas blink: both colours show within a few seconds, in a
# running match (a result picture stands still: that match is left and
# another one started).
seen_dark=0
seen_lit=0
end=$(($(date +%s) + 40))
while [ "$seen_dark" = 0 ] || [ "$seen_lit" = 0 ]; do
    [ "$(date +%s)" -lt "$end" ] ||
        fail "stage 13: the warp areas blink between $WARP and $WARP_LIT (dark seen: $seen_dark, lit seen: $seen_lit; last: $GOT)"
    shot
    if big_text_shown; then
        log "stage 13: the match has ended; starting another one"
        leave_result "stage 13: "
        play_past_countdown
        continue
    fi
    count_points "$WARP" $WARPS13
    [ "$POINTS" -ge 3 ] && seen_dark=1
    count_points "$WARP_LIT" $WARPS13
    [ "$POINTS" -ge 3 ] && seen_lit=1
    # Do not fall into step with the blinking.
    sleep "0.0$((RANDOM % 10))"
done
ok "stage 13: the warp areas blink between $WARP and $WARP_LIT"

back_to_menu
# The menu shows the stage as at frame 0: warp areas dark, centre point in
# its pushing colour.
check_rgb 200 140 "$WARP" "stage 13 after the match: warp area at (200,150) back in $WARP"
check_rgb 440 150 "$WARP" "stage 13 after the match: warp area at (440,150) back in $WARP"
check_count 304,224,335,255 255,192,160 300 "stage 13 after the match: the centre point in its pushing colour"

click_until 10 "stage <- gives stage 12" 47 240 is_rgb 500 100 255,255,255
click_until 10 "stage <- gives stage 11" 47 240 is_rgb 500 100 128,0,128
click_until 10 "stage <- gives stage 10" 47 240 is_rgb 500 100 255,255,224

# ---- stage 10 -------------------------------------------------------------------
# Start places: warp areas (400,300) and (240,180), blocks (160,360) and
# (480,120), each 32 x 32.
START10="384,284,415,315 224,164,255,195 144,344,175,375 464,104,495,135"
play_past_countdown
# Between frames 90 and 247 every moving area is at least 90 px from its
# start and none passes over another's start place.
for r in $START10; do
    has_count "$r" "$BLOCK" 0 0 && has_count "$r" "$WARP" 0 0 && has_count "$r" "$WARP_LIT" 0 0 ||
        fail "stage 10: the start place ($r) shows arena or a glyph, no area: got $GOT"
done
ok "stage 10: the moving areas have left their start places"
check_count 80,60,559,419 "$BLOCK" 1000 "stage 10: the two blocks are elsewhere in the arena"
warps=$(($(pix "count:80,60,559,419:$WARP") + $(pix "count:80,60,559,419:$WARP_LIT")))
[ "$warps" -ge 1000 ] || fail "stage 10: the two warp areas elsewhere in the arena: expected 1000 pixels, got $warps"
ok "stage 10: the two warp areas are elsewhere in the arena ($warps pixels)"
# The second block moves as the mirror image of the first through the
# centre, so together they lie symmetric about (319.5, 239.5).
box=$(pix "bbox:80,60,559,419:$BLOCK")
IFS=, read -r x1 y1 x2 y2 <<<"$box"
dx=$((x1 + x2 - 639))
dy=$((y1 + y2 - 479))
[ "${dx#-}" -le 8 ] && [ "${dy#-}" -le 8 ] ||
    fail "stage 10: the blocks lie symmetric about the centre: their box ($box) is off by ($dx,$dy)"
ok "stage 10: the blocks mirror each other through the centre (box $box)"

back_to_menu
# Back in the menu the moving areas stand at their start places again.
for r in 384,284,415,315:$WARP 464,104,495,135:$BLOCK; do
    check_count "${r%:*}" "${r#*:}" 700 "stage 10 after the match: an area back at its start place (${r%:*})"
done

press_key Escape
expect_exit 0 20 "Escape in the menu quits"
expect_quiet_stderr "the game's run"
