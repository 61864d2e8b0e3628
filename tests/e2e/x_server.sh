#!/usr/bin/env bash
# An X server that misbehaves once the window is up. One that stops answering
# (SIGSTOP) in the menu or in a match cannot keep SIGTERM or SIGINT from
# ending the game: it ends within about a second, with status 128 + the
# signal's number and one line, also when it was started with SIGALRM
# blocked. One that dies ends the game with status 3 and one line of ours,
# with no sanitizer report. With an X server that answers, the signals still
# close the game cleanly with status 0, also while it stands still in the
# background.
. "$(dirname "$0")/lib.sh"
e2e_begin x_server "$@"

# The game is started through this wrapper when a case asks for SIGALRM
# blocked: the mask survives exec.
BLOCK_ALARM=("$PY" -c 'import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})
os.execvp(sys.argv[1], sys.argv[1:])')


# up STATE MASK: a game on the current X server, in the menu or in a match;
# MASK "blocked" starts it with SIGALRM blocked. SIGINT is given back to the
# background game (an asynchronous command starts with it ignored).
up() {
    local wrap=()
    [ "$2" = blocked ] && wrap=("${BLOCK_ALARM[@]}")
    start_game env --default-signal=INT "${wrap[@]}"
    find_window
    wait_shot 30 "$3: the menu is shown" menu_shown
    if [ "$1" = match ]; then start_match "$3: "; fi
}

# wait_gone SECONDS WHAT: the game ends within SECONDS of wall clock (the
# figures below are several times what an idle machine needs); sets
# GAME_STATUS and TOOK (tenths of a second).
wait_gone() {
    local t0
    t0=$(date +%s%N)
    wait_exit "$1"
    TOOK=$((($(date +%s%N) - t0) / 100000000))
}

start_xvfb

# The X server stops answering, then the signal comes.
while IFS='|' read -r state sig mask; do
    what="X server stopped in the $state, SIG$sig${mask:+, SIGALRM blocked}"
    up "$state" "$mask" "$what"
    kill -STOP "$XVFB_PID"
    sleep 0.3
    kill -s "$sig" "$GAME_PID"
    wait_gone 10
    kill -CONT "$XVFB_PID"
    status=$((128 + $(kill -l "$sig")))
    [ "$GAME_STATUS" = "$status" ] || fail "$what: exit status expected $status, got $GAME_STATUS"
    [ "$(wc -l <"$GAME_ERR")" = 1 ] && grep -q "^zentrovar: SIG$sig: the game did not close in time" "$GAME_ERR" ||
        fail "$what: expected one line \"SIG$sig: the game did not close ...\", got: $(head -c 400 "$GAME_ERR")"
    ok "$what: ends after $((TOOK / 10)).$((TOOK % 10)) s with status $status: $(cat "$GAME_ERR")"
done <<EOF
menu|TERM|
menu|INT|
match|TERM|
match|INT|
menu|TERM|blocked
EOF

# The X server answers: the signals close the game cleanly.
while IFS='|' read -r state sig; do
    what="SIG$sig in the $state"
    up "${state%% *}" "" "$what"
    if [ "$state" = "menu in the background" ]; then
        # Another client's window takes the focus: the game waits on its
        # events.
        xmessage -geometry +0+0 "another window" &
        e2e_cleanup_add $!
        _other_up() { OTHER_WIN=$(timeout 5 xdotool search --class Xmessage 2>/dev/null | head -1); [ -n "$OTHER_WIN" ]; }
        wait_until 20 "$what: the other window appears" _other_up
        timeout 5 xdotool windowfocus "$OTHER_WIN" || fail "$what: focusing the other window"
        sleep 0.5
    fi
    kill -s "$sig" "$GAME_PID"
    expect_exit 0 20 "$what"
    expect_quiet_stderr "$what"
done <<EOF
menu in the background|TERM
match|INT
EOF

# The X server dies.
while IFS='|' read -r state sig; do
    what="the X server killed with SIG$sig in the $state"
    up "$state" "" "$what"
    kill -s "$sig" "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    wait_exit 20
    [ "$GAME_STATUS" = 3 ] || fail "$what: exit status expected 3, got $GAME_STATUS: $(head -c 400 "$GAME_ERR")"
    [ "$(wc -l <"$GAME_ERR")" = 1 ] && grep -q '^zentrovar: the connection to the X server of display .* was lost' "$GAME_ERR" ||
        fail "$what: expected one line \"the connection to the X server ... was lost\", got: $(head -c 400 "$GAME_ERR")"
    ok "$what: status 3 and one line: $(cat "$GAME_ERR")"
    start_xvfb
done <<EOF
menu|TERM
match|KILL
EOF
