# Harness of the end-to-end tests: a private X server, the game started from
# the repository root with its own runtime directory and network namespace,
# screenshots with pixel checks, mouse and key helpers, and exit-status checks.
#
# A test script sources this file and calls `e2e_begin NAME BINARY [ARTDIR]`
# first. Every check prints "ok: ..." or fails the test with "FAIL: what -
# expected ..., got ..."; the screenshot that the failed check looked at is
# kept as ARTDIR/NAME-fail-N.png (ARTDIR defaults to e2e-failures next to the
# binary). Everything started here is stopped on exit, also on failure.

set -u

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_ROOT=$(cd "$E2E_DIR/../.." && pwd)
if [ -x /usr/bin/python3 ]; then PY=/usr/bin/python3; else PY=python3; fi

# For the sanitizer build of the game: any report ends it at once with a
# stack and status 23 (a status that no check expects); leaks are checked at
# exit, but for what the system libraries in tests/lsan.supp keep until then.
# Options already in the environment come after ours and win.
export ASAN_OPTIONS="halt_on_error=1:exitcode=23:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=23${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$REPO_ROOT/tests/lsan.supp:print_suppressions=0:exitcode=23${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

E2E_NAME=""
ZV_BIN=""
E2E_ART=""
E2E_TMP=""
E2E_T0=0
XVFB_PID=""
GAME_PID=""
GAME_WIN=""
GAME_STATUS=""
GAME_OUT=""
GAME_ERR=""
GAME_RUNTIME=""
NETNS_HOLDER=""
SHOT=""
SHOT_N=0
FAIL_N=0
GOT=""
CLICK_HOLD=${E2E_CLICK_HOLD:-0.12}   # seconds a click holds the button
KEY_HOLD=${E2E_KEY_HOLD:-0.12}       # seconds a key press holds the key

# The game allows one copy per user within a network namespace, so each game
# runs in a namespace of its own and tests run side by side; the X server is
# still reached through its socket file in /tmp/.X11-unix. Root makes a bare
# network namespace, anyone else one inside a user namespace. unshare and
# nsenter exec the game: its pid stays the one started.
if [ "$(id -u)" = 0 ]; then
    NETNS_NEW=(unshare -n)
else
    NETNS_NEW=(unshare -rn)
fi

# netns_join PID: sets NETNS_JOIN to the prefix that runs a command in the
# network namespace of process PID.
netns_join() {
    if [ "$(id -u)" = 0 ]; then
        NETNS_JOIN=(nsenter -t "$1" -n)
    else
        NETNS_JOIN=(nsenter -t "$1" -U -n)
    fi
}

# netns_holder: starts a process that keeps a fresh network namespace alive
# for several games to share (start_game -N "$NETNS_HOLDER"); stopped on
# exit.
netns_holder() {
    "${NETNS_NEW[@]}" sleep 100000 &
    NETNS_HOLDER=$!
    local _
    for _ in $(seq 1 50); do
        [ "$(readlink "/proc/$NETNS_HOLDER/ns/net")" != "$(readlink /proc/self/ns/net)" ] && return 0
        sleep 0.1
    done
    fail "a network namespace for the games"
}

# One stereo frame of signed 16-bit samples at 44100 Hz, as SDL's disk audio
# writes them.
AUDIO_BYTES_PER_SEC=176400

log() {
    local ms=$((($(date +%s%N) - E2E_T0) / 1000000))
    printf '[%s +%d.%ds] %s\n' "$E2E_NAME" $((ms / 1000)) $((ms % 1000 / 100)) "$*"
}

