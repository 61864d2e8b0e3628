#!/usr/bin/env bash
# A window that is resized from outside (a tiling window manager, `xdotool
# windowsize`) shows the picture scaled to fit, centred between black bars,
# and takes the pointer through the same scaling: a click on the "Game start"
# the player sees starts a match, at every size.
. "$(dirname "$0")/lib.sh"
e2e_begin resize "$@"

OUTER=0,128,255
ARENA=0,192,0

start_xvfb
start_game
find_window
wait_shot 30 "the menu is shown" menu_shown
# To the screen's corner, so that every size below fits on the 1024 x 768
# screen (a screenshot shows only what is on it).
timeout 10 xdotool windowmove "$GAME_WIN" 0 0 || fail "xdotool windowmove"

# PX X Y: the window pixel where the picture's point (X, Y) is shown, as
# "WX WY", for the picture at (LEFT, TOP) scaled by NUM / 640.
px() { echo "$((LEFT + $1 * NUM / 640)) $((TOP + $2 * NUM / 640))"; }
# pxr X1,Y1,X2,Y2: the same for a rectangle, as pix.py takes it.
pxr() {
    local a b
    IFS=, read -r x1 y1 x2 y2 <<<"$1"
    read -r a b <<<"$(px "$x1" "$y1")"
    read -r c d <<<"$(px "$x2" "$y2")"
    echo "$a,$b,$c,$d"
}
# scale_boxes: the rectangles and the corner the checks below look at, at
# the present scale.
scale_boxes() {
    LABELS_BOX=$(pxr "$MENU_LABELS_LEFT")
    ARENA_BOX=$(pxr 80,60,559,419)
    START_BOX=$(pxr 32,32,230,63)
    CORNER=$(px 10 10 | tr ' ' ,)
}
# A match at the scale (match_shown, scaled): no menu label left of the
# arena, and the arena drawn.
scaled_match() {
    pix_on_shot "count:$LABELS_BOX:white" "count:$ARENA_BOX:!@$CORNER"
    local labels=${PIX_ANSWERS[0]} arena=${PIX_ANSWERS[1]}
    GOT="$labels white pixels of the menu's labels, $arena pixels of the arena drawn"
    [ "$labels" -eq 0 ] && [ "$arena" -ge $((100000 * NUM * NUM / 640 / 640)) ]
}
# The menu at the scale (menu_shown, scaled).
scaled_menu() {
    pix_on_shot "count:$START_BOX:white" "count:$START_BOX:dark"
    local face=${PIX_ANSWERS[0]} edge=${PIX_ANSWERS[1]}
    GOT="$face pixels of white and $edge of dark in ($START_BOX)"
    [ "$face" -ge $((150 * NUM * NUM / 640 / 640)) ] && [ "$edge" -ge $((100 * NUM * NUM / 640 / 640)) ]
}

# Window size, then where the picture lies in it and its width.
while read -r w h left top num what; do
    timeout 10 xdotool windowsize "$GAME_WIN" "$w" "$h" || fail "$what: xdotool windowsize $w $h"
    LEFT=$left TOP=$top NUM=$num
    scale_boxes
    sized() {
        GOT=$(timeout 5 xwininfo -id "$GAME_WIN" | sed -n 's/^ *\(Width\|Height\): //p' | tr '\n' ' ')
        [ "$GOT" = "$w $h " ]
    }
    wait_until 10 "$what: the window is $w x $h" sized
    wait_shot 10 "$what: the menu is drawn at its new scale" scaled_menu
    checks=()
    read -r x y <<<"$(px 0 0)"
    checks+=("$x $y $OUTER $what: the picture's top-left corner at ($x,$y)")
    read -r x y <<<"$(px 500 60)"
    checks+=("$x $y $ARENA $what: the arena's top row at ($x,$y)")
    read -r x y <<<"$(px 639 479)"
    checks+=("$x $y $OUTER $what: the picture's bottom-right corner at ($x,$y)")
    if [ "$left" -gt 0 ]; then
        checks+=("$((left - 1)) $((h / 2)) 0,0,0 $what: a black bar left of the picture")
        checks+=("$((left + num)) $((h / 2)) 0,0,0 $what: a black bar right of the picture")
    fi
    if [ "$top" -gt 0 ]; then
        checks+=("$((w / 2)) $((top - 1)) 0,0,0 $what: a black bar above the picture")
        checks+=("$((w / 2)) $((h - 1)) 0,0,0 $what: a black bar below the picture")
    fi
    check_rgbs "${checks[@]}"
    # "Game start" where the player sees it (the middle of the label).
    read -r x y <<<"$(px 100 45)"
    read -r cx cy <<<"$(px 320 240)"
    THEN_MOVE="$cx $cy" click_until 20 "$what: a click on the \"Game start\" shown at ($x,$y) starts a match" \
        "$x" "$y" scaled_match
    press_key Escape
    wait_shot 20 "$what: Escape returns to the menu" scaled_menu
done <<EOF
960 740 0 10 960 taller and wider: 1.5 times, bars above and below
1000 480 180 0 640 wider only: bars left and right
480 600 0 120 480 smaller: 0.75 times, bars above and below
640 480 0 0 640 back at 640 x 480
EOF

press_key Escape
expect_exit 0 20 "Escape in the menu quits"
expect_quiet_stderr "the game's run"
