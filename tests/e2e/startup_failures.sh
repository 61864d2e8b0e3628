#!/usr/bin/env bash
# Start-up failures that the platform answers: without a display the game ends
# at once with status 255 and one line on stderr; a second copy of the same
# user ends with 255 and "another copy ... running" while the first one goes
# on playing; a failed or finished run leaves no lock behind.
. "$(dirname "$0")/lib.sh"
e2e_begin startup_failures "$@"

RUNTIME=$(mktemp -d "$E2E_TMP/run.XXXXXX")
chmod 700 "$RUNTIME"
# Every copy of this test runs in one network namespace: the failed starts,
# the first copy and the second one see the same lock.
netns_holder
netns_join "$NETNS_HOLDER"

# run_alone WHAT ENV...: runs the game in the foreground; sets STATUS, ERR.
run_alone() {
    local what=$1
    shift
    ERR=$E2E_TMP/alone.err
    (cd "$REPO_ROOT" && exec "${NETNS_JOIN[@]}" env XDG_RUNTIME_DIR="$RUNTIME" SDL_AUDIODRIVER=dummy "$@" \
        timeout 30 "$ZV_BIN") >"$E2E_TMP/alone.out" 2>"$ERR"
    STATUS=$?
    [ "$STATUS" -ne 124 ] || fail "$what: the game did not end within 30 s"
}

# No display: unset, empty, or naming a display that does not exist.
for display in unset empty bogus; do
    case $display in
    unset) run_alone "no DISPLAY" env -u DISPLAY ;;
    empty) run_alone "empty DISPLAY" DISPLAY= ;;
    bogus) run_alone "DISPLAY of no server" DISPLAY=:4711.0 ;;
    esac
    [ "$STATUS" = 255 ] || fail "DISPLAY $display: exit status expected 255, got $STATUS"
    lines=$(wc -l <"$ERR")
    [ "$lines" = 1 ] && [ -n "$(tr -d '[:space:]' <"$ERR")" ] ||
        fail "DISPLAY $display: expected one line on stderr, got $lines: $(head -c 400 "$ERR")"
    ok "DISPLAY $display: exit status 255 and one line on stderr: $(cat "$ERR")"
done

start_xvfb

# The first copy, in the runtime directory that the failed starts used: they
# must not have left the single-instance lock taken.
start_game -r "$RUNTIME" -N "$NETNS_HOLDER"
find_window
wait_shot 30 "the first copy shows its menu" menu_shown
first_pid=$GAME_PID

run_alone "a second copy" DISPLAY="$DISPLAY"
[ "$STATUS" = 255 ] || fail "second copy: exit status expected 255, got $STATUS"
grep -qi 'another copy.*running' "$ERR" ||
    fail "second copy: expected \"another copy ... running\" on stderr, got: $(head -c 400 "$ERR")"
ok "a second copy ends with 255: $(cat "$ERR")"

kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended when the second one started"
focus_game
# The first copy still plays: it answers a click with the next stage's
# picture (stage 1, outer colour (255,192,0)).
wait_shot 10 "the first copy still shows its menu" menu_shown
click_until 10 "the first copy still answers the mouse" 347 240 is_rgb 10 10 255,192,0
press_key Escape
expect_exit 0 20 "the first copy quits with Escape"
expect_quiet_stderr "the first copy's run"

# Once the first copy has ended, the same runtime directory lets a new copy
# start.
start_game -r "$RUNTIME" -N "$NETNS_HOLDER"
find_window
wait_shot 30 "a copy started after the first one ended shows its menu" menu_shown
press_key Escape
expect_exit 0 20 "the new copy quits with Escape"