# Keeps the screenshot the failing check looked at (or a fresh one) and ends
# the test.
fail() {
    echo "FAIL: $*"
    FAIL_N=$((FAIL_N + 1))
    local keep="$E2E_ART/$E2E_NAME-fail-$FAIL_N.png"
    if [ -n "$SHOT" ] && [ -s "$SHOT" ]; then
        convert "$SHOT" "$keep" 2>/dev/null && echo "      screenshot: $keep"
    elif [ -n "$GAME_WIN" ] && game_running; then
        timeout 10 import -window "$GAME_WIN" "$keep" 2>/dev/null && echo "      screenshot: $keep"
    fi
    if game_running; then
        echo "      game: running; input focus on window $(timeout 5 xdotool getwindowfocus 2>/dev/null) (game's: $GAME_WIN)"
        local a="$E2E_TMP/diag-a.ppm" b="$E2E_TMP/diag-b.ppm"
        if timeout 10 import -window "$GAME_WIN" -depth 8 "ppm:$a" 2>/dev/null && sleep 1 &&
            timeout 10 import -window "$GAME_WIN" -depth 8 "ppm:$b" 2>/dev/null; then
            echo "      pixels that changed on the screen within a second after the failure: $("$PY" "$E2E_DIR/pix.py" "$a" "diff:$b:0,0,639,479")"
        fi
        if [ -n "${E2E_DEBUG:-}" ] && command -v gdb >/dev/null; then
            timeout 20 gdb -p "$GAME_PID" -batch -ex 'thread apply all bt' 2>/dev/null | grep -E '^#' | sed 's/^/        /'
        fi
    fi
    if [ -n "$GAME_ERR" ] && [ -s "$GAME_ERR" ]; then
        echo "      game stderr (last lines):"
        tail -n 20 "$GAME_ERR" | sed 's/^/        /'
    fi
    exit 1
}

ok() { echo "ok: $*"; }

SANITIZER_REPORT='^==[0-9]+==ERROR: [A-Za-z]+Sanitizer|: runtime error: '

