#!/bin/sh
# Replays every script (*.txt) of the script directory and compares each
# trace byte for byte with its golden (*.jsonl beside the script, or
# *.jsonl.gz for the long ones: a whole match of sixteen). Every
# script is replayed twice, once from the file and once from standard input,
# and both runs must print the same bytes.
#
#   run_golden.sh <zentrovar-replay> [script-dir]
#   UPDATE_GOLDEN=1 run_golden.sh ...   rewrites the goldens from the tool
set -u
tool=${1:?usage: run_golden.sh <zentrovar-replay> [script-dir]}
dir=${2:-$(dirname "$0")}
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT INT TERM

fail=0
count=0
for script in "$dir"/*.txt; do
    [ -f "$script" ] || continue
    count=$((count + 1))
    name=$(basename "$script" .txt)
    golden="$dir/$name.jsonl"
    zipped=0
    [ -f "$golden.gz" ] && zipped=1

    if ! "$tool" "$script" >"$tmp/first" 2>"$tmp/err"; then
        echo "FAIL $name: the tool failed:"
        cat "$tmp/err"
        fail=1
        continue
    fi
    "$tool" <"$script" >"$tmp/second" 2>"$tmp/err"
    if ! cmp -s "$tmp/first" "$tmp/second"; then
        echo "FAIL $name: two runs of the same script print different traces"
        fail=1
        continue
    fi

    if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then
        if [ "$zipped" = 1 ]; then
            gzip -9 -n -c "$tmp/first" >"$golden.gz"
        else
            cp "$tmp/first" "$golden"
        fi
        echo "updated $name ($(wc -l <"$tmp/first") lines)"
        continue
    fi
    if [ "$zipped" = 1 ]; then
        gzip -dc "$golden.gz" >"$tmp/golden" || echo "FAIL $name: cannot read $golden.gz"
        golden="$tmp/golden"
    fi
    if [ ! -f "$golden" ]; then
        echo "FAIL $name: no golden $golden (run with UPDATE_GOLDEN=1 to make it)"
        fail=1
    elif ! cmp -s "$golden" "$tmp/first"; then
        echo "FAIL $name: the trace differs from $golden; first differing lines:"
        diff "$golden" "$tmp/first" | head -n 6 | cut -c 1-400
        fail=1
    else
        echo "ok   $name"
    fi
done

if [ "$count" -eq 0 ]; then
    echo "FAIL: no scripts in $dir"
    exit 1
fi
exit $fail
