# The game's window as a player sees and drives it: screenshots, pixel
# predicates and checks (tests/e2e/pix.py), and the mouse and keys through
# xdotool. Sourced by tests/e2e/lib.sh.

CLICK_HOLD=${E2E_CLICK_HOLD:-0.12}   # seconds a click holds the button
KEY_HOLD=${E2E_KEY_HOLD:-0.12}       # seconds a key press holds the key

# ---- pix.py: one process for the whole test ------------------------------------------

# Screenshots and their pixels go through one `pix.py serve`, a coprocess of
# the test's shell (started with its first screenshot): a look at the screen
# costs a grab, not the start of a program, which counts on a busy machine.
PIX_PID=""
pix_start() {
    [ -z "$PIX_PID" ] || return 0
    coproc PIX_SERVER { exec "$PY" "$E2E_DIR/pix.py" serve; }
    PIX_PID=$PIX_SERVER_PID
    exec {PIX_IN}>&"${PIX_SERVER[1]}" {PIX_OUT}<&"${PIX_SERVER[0]}"
    e2e_cleanup_add "$PIX_PID"
}

# pix_ask SOURCE QUERY...: one request to the server (pix.py serve), or to
# a pix.py of its own while there is no server; sets PIX_ANSWERS to the
# answers, or returns 1 with PIX_ERROR saying what failed. Starts no program
# when the server runs.
pix_ask() {
    PIX_ANSWERS=()
    PIX_ERROR=""
    if [ -z "$PIX_PID" ]; then
        mapfile -t PIX_ANSWERS < <("$PY" "$E2E_DIR/pix.py" "$@" 2>"$E2E_TMP/pix.err"; echo "rc=$?")
        [ "${PIX_ANSWERS[-1]}" = rc=0 ] && { unset 'PIX_ANSWERS[-1]'; return 0; }
        PIX_ERROR=$(cat "$E2E_TMP/pix.err")
        return 1
    fi
    alive "$PIX_PID" || { PIX_ERROR="pix.py: the server has ended"; return 1; }
    local IFS=$'\t' line
    printf '%s\n' "$*" >&"$PIX_IN"
    while IFS= read -r line <&"$PIX_OUT"; do
        case $line in
        .) [ -z "$PIX_ERROR" ]; return ;;
        '!'*) PIX_ERROR=${line#!} ;;
        *) PIX_ANSWERS+=("$line") ;;
        esac
    done
    PIX_ERROR="pix.py: the server has ended"
    return 1
}

# ---- screenshots and pixels -----------------------------------------------------------