e2e_cleanup() {
    local rc=$?
    set +e
    if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then
        kill "$GAME_PID" 2>/dev/null
        sleep 0.2
        kill -9 "$GAME_PID" 2>/dev/null
    fi
    if [ -n "$NETNS_HOLDER" ]; then
        kill "$NETNS_HOLDER" 2>/dev/null
        wait "$NETNS_HOLDER" 2>/dev/null
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    # A sanitizer report fails the test even where no exit status was checked.
    if [ -n "$E2E_TMP" ] && grep -q -E "$SANITIZER_REPORT" "$E2E_TMP"/game-err.* "$E2E_TMP"/*.err 2>/dev/null; then
        if [ $rc -eq 0 ]; then
            echo "FAIL: a sanitizer report on the game's stderr:"
            rc=1
        else
            echo "      the sanitizer's report:"
        fi
        grep -h -A 30 -E "$SANITIZER_REPORT" "$E2E_TMP"/game-err.* "$E2E_TMP"/*.err 2>/dev/null |
            head -n 40 | sed 's/^/        /'
    fi
    [ -n "$E2E_TMP" ] && rm -rf "$E2E_TMP"
    if [ $rc -eq 0 ]; then
        log "passed"
    else
        log "failed (status $rc)"
    fi
    exit $rc
}

# e2e_begin NAME BINARY [ARTDIR]
e2e_begin() {
    E2E_NAME=$1
    ZV_BIN=${2:-}
    E2E_T0=$(date +%s%N)
    if [ -z "$ZV_BIN" ] || [ ! -x "$ZV_BIN" ]; then
        echo "FAIL: usage: $0 PATH-TO-ZENTROVAR [ARTDIR] (got '${ZV_BIN}')"
        exit 1
    fi
    ZV_BIN=$(cd "$(dirname "$ZV_BIN")" && pwd)/$(basename "$ZV_BIN")
    E2E_ART=${3:-$(dirname "$ZV_BIN")/e2e-failures}
    mkdir -p "$E2E_ART"
    rm -f "$E2E_ART/$E2E_NAME"-fail-*.png
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/zv-e2e-$E2E_NAME.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    # Missing tools fail the test on purpose (make test installs them): one
    # line that says so, before anything else.
    local tool missing=""
    for tool in Xvfb xdotool import convert xwininfo xprop "$PY"; do
        command -v "$tool" >/dev/null || missing="$missing $tool"
    done
    [ -z "$missing" ] || fail "missing${missing}: the windowed tests fail, not skip, without them" \
        "(tools/install-deps.sh test installs them)"
    cd "$REPO_ROOT" || fail "cd $REPO_ROOT"
}

# ---- waiting ----------------------------------------------------------------

# wait_until SECONDS WHAT CMD...: runs CMD (a predicate that may set GOT) until
# it succeeds; fails with WHAT and the last GOT when time runs out, or at once
# when CMD answers 2 (it can never succeed).
wait_until() {
    local secs=$1 what=$2 rc
    shift 2
    local end=$(($(date +%s%N) + ${secs%.*} * 1000000000))
    while :; do
        GOT=""
        "$@"
        rc=$?
        [ $rc -eq 0 ] && return 0
        [ $rc -eq 2 ] && fail "$what (${GOT:-the check cannot succeed})"
        if [ "$(date +%s%N)" -ge "$end" ]; then
            fail "$what (waited ${secs}s; last seen: ${GOT:-nothing})"
        fi
        sleep 0.1
    done
}

# ---- the X server -----------------------------------------------------------------

start_xvfb() {
    local numfile="$E2E_TMP/display" n
    # A free display number from a high, random place: parallel tests and
    # other users of the machine (who mostly take the low numbers) do not
    # collide. The server's own lock decides; -displayfd tells when it
    # accepts connections.
    n=$((200 + RANDOM % 700))
    for _ in $(seq 1 30); do
        n=$((n + 1))
        if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
        : >"$numfile"
        Xvfb ":$n" -displayfd 9 -screen 0 1024x768x24 -noreset -nolisten tcp \
            9>"$numfile" >"$E2E_TMP/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 1 300); do
            grep -q '^[0-9][0-9]*$' "$numfile" 2>/dev/null && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        if grep -q '^[0-9][0-9]*$' "$numfile" 2>/dev/null; then
            export DISPLAY=":$n"
            timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
            log "Xvfb on $DISPLAY"
            return 0
        fi
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=""
    done
    cat "$E2E_TMP/xvfb.log"
    fail "Xvfb did not start on any of 30 display numbers"
}

# ---- the game ------------------------------------------------------------------------

# start_game [-C DIR] [-r RUNTIME_DIR] [-N PID] [VAR=VALUE...]: starts the
# game in the background from DIR (default the repository root), with its own
# runtime directory, in a network namespace of its own (or in that of process
# PID), and the dummy audio driver unless VAR=VALUE says otherwise.
start_game() {
    local dir="$REPO_ROOT" ns=("${NETNS_NEW[@]}")
    GAME_RUNTIME=""
    while [ $# -gt 0 ]; do
        case "$1" in
        -C) dir=$2; shift 2 ;;
        -r) GAME_RUNTIME=$2; shift 2 ;;
        -N) netns_join "$2"; ns=("${NETNS_JOIN[@]}"); shift 2 ;;
        *) break ;;
        esac
    done
    if [ -z "$GAME_RUNTIME" ]; then
        GAME_RUNTIME=$(mktemp -d "$E2E_TMP/run.XXXXXX")
    fi
    chmod 700 "$GAME_RUNTIME"
    GAME_OUT=$(mktemp "$E2E_TMP/game-out.XXXXXX")
    GAME_ERR=$(mktemp "$E2E_TMP/game-err.XXXXXX")
    GAME_WIN=""
    GAME_STATUS=""
    SHOT=""
    (cd "$dir" && exec "${ns[@]}" env XDG_RUNTIME_DIR="$GAME_RUNTIME" SDL_AUDIODRIVER=dummy "$@" "$ZV_BIN") \
        >"$GAME_OUT" 2>"$GAME_ERR" &
    GAME_PID=$!
    log "game started (pid $GAME_PID) in $dir"
}

game_running() { [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; }

# The game's window: found by its process, viewable, then given the input
# focus explicitly (the game stands still while it has no focus).
find_window() {
    local secs=${1:-30}
    _window_up() {
        game_running || { GOT="the game has exited (stderr: $(head -c 300 "$GAME_ERR"))"; return 2; }
        local w
        for w in $(timeout 5 xdotool search --pid "$GAME_PID" 2>/dev/null); do
            if timeout 5 xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'; then
                GAME_WIN=$w
                return 0
            fi
        done
        GOT="no viewable window of pid $GAME_PID"
        return 1
    }
    wait_until "$secs" "the game's window appears" _window_up
    timeout 5 xdotool windowfocus "$GAME_WIN" 2>/dev/null
    log "window $GAME_WIN"
}

focus_game() { timeout 5 xdotool windowfocus "$GAME_WIN" 2>/dev/null || true; }

# wait_exit SECONDS: waits for the game to end and sets GAME_STATUS.
wait_exit() {
    local secs=$1
    for _ in $(seq 1 $((secs * 10))); do
        if ! game_running; then break; fi
        sleep 0.1
    done
    if game_running; then
        GOT="still running"
        fail "the game ends within ${secs}s"
    fi
    wait "$GAME_PID"
    GAME_STATUS=$?
    GAME_PID=""
    SHOT=""
}

# expect_exit CODE SECONDS WHAT
expect_exit() {
    wait_exit "$2"
    [ "$GAME_STATUS" = "$1" ] || fail "$3: exit status expected $1, got $GAME_STATUS"
    ok "$3: exit status $1"
}

# The game's stderr holds nothing (or only the lines matched by the optional
# extended regular expression of harmless lines).
expect_quiet_stderr() {
    local what=$1 harmless=${2:-}
    local bad
    if [ -n "$harmless" ]; then
        bad=$(grep -Ev "$harmless" "$GAME_ERR" || true)
    else
        bad=$(cat "$GAME_ERR")
    fi
    [ -z "$bad" ] || fail "$what: stderr expected empty, got: $(head -c 600 <<<"$bad")"
    if [ -s "$GAME_ERR" ]; then
        ok "$what: only harmless lines on stderr ($(wc -l <"$GAME_ERR"): $(head -n 1 "$GAME_ERR"))"
    else
        ok "$what: nothing on stderr"
    fi
}

# ---- screenshots and pixels --------------------------------------------------------------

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

# ---- predicates (for wait_until and checks); each sets GOT -------------------------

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

check_count() { # RECT PRED MIN WHAT
    has_count "$1" "$2" "$3" || fail "$4: expected at least $3 pixels of $2 in ($1), got ${GOT%% *}"
    ok "$4 ($GOT)"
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

# ---- what the screen shows -------------------------------------------------------------------

# The menu: the "Game start" label's white face and black edge in its box.
menu_shown() {
    has_count 32,32,230,63 white 150 && has_count 32,32,230,63 dark 100
}

# A large white (255,255,255) text in the middle of the screen: "Ready",
# "Fight!" or a result.
big_text_shown() { has_count 224,200,440,280 255,255,255 700; }
# "Ready" at (240,208) leaves the columns left of x 238 free; "Fight!" at
# (224,208) does not.
ready_shown() { big_text_shown && has_count 224,200,237,280 255,255,255 0 0; }
no_big_text() { has_count 224,200,440,280 255,255,255 0 60; }

# The player's red glyph is visible somewhere.
player_shown() { has_count 0,0,639,479 255,0,0 40; }

# start_match: presses "Game start" and waits for "Ready"; the pointer then
# rests at the arena's centre, where the player's glyph stays in for long.
start_match() {
    THEN_MOVE="320 240" click_until 10 "${1:-}\"Game start\" shows \"Ready\"" 100 45 ready_shown
}

# leave_result [WHAT]: a new click (away from every menu box) leaves the
# result screen for the menu.
leave_result() {
    click_until 10 "${1:-}a click leaves the result for the menu" 600 450 menu_shown
}

# play_past_countdown [WHAT]: starts a match and waits for a screenshot past
# its countdown (no "Ready" or "Fight!": match frame 90 or later) while the
# match still runs. A match can end that early; its result (a big text on a
# picture that stands still) is then left with a click and a new match
# started, up to three times. PLAYER_SEEN tells whether the player's glyph
# showed on one of the screenshots.
# shellcheck disable=SC2034  # PLAYER_SEEN is for the calling script
play_past_countdown() {
    local what=${1:-} prev end
    PLAYER_SEEN=0
    for _ in 1 2 3; do
        start_match "$what"
        player_shown && PLAYER_SEEN=1
        prev=""
        end=$(($(date +%s) + 60))
        while :; do
            shot
            player_shown && PLAYER_SEEN=1
            if no_big_text; then
                ok "${what}the match runs past its countdown (frame 90)"
                return 0
            fi
            if [ -n "$prev" ] && [ "$(pix "diff:$prev:0,0,639,479")" = 0 ]; then
                log "${what}the match ended before frame 90; starting another one"
                leave_result "$what"
                continue 2
            fi
            prev=$(keep_shot countdown)
            [ "$(date +%s)" -lt "$end" ] || fail "${what}the countdown's texts go within 60 s (last seen: $GOT)"
            sleep 0.3
        done
    done
    fail "${what}three matches in a row ended before frame 90"
}

# ---- input -------------------------------------------------------------------------------------

# click X Y [HOLD]: presses the left button at (X, Y) of the game's window and
# releases it HOLD seconds later (the game reads the button's state once a
# frame, so a press must last several frames). With THEN_MOVE="X Y" set, the
# pointer goes there right after the release.
click() {
    local then=() dest
    if [ -n "${THEN_MOVE:-}" ]; then
        read -r -a dest <<<"$THEN_MOVE"
        then=(mousemove --window "$GAME_WIN" "${dest[@]}")
    fi
    timeout 10 xdotool mousemove --window "$GAME_WIN" "$1" "$2" \
        mousedown 1 sleep "${3:-$CLICK_HOLD}" mouseup 1 "${then[@]}" || fail "xdotool click at ($1,$2)"
}

# hold X Y SECONDS: a long press.
hold() { click "$1" "$2" "$3"; }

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

# ---- sound (SDL's disk audio: raw signed 16-bit stereo at 44100 Hz) -----------------

audio_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# audio_levels FILE FROM_BYTE SECONDS WHAT: waits until SECONDS of sound past
# FROM_BYTE are written, then sets LEVELS to audio.py's answer ("PERCENT
# peak=P windows=N") and LOUD to PERCENT, the share of 50 ms windows that
# hold sound.
audio_levels() {
    local file=$1 from=$2 secs=$3 what=$4
    local need
    need=$((from + $(awk -v s="$secs" -v r="$AUDIO_BYTES_PER_SEC" 'BEGIN { printf "%d", s * r }')))
    _audio_written() { GOT="$(audio_size "$file") bytes of $need"; [ "$(audio_size "$file")" -ge "$need" ]; }
    wait_until 30 "$what: sound is captured" _audio_written
    LEVELS=$("$PY" "$E2E_DIR/audio.py" "$file" "$from" "$secs") || fail "$what: audio.py failed"
    LOUD=${LEVELS%% *}
}

# audio_check FILE FROM_BYTE SECONDS WHAT: sound (not silence) in at least
# 80 % of the stretch's 50 ms windows: music, not a stray click.
audio_check() {
    audio_levels "$@"
    [ "$LOUD" -ge 80 ] || fail "$4: expected sound in at least 80% of the 50 ms windows, got $LEVELS"
    ok "$4 ($LEVELS)"
}

# audio_silent FILE FROM_BYTE SECONDS WHAT: no window of the stretch holds
# sound.
audio_silent() {
    audio_levels "$@"
    [ "$LOUD" -eq 0 ] || fail "$4: expected silence, got sound in $LEVELS"
    ok "$4 ($LEVELS)"
}
