#!/bin/sh
# A malformed script makes the replay tool print an error naming the line on
# standard error, print no trace and exit with status 2.
#
#   run_malformed.sh <zentrovar-replay>
set -u
tool=${1:?usage: run_malformed.sh <zentrovar-replay>}
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT INT TERM
fail=0

# expect_error <line number> <script text>
expect_error() {
    line=$1
    printf '%b' "$2" >"$tmp/script.txt"
    "$tool" "$tmp/script.txt" >"$tmp/out" 2>"$tmp/err"
    status=$?
    what=$(printf '%b' "$2" | tr '\n' '|')
    if [ "$status" -ne 2 ]; then
        echo "FAIL [$what]: exit status $status, expected 2"
        fail=1
    elif [ -s "$tmp/out" ]; then
        echo "FAIL [$what]: printed a trace"
        fail=1
    elif ! grep -q "script.txt:$line:" "$tmp/err"; then
        echo "FAIL [$what]: the error does not name line $line:"
        cat "$tmp/err"
        fail=1
    else
        echo "ok   [$what] -> $(cat "$tmp/err")"
    fi
}

expect_error 1 'bogus 3\n'
expect_error 2 'seed 5\nstage 15\n'
expect_error 3 '# a comment\n\ncount 3\n'
expect_error 1 'count 17\n'
expect_error 1 'kind 7\n'
expect_error 1 'kind -1\n'
expect_error 2 'stage 2\nframes -1\n'
expect_error 1 'frames 12x\n'
expect_error 1 'seed -1\n'
expect_error 1 'seed 18446744073709551616\n'
expect_error 1 'mouse 5 10 20\n'
expect_error 1 'mouse 5 10 20 1 7\n'
expect_error 1 'escape\n'
expect_error 1 'stage 1 2\n'
expect_error 4 'seed 1\n  # indented comment\nstage 3   # trailing comment\nstage three\n'

# The same from standard input.
printf 'count 4\nkind 9\n' | "$tool" >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 2 ] || ! grep -q ':2:' "$tmp/err" || [ -s "$tmp/out" ]; then
    echo "FAIL [stdin]: status $status, error: $(cat "$tmp/err")"
    fail=1
fi

# A script that cannot be read.
"$tool" "$tmp/no-such-script.txt" >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 2 ] || [ ! -s "$tmp/err" ]; then
    echo "FAIL [missing file]: status $status"
    fail=1
fi

# Input the tool cannot take and output it cannot write. Each case fails with
# the given exit status (2: bad input, 1: the trace could not be written) and
# one short, printable line on standard error holding the given text.
# expect_failure <what> <status> <text> <shell command using $tool and $tmp>
expect_failure() {
    what=$1
    want=$2
    text=$3
    (eval "$4") >"$tmp/out" 2>"$tmp/err"
    status=$?
    if [ "$status" -ne "$want" ]; then
        echo "FAIL [$what]: exit status $status, expected $want: $(head -c 300 "$tmp/err")"
        fail=1
    elif [ "$want" -eq 2 ] && [ -s "$tmp/out" ]; then
        echo "FAIL [$what]: printed a trace"
        fail=1
    elif ! grep -qF -- "$text" "$tmp/err"; then
        echo "FAIL [$what]: the error does not say '$text': $(head -c 300 "$tmp/err")"
        fail=1
    elif [ "$(wc -l <"$tmp/err")" -ne 1 ] || [ "$(wc -c <"$tmp/err")" -gt 300 ] ||
        [ -n "$(tr -d '\n[:print:]' <"$tmp/err")" ]; then
        echo "FAIL [$what]: not one short printable line:"
        head -c 300 "$tmp/err" | od -c | head -n 8
        fail=1
    else
        echo "ok   [$what] -> $(cat "$tmp/err")"
    fi
}

mkdir "$tmp/dir"
printf 'frames 10\0junk\n' >"$tmp/nul.txt"
expect_failure 'a directory' 2 'dir/: Is a directory' '"$tool" "$tmp/dir/"'
expect_failure '/dev/zero' 2 '/dev/zero:1: the line holds a NUL byte' 'timeout 20 "$tool" /dev/zero'
expect_failure 'endless short lines' 2 'the script is longer than' \
    'yes "# a comment" | timeout 20 "$tool"'
expect_failure 'NUL in a line' 2 'nul.txt:1: the line holds a NUL byte: "frames 10\x00junk"' \
    '"$tool" "$tmp/nul.txt"'
expect_failure 'overlong line' 2 ':2: the line is longer than 4096 bytes: "bogus \x1b[31maaa' \
    '{ echo "seed 3"; printf "bogus \033[31m"; head -c 1000000 /dev/zero | tr "\\0" a; echo; } | "$tool"'
expect_failure 'read error' 2 'cannot read /proc/self/mem: Input/output error' '"$tool" /proc/self/mem'
expect_failure 'full disk' 1 'cannot write the trace: No space left on device' '"$tool" </dev/null >/dev/full'
# (SIGPIPE ignored, as some callers leave it: the failing write must still tell.)
expect_failure 'closed pipe' 1 'cannot write the trace: Broken pipe' \
    '{ trap "" PIPE; "$tool" </dev/null; echo $? >"$tmp/status"; } | head -c 10 >/dev/null; exit "$(cat "$tmp/status")"'
if [ "$(id -u)" -ne 0 ]; then
    printf 'frames 1\n' >"$tmp/locked.txt"
    chmod 000 "$tmp/locked.txt"
    expect_failure 'unreadable file' 2 'locked.txt: Permission denied' '"$tool" "$tmp/locked.txt"'
else
    echo "skip [unreadable file]: root reads any file"
fi

# --help prints the usage with the script's directives on standard output and
# succeeds; a second argument is a usage error.
"$tool" --help >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 0 ] || [ -s "$tmp/err" ] || ! head -n 1 "$tmp/out" | grep -q '^usage: zentrovar-replay' ||
    ! grep -q 'mouse <frame> <x> <y> <buttons>' "$tmp/out"; then
    echo "FAIL [--help]: status $status, output: $(head -c 300 "$tmp/out") $(head -c 300 "$tmp/err")"
    fail=1
fi
"$tool" a b >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 2 ] || ! grep -q '^usage: zentrovar-replay' "$tmp/err" || [ -s "$tmp/out" ]; then
    echo "FAIL [two arguments]: status $status, error: $(cat "$tmp/err")"
    fail=1
fi

# The edges of the ranges are well formed: the tool runs them.
printf 'seed 18446744073709551615\nstage 14\ncount 16\nkind 6\nframes 0\n' | "$tool" >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 0 ] || [ "$(wc -l <"$tmp/out")" -ne 1 ]; then
    echo "FAIL [range edges]: status $status, $(wc -l <"$tmp/out") lines: $(cat "$tmp/err")"
    fail=1
fi
exit $fail
