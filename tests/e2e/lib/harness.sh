# The harness of the end-to-end tests: the sanitizers' options, logging and
# failing, clean-up, waiting, the private X server, and the game's start and
# end. Sourced by tests/e2e/lib.sh.

set -u

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
REPO_ROOT=$(cd "$E2E_DIR/../.." && pwd)
if [ -x /usr/bin/python3 ]; then PY=/usr/bin/python3; else PY=python3; fi

# For the sanitizer build of the game: the options of tests/sanitizer-options
# (a report ends the game at once with a stack and status 23, a status that
# no check expects; leaks are checked at exit, but for what the system
# libraries in tests/lsan.supp keep until then). Options already in the
# environment come after ours and win.
while IFS='=' read -r _var _opts; do
    case $_var in ASAN_OPTIONS | UBSAN_OPTIONS | LSAN_OPTIONS) ;; *) continue ;; esac
    _opts=":$_opts"
    _opts=${_opts//:suppressions=/:suppressions=$REPO_ROOT/}
    _opts=${_opts#:}
    export "$_var=$_opts${!_var:+:${!_var}}"
done <"$REPO_ROOT/tests/sanitizer-options"
unset _var _opts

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
NETNS_HOLDER=""
E2E_CLEANUP_PIDS=()
SHOT=""
SHOT_N=0
FAIL_N=0
GOT=""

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
    e2e_cleanup_add "$NETNS_HOLDER"
    local _
    for _ in $(seq 1 50); do
        [ "$(readlink "/proc/$NETNS_HOLDER/ns/net")" != "$(readlink /proc/self/ns/net)" ] && return 0
        sleep 0.1
    done
    fail "a network namespace for the games"
}

# ---- logging, checks and failing ----------------------------------------------------

# now_us: the wall clock in microseconds, without starting a program (a
# fork and exec cost milliseconds, and far more on a busy machine).
now_us() { NOW_US=${EPOCHREALTIME/./}; }

# pause SECONDS: sleep, without starting a program (a read that waits for
# nothing on a pipe of the test's own).
pause() { read -r -t "$1" -u "$E2E_PAUSE_FD" || true; }

log() {
    now_us
    local ms=$(((NOW_US - E2E_T0) / 1000))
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

# ---- clean-up -------------------------------------------------------------------------

SANITIZER_REPORT='^==[0-9]+==ERROR: [A-Za-z]+Sanitizer|: runtime error: '

# e2e_cleanup_add PID...: processes that the test started besides the game,
# the X server and the namespace holder; whatever of them still runs when
# the test ends, passed or failed, is stopped then.
e2e_cleanup_add() { E2E_CLEANUP_PIDS+=("$@"); }

# alive PID: the process runs (a zombie that waits to be reaped does not).
alive() {
    local state
    read -r state 2>/dev/null <"/proc/$1/stat" || return 1
    state=${state##*) }
    [ "${state:0:1}" != Z ]
}

# stop_pids PID...: SIGTERM (and SIGCONT, for a process a test stopped), up
# to a second's grace, then SIGKILL.
stop_pids() {
    local p live=() any
    for p in "$@"; do alive "$p" && live+=("$p"); done
    [ ${#live[@]} -gt 0 ] || return 0
    kill "${live[@]}" 2>/dev/null
    kill -CONT "${live[@]}" 2>/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        any=0
        for p in "${live[@]}"; do alive "$p" && any=1; done
        [ $any = 0 ] && break
        sleep 0.1
    done
    kill -9 "${live[@]}" 2>/dev/null
    for p in "${live[@]}"; do wait "$p" 2>/dev/null; done
}

e2e_cleanup() {
    local rc=$?
    set +e
    if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then
        kill "$GAME_PID" 2>/dev/null
        sleep 0.2
        kill -9 "$GAME_PID" 2>/dev/null
    fi
    [ ${#E2E_CLEANUP_PIDS[@]} -eq 0 ] || stop_pids "${E2E_CLEANUP_PIDS[@]}"
    [ -z "$XVFB_PID" ] || stop_pids "$XVFB_PID"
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
    now_us
    E2E_T0=$NOW_US
    exec {E2E_PAUSE_FD}<> <(:)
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

# ---- waiting ------------------------------------------------------------------------------

# wait_until SECONDS WHAT CMD...: runs CMD (a predicate that may set GOT) until
# it succeeds; fails with WHAT and the last GOT when time runs out, or at once
# when CMD answers 2 (it can never succeed). The waits are for states that
# last, so SECONDS is generous: on a busy machine every step takes longer.
wait_until() {
    local secs=$1 what=$2 rc
    shift 2
    now_us
    local end=$((NOW_US + ${secs%.*} * 1000000))
    while :; do
        GOT=""
        "$@"
        rc=$?
        [ $rc -eq 0 ] && return 0
        [ $rc -eq 2 ] && fail "$what (${GOT:-the check cannot succeed})"
        now_us
        if [ "$NOW_US" -ge "$end" ]; then
            fail "$what (waited ${secs}s; last seen: ${GOT:-nothing})"
        fi
        pause 0.1
    done
}

# ---- the X server ---------------------------------------------------------------------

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
            # Where allowed (as root), the X server runs ahead of other
            # programs: on a busy machine it is the game that slows, not the
            # server that shows it.
            renice -n -5 -p "$XVFB_PID" >/dev/null 2>&1 || true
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

# ---- the game -----------------------------------------------------------------------------

# start_game [-C DIR] [-r RUNTIME_DIR] [-N PID] [VAR=VALUE...]: starts the
# game in the background from DIR (default the repository root), in a
# network namespace of its own (or in that of process PID), with
# XDG_RUNTIME_DIR=RUNTIME_DIR when given (else as the test has it), and the
# dummy audio driver unless VAR=VALUE says otherwise.
start_game() {
    local dir="$REPO_ROOT" ns=("${NETNS_NEW[@]}") runtime=()
    while [ $# -gt 0 ]; do
        case "$1" in
        -C) dir=$2; shift 2 ;;
        -r) runtime=(XDG_RUNTIME_DIR="$2"); shift 2 ;;
        -N) netns_join "$2"; ns=("${NETNS_JOIN[@]}"); shift 2 ;;
        *) break ;;
        esac
    done
    GAME_OUT=$(mktemp "$E2E_TMP/game-out.XXXXXX")
    GAME_ERR=$(mktemp "$E2E_TMP/game-err.XXXXXX")
    GAME_WIN=""
    GAME_STATUS=""
    SHOT=""
    (cd "$dir" && exec "${ns[@]}" env "${runtime[@]}" SDL_AUDIODRIVER=dummy "$@" "$ZV_BIN") \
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
        pause 0.1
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
