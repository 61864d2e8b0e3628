#!/usr/bin/env bash
# Another user cannot take the one-copy rule away from the game: with the
# lock's first name held by another user's program (listening, only bound,
# or listening with a full backlog) the game starts all the same, and a second
# copy still ends with "another copy ... running"; also when the other user
# lets go of the name between the two starts. With every name of the lock
# held by others the game starts and says in one line that it cannot check.
# (Another user exists only for root: as anyone else the test has nothing to
# run.)
. "$(dirname "$0")/lib.sh"
e2e_begin single_copy "$@"

if [ "$(id -u)" != 0 ]; then
    ok "not root: no other user to squat on the lock; nothing to test"
    exit 0
fi
command -v setpriv >/dev/null || fail "tool 'setpriv' is not installed (util-linux)"
UID_NAME=zentrovar-$(id -u)
ALL_NAMES="$UID_NAME $(for k in $(seq 1 15); do printf '%s ' "$UID_NAME-$k"; done)"

netns_holder
netns_join "$NETNS_HOLDER"

# squat MODE NAME...: user 65534 holds the names in the games' namespace.
SQUAT_PID=""
squat() {
    local out=$E2E_TMP/squat.out
    "${NETNS_JOIN[@]}" setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$PY" - "$@" <"$E2E_DIR/squat.py" >"$out" 2>&1 &
    SQUAT_PID=$!
    _squatting() { GOT=$(cat "$out"); [ "$GOT" = ready ]; }
    wait_until 10 "another user holds $2" _squatting
}
unsquat() {
    kill "$SQUAT_PID" 2>/dev/null
    wait "$SQUAT_PID" 2>/dev/null
    SQUAT_PID=""
}
trap 'rc=$?; [ -n "$SQUAT_PID" ] && kill "$SQUAT_PID" 2>/dev/null; (exit $rc); e2e_cleanup' EXIT

# second_copy WHAT: a second copy ends with 255 and the one line.
second_copy() {
    local err=$E2E_TMP/second.err status
    (cd "$REPO_ROOT" && exec "${NETNS_JOIN[@]}" env SDL_AUDIODRIVER=dummy timeout 30 "$ZV_BIN") \
        >/dev/null 2>"$err"
    status=$?
    [ "$status" = 255 ] && [ "$(wc -l <"$err")" = 1 ] && grep -q 'another copy.*running' "$err" ||
        fail "$1: a second copy: expected status 255 and \"another copy ... running\", got $status: $(head -c 400 "$err")"
    ok "$1: a second copy ends with 255: $(cat "$err")"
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
    squat "$mode" "$UID_NAME"
    first_copy "$what"
    expect_quiet_stderr "$what: the first copy"
    second_copy "$what"
    game_running || fail "$what: the first copy ended when the second one started"
    quit_first "$what"
    unsquat
done <<EOF
another user listens on the first name|listen
another user has only bound the first name|bound
another user listens on the first name with a full backlog|full
EOF

what="another user lets go of the first name between the starts"
squat listen "$UID_NAME"
first_copy "$what"
unsquat
second_copy "$what"
game_running || fail "$what: the first copy ended when the second one started"
quit_first "$what"

what="other users hold every name"
# shellcheck disable=SC2086  # one name a word
squat listen $ALL_NAMES
first_copy "$what"
quit_first "$what"
[ "$(wc -l <"$GAME_ERR")" = 1 ] && grep -q 'cannot check for another copy.*starting anyway' "$GAME_ERR" ||
    fail "$what: expected one line \"cannot check for another copy ... starting anyway\", got: $(head -c 400 "$GAME_ERR")"
ok "$what: the game says so in one line: $(cat "$GAME_ERR")"
unsquat
