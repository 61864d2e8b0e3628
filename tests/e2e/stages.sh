#!/usr/bin/env bash
# The menu picture of each of the fifteen stages, reached with the stage
# arrows: the outer colour, the arena colour, every area in its colour where
# it lies inside the arena, nothing of any area outside the arena, and each
# menu arrow drawn over its hit box.
. "$(dirname "$0")/lib.sh"
e2e_begin stages "$@"

# stage outer arena ; areas as centre-x,centre-y,half-w,half-h=colour
STAGES=(
    "0  0,128,255   0,192,0"
    "1  255,192,0   192,128,64     320,240,16,16=160,160,160 200,150,16,16=160,160,160 200,330,16,16=160,160,160 440,150,16,16=160,160,160 440,330,16,16=160,160,160"
    "2  128,128,255 255,255,255    320,240,120,90=192,192,255"
    "3  0,0,64      255,192,255    -80,240,192,240=160,160,160 720,240,192,240=160,160,160"
    "4  192,192,192 192,255,255    440,330,16,16=64,64,255 200,150,16,16=64,64,255 200,330,16,16=64,64,255 440,150,16,16=64,64,255"
    "5  255,64,0    255,128,64     320,240,16,16=160,160,160 200,150,16,16=160,160,160 200,330,16,16=160,160,160 440,150,16,16=160,160,160 440,330,16,16=160,160,160 190,240,16,16=160,160,160 450,240,16,16=160,160,160 320,140,16,16=160,160,160 320,340,16,16=160,160,160"
    "6  192,0,128   255,160,192    0,240,112,240=64,64,255 640,240,112,240=64,64,255"
    "7  96,112,96   0,160,0        80,240,32,180=64,128,64 560,240,32,180=64,128,64 320,60,240,32=64,128,64 320,420,240,32=64,128,64"
    "8  0,160,255   255,255,255    320,240,16,16=255,192,160"
    "9  0,64,128    128,128,128    320,240,16,16=64,64,64"
    "10 0,0,0       255,255,224    400,300,16,16=64,64,255 240,180,16,16=64,64,255 160,360,16,16=160,160,160 480,120,16,16=160,160,160 320,240,16,16=64,64,64"
    "11 0,0,0       128,0,128      320,240,16,16=64,64,64 200,150,16,16=160,160,160 200,330,16,16=160,160,160 440,150,16,16=160,160,160 440,330,16,16=160,160,160"
    "12 255,255,128 255,255,255    320,240,16,16=255,192,160 240,180,16,16=64,64,255 240,300,16,16=64,64,255 400,180,16,16=64,64,255 400,300,16,16=64,64,255"
    "13 128,64,0    255,192,0      320,240,16,16=255,192,160 200,150,16,16=64,64,255 200,330,16,16=64,64,255 440,150,16,16=64,64,255 440,330,16,16=64,64,255 200,240,16,74=192,192,255 440,240,16,74=192,192,255 320,150,104,16=64,128,64 320,330,104,16=64,128,64 320,150,16,16=160,160,160 320,330,16,16=160,160,160 200,240,16,16=160,160,160 440,240,16,16=160,160,160"
    "14 0,0,0       192,160,224    320,240,16,16=160,160,160"
)

# The parts of the screen outside the arena (80,60)-(559,419) that no menu
# label touches (the labels take the rows y-1 ... y+33 of y = 32, 96, ...,
# 352, from x 32 to about 400).
OUTSIDE_FREE="0,0,639,31 0,420,639,479 0,0,31,479 560,0,639,479
    32,66,79,94 32,130,79,158 32,194,79,222 32,258,79,286 32,322,79,350 32,386,79,419"

# What the menu shows for stage $1 (its row of STAGES): the outer colour at
# two corners, the arena's at two places that no area and no label covers;
# sets GOT.
stage_picture() {
    local row seen
    read -r -a row <<<"${STAGES[$1]}"
    local outer=${row[1]} arena=${row[2]}
    pix_on_shot at:10,10 at:630,470 at:500,100 at:450,370
    seen="${PIX_ANSWERS[*]}"
    GOT="(10,10) (630,470) (500,100) (450,370) show $seen"
    [ "$seen" = "$outer $outer $arena $arena" ]
}

