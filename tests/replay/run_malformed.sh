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

# The edges of the ranges are well formed: the tool runs them.
printf 'seed 18446744073709551615\nstage 14\ncount 16\nkind 6\nframes 0\n' | "$tool" >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 0 ] || [ "$(wc -l <"$tmp/out")" -ne 1 ]; then
    echo "FAIL [range edges]: status $status, $(wc -l <"$tmp/out") lines: $(cat "$tmp/err")"
    fail=1
fi
exit $fail
