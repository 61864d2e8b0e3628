# The game's window as a player sees and drives it: screenshots, pixel
# predicates and checks (tests/e2e/pix.py), and the mouse and keys through
# xdotool. Sourced by tests/e2e/lib.sh.

CLICK_HOLD=${E2E_CLICK_HOLD:-0.12}   # seconds a click holds the button
KEY_HOLD=${E2E_KEY_HOLD:-0.12}       # seconds a key press holds the key

# ---- screenshots and pixels -----------------------------------------------------------

# shot: a screenshot of the game's window into SHOT (a PPM file).
shot() {
    SHOT_N=$((SHOT_N + 1))
    local f="$E2E_TMP/shot-$SHOT_N.ppm"
    if ! timeout 10 import -window "$GAME_WIN" -depth 8 "ppm:$f" 2>/dev/null || [ ! -s "$f" ]; then
        game_running || fail "screenshot: the game has exited"
        fail "screenshot of window $GAME_WIN failed"
    fi
    SHOT=$f
    # Older screenshots are not needed; keep the directory small.
    rm -f "$E2E_TMP/shot-$((SHOT_N - 8)).ppm"
}

# keep_shot NAME: a copy of SHOT that later screenshots do not delete.
keep_shot() {
    cp "$SHOT" "$E2E_TMP/$1.ppm"
    echo "$E2E_TMP/$1.ppm"
}

# save_png DEST: SHOT as PNG, written through a temporary file so that a
# reader never sees half a file. DEST is relative to the repository root; the
# repository's copy (the README's pictures) is only rewritten when
# UPDATE_SCREENSHOTS=1, otherwise the picture goes to the build's
# e2e-screenshots folder.
save_png() {
    local dest=$REPO_ROOT/$1
    if [ "${UPDATE_SCREENSHOTS:-0}" != 1 ]; then
        dest=$(dirname "$ZV_BIN")/e2e-screenshots/$(basename "$1")
    fi
    mkdir -p "$(dirname "$dest")"
    convert "$SHOT" "png:$dest.tmp$$" && mv -f "$dest.tmp$$" "$dest" || fail "saving $1"
    log "saved $1"
}

# pix QUERY...: queries of pix.py on SHOT, one answer a line.
pix() { "$PY" "$E2E_DIR/pix.py" "$SHOT" "$@"; }

# rgb X Y: the pixel of SHOT as R,G,B.
rgb() { pix "at:$1,$2"; }

# ---- predicates (for wait_until and checks); each sets GOT ---------------------------

# is_rgb X Y COLOUR[|COLOUR...]: the pixel of SHOT is one of the colours.
is_rgb() {
    GOT="($1,$2)=$(rgb "$1" "$2")"
    local c
    local IFS='|'
    for c in $3; do
        [ "${GOT#*=}" = "$c" ] && return 0
    done
    return 1
}

# has_count X1,Y1,X2,Y2 PRED MIN [MAX]: the number of matching pixels lies in
# MIN ... MAX.
has_count() {
    local n
    n=$(pix "count:$1:$2") || fail "pix.py count:$1:$2 on $SHOT"
    GOT="$n pixels of $2 in ($1)"
    [ "$n" -ge "$3" ] || return 1
    [ -z "${4:-}" ] || [ "$n" -le "$4" ]
}

# ---- checks on SHOT ---------------------------------------------------------------------

check_rgb() { # X Y COLOUR[|COLOUR] WHAT
    is_rgb "$1" "$2" "$3" || fail "$4: ($1,$2) expected $3, got ${GOT#*=}"
    ok "$4"
}

# check_rgbs "X Y COLOUR[|COLOUR] WHAT"...: check_rgb of each, in one pass
# of pix.py.
check_rgbs() {
    local spec x y colours what queries=() answers i=0 seen c
    for spec in "$@"; do
        read -r x y _ <<<"$spec"
        queries+=("at:$x,$y")
    done
    answers=$(pix "${queries[@]}") || fail "pix.py on $SHOT"
    while read -r seen; do
        read -r x y colours what <<<"${@:$((i + 1)):1}"
        i=$((i + 1))
        local IFS='|' match=0
        for c in $colours; do [ "$seen" = "$c" ] && match=1; done
        unset IFS
        [ $match = 1 ] || fail "$what: ($x,$y) expected $colours, got $seen"
        ok "$what"
    done <<<"$answers"
}

check_count() { # RECT PRED MIN WHAT
    has_count "$1" "$2" "$3" || fail "$4: expected at least $3 pixels of $2 in ($1), got ${GOT%% *}"
    ok "$4 ($GOT)"
}

