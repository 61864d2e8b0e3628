#!/usr/bin/env bash
# What another user can do to the one-copy lock. When another user's program
# holds the lock's name (listening, only bound, or listening with a full
# backlog) the game starts all the same and says in one line that it cannot
# check for another copy. Once the other user lets go, the name is the
# game's again: a later copy takes it and a second copy ends with "another
# copy ... running". When another user floods the holder with connections, a
# second copy never starts silently: it ends with "another copy", or at worst
# starts with the one line.
# (Another user exists only for root: as anyone else the test is skipped,
# with status 77.)
if [ "$(id -u)" != 0 ]; then
    echo "skipped: not root, so there is no other user to hold the lock's name"
    exit 77
fi
. "$(dirname "$0")/lib.sh"
e2e_begin single_copy "$@"

command -v setpriv >/dev/null || fail "tool 'setpriv' is not installed (util-linux)"
LOCK_NAME=zentrovar-$(id -u)
UNCHECKED='^zentrovar: cannot check for another copy of the game \(its lock '"$LOCK_NAME"' is held by another user.s program, or by one that does not answer\); starting anyway$'
FLOOD_TRIES=10

netns_holder
netns_join "$NETNS_HOLDER"

# squat MODE NAME: user 65534 holds (or floods) the name in the games'
# namespace.
SQUAT_PID=""
squat() {
    local out=$E2E_TMP/squat.out
    "${NETNS_JOIN[@]}" setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$PY" - "$@" <"$E2E_DIR/squat.py" >"$out" 2>&1 &
    SQUAT_PID=$!
    e2e_cleanup_add "$SQUAT_PID"
    _squatting() { GOT=$(cat "$out"); [ "$GOT" = ready ]; }
    wait_until 10 "another user: $1 $2" _squatting
}
unsquat() {
    kill "$SQUAT_PID" 2>/dev/null
    wait "$SQUAT_PID" 2>/dev/null
    SQUAT_PID=""
}
SECOND_PID=""

# second_copy: runs a second copy beside the first; sets SECOND to "another"
# (it ended with 255 and "another copy ... running"), "unchecked" (it started
# with the one line; it is ended then) or "silent" (its window came up with
# nothing said), and SECOND_SAID to its stderr.
second_copy() {
    local err=$E2E_TMP/second.err
    (cd "$REPO_ROOT" && exec "${NETNS_JOIN[@]}" env SDL_AUDIODRIVER=dummy "$ZV_BIN") >/dev/null 2>"$err" &
    SECOND_PID=$!
    e2e_cleanup_add "$SECOND_PID"
    _second_decided() {
        if ! kill -0 "$SECOND_PID" 2>/dev/null; then
            wait "$SECOND_PID"
            local status=$?
            SECOND_PID=""
            [ "$status" = 255 ] && [ "$(wc -l <"$err")" = 1 ] && grep -q 'another copy.*running' "$err" ||
                { GOT="status $status: $(head -c 400 "$err")"; return 2; }
            SECOND=another
        elif grep -Eq "$UNCHECKED" "$err"; then
            SECOND=unchecked
        elif [ -n "$(timeout 5 xdotool search --pid "$SECOND_PID" 2>/dev/null)" ]; then
            SECOND=silent
        else
            GOT="still starting"
            return 1
        fi
        SECOND_SAID=$(cat "$err")
        return 0
    }
    wait_until 30 "a second copy ends or says it cannot check" _second_decided
    if [ -n "$SECOND_PID" ]; then
        kill -9 "$SECOND_PID" 2>/dev/null
        wait "$SECOND_PID" 2>/dev/null
        SECOND_PID=""
    fi
}

first_copy() {
    start_game -N "$NETNS_HOLDER"
    find_window
    wait_shot 30 "$1: the first copy shows its menu" menu_shown
}

quit_first() {
    focus_game
    press_key Escape
    expect_exit 0 20 "$1: the first copy quits"
}

start_xvfb

while IFS='|' read -r what mode; do
    squat "$mode" "$LOCK_NAME"
    first_copy "$what"
    [ "$(wc -l <"$GAME_ERR")" = 1 ] && grep -Eq "$UNCHECKED" "$GAME_ERR" ||
        fail "$what: expected one line \"cannot check for another copy ... starting anyway\", got: $(head -c 400 "$GAME_ERR")"
    ok "$what: the game starts and says so in one line"
    quit_first "$what"
    unsquat
done <<EOF
another user listens on the name|listen
another user has only bound the name|bound
another user listens on the name with a full backlog|full
EOF

what="the other user has let go of the name"
first_copy "$what"
expect_quiet_stderr "$what: the first copy"
second_copy
[ "$SECOND" = another ] || fail "$what: a second copy ends with \"another copy ... running\", got $SECOND: $SECOND_SAID"
ok "$what: a second copy ends with 255: $SECOND_SAID"

what="another user floods the first copy with connections"
squat flood "$LOCK_NAME"
declare -A seen=([another]=0 [unchecked]=0 [silent]=0)
for _ in $(seq 1 "$FLOOD_TRIES"); do
    second_copy
    seen[$SECOND]=$((seen[$SECOND] + 1))
    game_running || fail "$what: the first copy ended when a second one started"
done
unsquat
tally="${seen[another]} ended with \"another copy\", ${seen[unchecked]} started saying they cannot check, ${seen[silent]} started silently"
[ "${seen[silent]}" = 0 ] || fail "$what: no second copy starts silently; of $FLOOD_TRIES, $tally"
ok "$what: of $FLOOD_TRIES second copies $tally"
quit_first "$what"
expect_quiet_stderr "$what: the first copy"
