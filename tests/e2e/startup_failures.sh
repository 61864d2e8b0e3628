#!/usr/bin/env bash
# Start-up failures that the platform answers. With no display, a display of
# no server, an X server that refuses the game or one that never answers
# (also when the game was started with SIGALRM blocked), the game ends with
# status 255 and one line on stderr that says which. While it waits on a
# display that does not answer it holds no lock (another copy starts
# meanwhile), and SIGTERM or SIGINT end it at once; in the main loop they end
# it cleanly with status 0. A second copy of the same user ends with 255 and
# "another copy ... running" whatever its environment says, while the first
# one goes on playing. No failed, finished or killed run leaves the lock's
# name held (by a child process that inherited it, say): nothing holds it
# after one, and a new copy starts right after.
. "$(dirname "$0")/lib.sh"
e2e_begin startup_failures "$@"

# Every copy of this test runs in one network namespace: the failed starts,
# the first copy and the second one see the same lock.
netns_holder
netns_join "$NETNS_HOLDER"
LOCK_NAME=zentrovar-$(id -u)

# The game is started through this wrapper when a case asks for SIGALRM
# blocked: the mask survives exec.
BLOCK_ALARM=("$PY" -c 'import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})
os.execvp(sys.argv[1], sys.argv[1:])')

# run_alone WHAT ENV...: runs the game in the foreground; sets STATUS, ERR.
# With RUN_WRAP (an array) set, the game is started through it.
RUN_WRAP=()
run_alone() {
    local what=$1
    shift
    ERR=$E2E_TMP/alone.err
    (cd "$REPO_ROOT" && exec "${NETNS_JOIN[@]}" env SDL_AUDIODRIVER=dummy "$@" \
        timeout 30 "${RUN_WRAP[@]}" "$ZV_BIN") >"$E2E_TMP/alone.out" 2>"$ERR"
    STATUS=$?
    [ "$STATUS" -ne 124 ] || fail "$what: the game did not end within 30 s"
}

# lock_free WHAT: nothing in the games' namespace holds the lock's name.
lock_free() {
    local held
    held=$("${NETNS_JOIN[@]}" grep -c "@$LOCK_NAME\$" /proc/net/unix)
    [ "$held" = 0 ] || fail "$1: the lock's name @$LOCK_NAME is still held ($held sockets)"
    ok "$1: the lock's name is free"
}

# expect_one_line WHAT REGEX: the last run ended with 255 and said one line
# matching REGEX.
expect_one_line() {
    [ "$STATUS" = 255 ] || fail "$1: exit status expected 255, got $STATUS"
    local lines
    lines=$(wc -l <"$ERR")
    [ "$lines" = 1 ] || fail "$1: expected one line on stderr, got $lines: $(head -c 400 "$ERR")"
    grep -Eq "$2" "$ERR" || fail "$1: expected a line matching /$2/, got: $(cat "$ERR")"
    ok "$1: exit status 255 and one line on stderr: $(cat "$ERR")"
}

# Stand-in X servers: one that never answers, one that refuses every client.
start_fake_x() {
    local out=$E2E_TMP/fake-$1.out n
    "$PY" "$E2E_DIR/fake_x.py" "$1" >"$out" 2>&1 &
    e2e_cleanup_add $!
    for _ in $(seq 1 50); do
        n=$(head -n 1 "$out")
        [ -n "$n" ] && break
        sleep 0.1
    done
    [[ "$n" =~ ^[0-9]+$ ]] || fail "fake X server ($1): $(cat "$out")"
    FAKE_DISPLAY=":$n"
}
start_fake_x hang
HUNG=$FAKE_DISPLAY
start_fake_x refuse
REFUSING=$FAKE_DISPLAY

# The display's failures: case, environment, what the line says.
while IFS='|' read -r what env regex; do
    # shellcheck disable=SC2086  # env holds words on purpose
    run_alone "$what" $env
    expect_one_line "$what" "$regex"
done <<EOF
no DISPLAY|env -u DISPLAY|DISPLAY is not set
empty DISPLAY|DISPLAY=|DISPLAY is not set
DISPLAY of no server|DISPLAY=:4711.0|cannot connect to the X server of display :4711\.0
an X server that refuses the game|DISPLAY=$REFUSING|X server of display $REFUSING refused the connection: Authorization required
EOF

lock_free "after the display's failures"

# The wait on an X server that never answers is a deadline of 10 s of wall
# clock; a loaded machine may add to it.
while IFS='|' read -r what mask; do
    RUN_WRAP=()
    [ "$mask" = blocked ] && RUN_WRAP=("${BLOCK_ALARM[@]}")
    t0=$(date +%s)
    run_alone "$what" DISPLAY="$HUNG"
    expect_one_line "$what" "X server of display $HUNG does not answer"
    waited=$(($(date +%s) - t0))
    [ "$waited" -ge 9 ] && [ "$waited" -le 20 ] || fail "$what: the game waits about 10 s, got $waited s"
    ok "$what: the game gives up after $waited s"
done <<EOF
an X server that never answers|
an X server that never answers, SIGALRM blocked|blocked
EOF
RUN_WRAP=()

start_xvfb

# A copy that waits on the silent X server holds no lock: a copy on the real
# display starts meanwhile. Then a signal ends the waiting copy at once. (An
# asynchronous command starts with SIGINT ignored; env gives it back.)
start_game -N "$NETNS_HOLDER"
first_pid=$GAME_PID
for sig in TERM INT; do
    (cd "$REPO_ROOT" && exec "${NETNS_JOIN[@]}" env --default-signal=INT SDL_AUDIODRIVER=dummy \
        DISPLAY="$HUNG" "$ZV_BIN") >/dev/null 2>"$E2E_TMP/hung.err" &
    hung=$!
    sleep 1
    kill -0 "$hung" 2>/dev/null || fail "SIG$sig: the copy on the silent X server is waiting (it ended: $(cat "$E2E_TMP/hung.err"))"
    if [ "$sig" = TERM ]; then
        find_window
        wait_shot 30 "a copy on the real display starts while another waits on a silent one" menu_shown
    fi
    kill -s "$sig" "$hung"
    for _ in $(seq 1 20); do kill -0 "$hung" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$hung" 2>/dev/null && { kill -9 "$hung"; fail "SIG$sig ends the game while it waits on the display within 2 s"; }
    wait "$hung"
    ok "SIG$sig ends the game at once while it waits on the display (status $?)"
done

# A second copy, whatever its environment says about a runtime folder.
while IFS='|' read -r what env; do
    # shellcheck disable=SC2086  # env holds words on purpose
    run_alone "a second copy ($what)" DISPLAY="$DISPLAY" $env
    expect_one_line "a second copy ($what)" 'another copy.*running'
done <<EOF
the environment of the test|
another runtime folder|XDG_RUNTIME_DIR=$(mktemp -d "$E2E_TMP/run.XXXXXX")
no runtime folder|env -u XDG_RUNTIME_DIR
/tmp as runtime folder|XDG_RUNTIME_DIR=/tmp
a relative runtime folder|XDG_RUNTIME_DIR=.
EOF

kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended when the second one started"

# The lock goes on answering after its holder ran out of file descriptors
# for a while: the connections made meanwhile wait in its backlog, and are
# taken once there are descriptors again. (The holder's soft limit is put at
# its lowest free descriptor, so that the next accept fails with EMFILE.)
lock_queue() { "${NETNS_JOIN[@]}" ss -xlH | awk -v n="@$LOCK_NAME" '$5 == n { print $3 }'; }
limit=$(prlimit --pid "$first_pid" --nofile --output SOFT --noheadings) || fail "prlimit on the first copy"
free=0
while [ -e "/proc/$first_pid/fd/$free" ]; do free=$((free + 1)); done
prlimit --pid "$first_pid" --nofile="$free:" || fail "lowering the first copy's descriptor limit"
"${NETNS_JOIN[@]}" "$PY" -c 'import socket, sys, time
held = []
for _ in range(20):
    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    c.connect("\0" + sys.argv[1])
    held.append(c)
time.sleep(1000)' "$LOCK_NAME" &
e2e_cleanup_add $!
_queued() { GOT="$(lock_queue) connections waiting"; [ "${GOT%% *}" -ge 10 ]; }
wait_until 20 "with no descriptor left, the connections wait in the lock's backlog" _queued
sleep 0.5
_queued || fail "with no descriptor left, the connections wait in the lock's backlog ($GOT)"
prlimit --pid "$first_pid" --nofile="$limit:" || fail "restoring the first copy's descriptor limit"
_taken() { GOT="$(lock_queue) connections waiting"; [ "${GOT%% *}" = 0 ]; }
wait_until 20 "with descriptors again, the lock takes the waiting connections" _taken
ok "the lock answers again after running out of descriptors"
focus_game
# The first copy still plays: it answers a click with the next stage's
# picture (stage 1, outer colour (255,192,0)).
wait_shot 10 "the first copy still shows its menu" menu_shown
click_until 10 "the first copy still answers the mouse" 347 240 is_rgb 10 10 255,192,0
kill -TERM "$GAME_PID"
expect_exit 0 20 "SIGTERM in the menu ends the first copy cleanly"
expect_quiet_stderr "the first copy's run"
lock_free "after a finished run"

# Once the first copy has ended, a new copy starts; SIGINT in a match ends it
# cleanly (env gives the background game its SIGINT back).
start_game -N "$NETNS_HOLDER" env --default-signal=INT
find_window
wait_shot 30 "a copy started after the first one ended shows its menu" menu_shown
start_match
kill -INT "$GAME_PID"
expect_exit 0 20 "SIGINT in a match ends the game cleanly"
expect_quiet_stderr "the run ended by SIGINT"

# A copy killed outright leaves no lock behind either.
start_game -N "$NETNS_HOLDER"
find_window
kill -9 "$GAME_PID"
wait "$GAME_PID" 2>/dev/null
lock_free "after a run killed with SIGKILL"
start_game -N "$NETNS_HOLDER"
find_window
wait_shot 30 "a copy started after one was killed shows its menu" menu_shown
press_key Escape
expect_exit 0 20 "that copy quits with Escape"