# Every area in its colour over at least 30 % of its part inside the arena
# (labels and later areas cover the rest), and nothing outside the arena but
# the outer colour. One pass of pix.py over the screenshot answers all.
check_stage_areas() {
    local k=$1 row
    read -r -a row <<<"${STAGES[$1]}"
    local outer=${row[1]} area queries=() whats=() mins=()
    for area in "${row[@]:3}"; do
        local geom=${area%=*} colour=${area#*=}
        local cx cy hw hh
        IFS=, read -r cx cy hw hh <<<"$geom"
        local x1=$((cx - hw)) y1=$((cy - hh)) x2=$((cx + hw - 1)) y2=$((cy + hh - 1))
        ((x1 < 80)) && x1=80
        ((y1 < 60)) && y1=60
        ((x2 > 559)) && x2=559
        ((y2 > 419)) && y2=419
        local visible=$(((x2 - x1 + 1) * (y2 - y1 + 1)))
        queries+=("count:$x1,$y1,$x2,$y2:$colour")
        mins+=($((visible * 3 / 10)))
        whats+=("stage $k: the area at ($cx,$cy) shows $colour in ($x1,$y1,$x2,$y2) inside the arena")
    done
    local r
    for r in $OUTSIDE_FREE; do
        queries+=("count:$r:!$outer")
        mins+=(-1)
        whats+=("stage $k: only the outer colour $outer in ($r) outside the arena")
    done
    local answers i=0 n
    answers=$(pix "${queries[@]}") || fail "pix.py on $SHOT"
    while read -r n; do
        if [ "${mins[$i]}" -lt 0 ]; then
            [ "$n" -eq 0 ] || fail "${whats[$i]}: expected no other pixel, got $n"
        else
            [ "$n" -ge "${mins[$i]}" ] || fail "${whats[$i]}: expected at least ${mins[$i]} pixels, got $n"
        fi
        ok "${whats[$i]} ($n)"
        i=$((i + 1))
    done <<<"$answers"
}

STAGE_ARROW_RIGHT="347 240"
STAGE_ARROW_LEFT="47 240"

# go_stage FROM TO ARROW: one press on a stage arrow moves exactly one stage.
go_stage() {
    local from=$1 to=$2 x y
    read -r x y <<<"$3"
    click_until 10 "stage $from -> $to: the menu shows stage $to" "$x" "$y" stage_picture "$to"
    check_stage_areas "$to"
}

start_xvfb
start_game
find_window
wait_shot 30 "stage 0: the menu is shown" menu_shown
wait_shot 10 "stage 0: its picture" stage_picture 0
check_stage_areas 0
save_png docs/screenshots/menu.png

# The arrows stand over their hit boxes: ink of the arrow (white face, black
# edge) inside each box. Checked on stage 0, whose arena has no white.
ARROW_BOXES=(
    "kind <-    240,96,271,127"
    "kind ->    352,96,383,127"
    "count <-   276,160,307,191"
    "count ->   376,160,423,191"
    "stage <-   32,224,63,255"
    "stage ->   332,224,363,255"
    "music <-   188,288,219,319"
    "music ->   276,288,355,319"
    "effects <- 188,352,219,383"
    "effects -> 276,352,355,383"
)
checks=()
for entry in "${ARROW_BOXES[@]}"; do
    name=${entry% *}
    name=${name%"${name##*[! ]}"}
    box=${entry##* }
    checks+=("$box white 30 the $name arrow's face lies in its hit box")
    checks+=("$box dark 30 the $name arrow's edge lies in its hit box")
done
check_counts "${checks[@]}"

for k in $(seq 1 14); do
    go_stage $((k - 1)) "$k" "$STAGE_ARROW_RIGHT"
done
# Both ends wrap around.
go_stage 14 0 "$STAGE_ARROW_RIGHT"
go_stage 0 14 "$STAGE_ARROW_LEFT"
go_stage 14 13 "$STAGE_ARROW_LEFT"

press_key Escape
expect_exit 0 20 "Escape in the menu quits"