# check_counts "RECT PRED MIN WHAT"...: check_count of each, in one pass of
# pix.py.
check_counts() {
    local spec rect pred min what queries=() answers i=0 n
    for spec in "$@"; do
        read -r rect pred _ <<<"$spec"
        queries+=("count:$rect:$pred")
    done
    answers=$(pix "${queries[@]}") || fail "pix.py on $SHOT"
    while read -r n; do
        read -r rect pred min what <<<"${@:$((i + 1)):1}"
        i=$((i + 1))
        [ "$n" -ge "$min" ] || fail "$what: expected at least $min pixels of $pred in ($rect), got $n"
        ok "$what ($n pixels of $pred in ($rect))"
    done <<<"$answers"
}

# wait_shot SECONDS WHAT PREDICATE ARGS...: screenshots until PREDICATE holds
# on one of them.
wait_shot() {
    local secs=$1 what=$2
    shift 2
    _shot_then() { shot && "$@" && return 0; return 1; }
    wait_until "$secs" "$what" _shot_then "$@"
    ok "$what"
}

# ---- input -------------------------------------------------------------------------------

# click X Y [HOLD]: presses the left button at (X, Y) of the game's window and
# releases it HOLD seconds later (a long press holds it for seconds). With
# THEN_MOVE="X Y" set, the pointer goes there right after the release.
click() {
    local then=() dest hold=${3:-$CLICK_HOLD}
    if [ -n "${THEN_MOVE:-}" ]; then
        read -r -a dest <<<"$THEN_MOVE"
        then=(mousemove --window "$GAME_WIN" "${dest[@]}")
    fi
    timeout $((10 + ${hold%.*})) xdotool mousemove --window "$GAME_WIN" "$1" "$2" \
        mousedown 1 sleep "$hold" mouseup 1 "${then[@]}" || fail "xdotool click at ($1,$2)"
}

move() { timeout 10 xdotool mousemove --window "$GAME_WIN" "$1" "$2" || fail "xdotool mousemove"; }

# press_key KEY [HOLD]
press_key() {
    timeout 10 xdotool keydown "$1" sleep "${2:-$KEY_HOLD}" keyup "$1" || fail "xdotool key $1"
}

# click_until SECONDS WHAT X Y PREDICATE ARGS...: clicks at (X, Y) and waits
# for PREDICATE. A press that the game cannot have seen (the screen still as
# before after half the time) is given once more; a press that acted shows in
# the picture, so this never doubles an action.
click_until() {
    local secs=$1 what=$2 x=$3 y=$4
    shift 4
    local before="$E2E_TMP/before-click.ppm"
    shot
    cp "$SHOT" "$before"
    click "$x" "$y"
    local half=$((secs / 2)) end
    end=$(($(date +%s%N) + half * 1000000000))
    while [ "$(date +%s%N)" -lt "$end" ]; do
        shot
        if "$@"; then ok "$what"; return 0; fi
        sleep 0.1
    done
    shot
    local changed
    changed=$(pix "diff:$before:0,0,639,479")
    if [ "$changed" = 0 ]; then
        log "the press at ($x,$y) left the screen unchanged after ${half}s; pressing again"
        click "$x" "$y"
    fi
    wait_shot "$((secs - half))" "$what" "$@"
}

# watch_click SECONDS X Y CONDITION...: clicks at (X, Y) while pix.py
# watches the window, from just before the press, for a picture that meets
# the conditions (pix.py watch); SHOT is then that picture (or the last one
# grabbed), GOT pix.py's account, WATCH_SEEN its "seen:" answers. Returns 0
# when the conditions were met, 1 when SECONDS ran out first. A picture that
# stands only a moment cannot slip between two screenshots this way: the
# watch grabs some 40 pictures a second and gives the longest gap.
watch_click() {
    local secs=$1 x=$2 y=$3
    shift 3
    SHOT_N=$((SHOT_N + 1))
    local out="$E2E_TMP/shot-$SHOT_N.ppm" said="$E2E_TMP/watch-$SHOT_N.out" watcher rc
    "$PY" "$E2E_DIR/pix.py" watch "$GAME_WIN" "$secs" "$out" "$@" >"$said" 2>&1 &
    watcher=$!
    e2e_cleanup_add "$watcher"
    _watching() { GOT=$(head -n 1 "$said"); [ "$GOT" = watching ] && return 0; alive "$watcher" || return 2; return 1; }
    wait_until 30 "pix.py watches the window" _watching
    click "$x" "$y"
    wait "$watcher"
    rc=$?
    GOT=$(tail -n 1 "$said")
    WATCH_SEEN=$(sed -n 's/^seen: //p' "$said")
    [ -s "$out" ] && SHOT=$out
    [ $rc -le 1 ] || fail "pix.py watch: $GOT"
    return $rc
}

# click_watch SECONDS WHAT X Y CONDITION...: watch_click, failing with WHAT
# when the conditions are not met.
click_watch() {
    local secs=$1 what=$2
    shift 2
    watch_click "$secs" "$@" || fail "$what: $GOT"
    ok "$what ($GOT)"
}