# shot: a screenshot of the game's window into SHOT (a PPM file).
# The files go round sixteen names: keep_shot keeps one for longer.
shot() {
    SHOT_N=$((SHOT_N + 1))
    local f="$E2E_TMP/shot-$((SHOT_N % 16)).ppm"
    pix_start
    if ! pix_ask "x:$GAME_WIN@$DISPLAY" "save:$f" || [ ! -s "$f" ]; then
        game_running || fail "screenshot: the game has exited"
        fail "screenshot of window $GAME_WIN failed: $PIX_ERROR"
    fi
    SHOT=$f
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
pix() {
    pix_ask "$SHOT" "$@" || { echo "$PIX_ERROR" >&2; return 1; }
    printf '%s\n' "${PIX_ANSWERS[@]}"
}

# pix_on_shot QUERY...: the same into PIX_ANSWERS, failing the test when
# pix.py cannot answer.
pix_on_shot() { pix_ask "$SHOT" "$@" || fail "pix.py on $SHOT: $PIX_ERROR"; }

# rgb X Y: the pixel of SHOT as R,G,B.
rgb() { pix "at:$1,$2"; }

# ---- predicates (for wait_until and checks); each sets GOT ---------------------------

# is_rgb X Y COLOUR[|COLOUR...]: the pixel of SHOT is one of the colours.
is_rgb() {
    pix_on_shot "at:$1,$2"
    GOT="($1,$2)=${PIX_ANSWERS[0]}"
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
    pix_on_shot "count:$1:$2"
    local n=${PIX_ANSWERS[0]}
    GOT="$n pixels of $2 in ($1)"
    [ "$n" -ge "$3" ] || return 1
    [ -z "${4:-}" ] || [ "$n" -le "$4" ]
}

# ---- checks on SHOT ---------------------------------------------------------------------

check_rgb() { # X Y COLOUR[|COLOUR] WHAT
    is_rgb "$1" "$2" "$3" || fail "$4: ($1,$2) expected $3, got ${GOT#*=}"
    ok "$4"
}

check_count() { # RECT PRED MIN WHAT
    has_count "$1" "$2" "$3" || fail "$4: expected at least $3 pixels of $2 in ($1), got ${GOT%% *}"
    ok "$4 ($GOT)"
}

# check_rgbs "X Y COLOUR[|COLOUR] WHAT"...: check_rgb of each, and
# check_counts "RECT PRED MIN WHAT"...: check_count of each, in one pass of
# pix.py.
check_rgbs() { check_batch rgb "$@"; }
check_counts() { check_batch count "$@"; }

check_batch() {
    local kind=$1 spec a b c what queries=() i=0 seen col
    shift
    for spec in "$@"; do
        read -r a b _ <<<"$spec"
        if [ "$kind" = rgb ]; then queries+=("at:$a,$b"); else queries+=("count:$a:$b"); fi
    done
    pix_on_shot "${queries[@]}"
    for seen in "${PIX_ANSWERS[@]}"; do
        read -r a b c what <<<"${@:$((i + 1)):1}"
        i=$((i + 1))
        if [ "$kind" = count ]; then
            [ "$seen" -ge "$c" ] || fail "$what: expected at least $c pixels of $b in ($a), got $seen"
            ok "$what ($seen pixels of $b in ($a))"
            continue
        fi
        local IFS='|' match=0
        for col in $c; do [ "$seen" = "$col" ] && match=1; done
        unset IFS
        [ $match = 1 ] || fail "$what: ($a,$b) expected $c, got $seen"
        ok "$what"
    done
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
# releases it HOLD seconds later (a long press holds it for seconds).
click() {
    local hold=${3:-$CLICK_HOLD}
    timeout $((10 + ${hold%.*})) xdotool mousemove --window "$GAME_WIN" "$1" "$2" \
        mousedown 1 sleep "$hold" mouseup 1 || fail "xdotool click at ($1,$2)"
}

# With THEN_MOVE="X Y" set, click_until and watch_click move the pointer
# there once the press has acted (the picture differs from BEFORE, the one
# before the press), not at once: the game reads where the pointer is when it
# takes a press, which on a busy machine can come after the release.
# moved_after BEFORE: that move, once SHOT differs from BEFORE.
MOVED_AFTER=""
moved_after() {
    [ -n "${THEN_MOVE:-}" ] && [ -z "$MOVED_AFTER" ] || return 0
    pix_on_shot "diff:$1:0,0,639,479"
    [ "${PIX_ANSWERS[0]}" -gt 0 ] || return 0
    local dest
    read -r -a dest <<<"$THEN_MOVE"
    move "${dest[@]}"
    MOVED_AFTER=1
}

move() { timeout 10 xdotool mousemove --window "$GAME_WIN" "$1" "$2" || fail "xdotool mousemove"; }

# press_key KEY [HOLD]
press_key() {
    # Keys go to the window with the focus: the game's, given again first.
    [ -n "$GAME_WIN" ] && focus_game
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
    MOVED_AFTER=""
    click "$x" "$y"
    local half=$((secs / 2)) end
    now_us
    end=$((NOW_US + half * 1000000))
    while now_us && [ "$NOW_US" -lt "$end" ]; do
        shot
        moved_after "$before"
        if "$@"; then ok "$what"; return 0; fi
        pause 0.1
    done
    shot
    moved_after "$before"
    local changed
    changed=$(pix "diff:$before:0,0,639,479")
    if [ "$changed" = 0 ]; then
        log "the press at ($x,$y) left the screen unchanged after ${half}s; pressing again"
        click "$x" "$y"
    fi
    _moved_then() { shot && moved_after "$before" && "$@"; }
    wait_until "$((secs - half))" "$what" _moved_then "$@"
    ok "$what"
}

# watch_begin SECONDS CONDITION...: pix.py watches the game's window in the
# background for a picture that meets the conditions (pix.py watch), for at
# most SECONDS; returns once the first picture is grabbed. A picture that
# stands only a moment cannot slip between two screenshots this way: the
# watch grabs some 40 pictures a second and gives the longest gap.
WATCHER=""
watch_begin() {
    local secs=$1
    shift
    SHOT_N=$((SHOT_N + 1))
    WATCH_OUT="$E2E_TMP/shot-$SHOT_N.ppm"
    WATCH_SAID="$E2E_TMP/watch-$SHOT_N.out"
    "$PY" "$E2E_DIR/pix.py" watch "$GAME_WIN" "$secs" "$WATCH_OUT" "$@" >"$WATCH_SAID" 2>&1 &
    WATCHER=$!
    e2e_cleanup_add "$WATCHER"
    # Where allowed (as root), ahead of other programs, like the X server.
    renice -n -5 -p "$WATCHER" >/dev/null 2>&1 || true
    _watching() { GOT=$(head -n 1 "$WATCH_SAID"); [ "$GOT" = watching ] && return 0; alive "$WATCHER" || return 2; return 1; }
    wait_until 30 "pix.py watches the window" _watching
}

# watching: the watch goes on.
watching() { alive "$WATCHER"; }

# watch_end: waits for the watch's end; SHOT is then the picture that met the
# conditions (or the last one grabbed), GOT pix.py's account, WATCH_SEEN its
# "seen:" answers, WATCH_SIZES its "sizes:". Returns 0 when the conditions
# were met, 1 when the time ran out first.
watch_end() {
    local rc
    wait "$WATCHER"
    rc=$?
    WATCHER=""
    GOT=$(tail -n 1 "$WATCH_SAID")
    WATCH_SEEN=$(sed -n 's/^seen: //p' "$WATCH_SAID")
    WATCH_SIZES=$(sed -n 's/^sizes: //p' "$WATCH_SAID")
    [ -s "$WATCH_OUT" ] && SHOT=$WATCH_OUT
    [ $rc -le 1 ] || fail "pix.py watch: $GOT"
    return $rc
}

# watch_click SECONDS X Y CONDITION...: a click at (X, Y) under a watch that
# begins just before the press (watch_begin ... watch_end).
watch_click() {
    local secs=$1 x=$2 y=$3 before="$E2E_TMP/before-click.ppm"
    shift 3
    if [ -n "${THEN_MOVE:-}" ]; then
        shot
        cp "$SHOT" "$before"
    fi
    MOVED_AFTER=""
    watch_begin "$secs" "$@"
    click "$x" "$y"
    while [ -n "${THEN_MOVE:-}" ] && [ -z "$MOVED_AFTER" ] && watching; do
        shot
        moved_after "$before"
        [ -n "$MOVED_AFTER" ] || pause 0.05
    done
    watch_end
}

# click_watch SECONDS WHAT X Y CONDITION...: watch_click, failing with WHAT
# when the conditions are not met.
click_watch() {
    local secs=$1 what=$2
    shift 2
    watch_click "$secs" "$@" || fail "$what: $GOT"
    ok "$what ($GOT)"
}
