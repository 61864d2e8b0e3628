#!/usr/bin/env bash
# Runs every benchmark once, prints the table of figures and targets, and
# writes the benchmarks page with these figures to BUILD_DIR/benchmarks.md.
# The tracked docs/benchmarks.md is rewritten only when UPDATE=1 is in the
# environment (make bench UPDATE=1).
#   bench/run.sh BUILD_DIR        (make bench does this after building)
#
# The windowed figures run the real SDL platform under a private Xvfb, each
# program in a network namespace of its own (the game allows one copy per
# user within a namespace, so a game the user is playing does not stop them)
# and SDL_AUDIODRIVER=dummy (the mixer runs and is paced, but nothing is
# heard).
# Everything started here is stopped on exit.
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"  # the game finds data/ by relative path
PYTHON=${PYTHON:-python3}
MATCH_MIN_TIME=${MATCH_MIN_TIME:-0.5}  # seconds per benchmark repetition
FRAMES=${FRAMES:-3000}                 # drawn match frames to time
STARTUPS=${STARTUPS:-7}                # launches timed for start-up
CPU_SECONDS=${CPU_SECONDS:-10}
SESSION_MATCHES=${SESSION_MATCHES:-6}

for tool in Xvfb xdotool import compare "$PYTHON"; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing (make deps-bench)" >&2; exit 1; }
done
for exe in bench/bench_match bench/bench_frame zentrovar; do
  [ -x "$BUILD/$exe" ] || { echo "bench/run.sh: $BUILD/$exe is missing (configure with -DZV_BENCH=ON)" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zentrovar-bench.XXXXXX")
XVFB_PID=""
GAME_PID=""

cleanup() {
  local rc=$?
  if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then
    kill "$GAME_PID" 2>/dev/null || true
    wait "$GAME_PID" 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { echo "== $*" >&2; }

# The machine's load as each part begins (other work on it slows the figures).
note_load() { echo "{\"part\": \"$1\", \"load1\": $(cut -d' ' -f1 /proc/loadavg)}" >>"$WORK/load.jsonl"; }

# A network namespace of its own for each program started: its own
# single-instance lock. (unshare execs the program: its pid stays.)
if [ "$(id -u)" = 0 ]; then NETNS=(unshare -n); else NETNS=(unshare -rn); fi

# utime + stime of a process (all its threads), in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# ---- 1. one match frame on the fake platform ------------------------------------
say "match frames (fake platform)"
note_load match
"$BUILD/bench/bench_match" --benchmark_min_time="$MATCH_MIN_TIME" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json \
  --benchmark_out="$WORK/match.json" --benchmark_out_format=json >/dev/null

# ---- a private X server ---------------------------------------------------------
say "starting Xvfb"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" \
  >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
  [ -s "$WORK/display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$WORK/display" ] || { echo "bench/run.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$WORK/display")"
export SDL_AUDIODRIVER=dummy
# The window opens centred (at 192,144); the pointer waits in the arena's middle.
xdotool mousemove 512 384

# ---- 4. start-up to the first frame (one launch to warm the caches first) --------
say "start-up ($STARTUPS launches)"
note_load startup
: >"$WORK/startup.jsonl"
for i in $(seq 0 "$STARTUPS"); do
  out=$(ZV_LAUNCH_NS=$(date +%s%N) "${NETNS[@]}" "$BUILD/bench/bench_frame" startup)
  if [ "$i" -gt 0 ]; then echo "$out" >>"$WORK/startup.jsonl"; fi
done

# ---- 2 and 5. drawn match frames, and the click to the first match frame ---------
say "drawn frames ($FRAMES) and match starts"
note_load frames
"${NETNS[@]}" "$BUILD/bench/bench_frame" frames "$FRAMES" >"$WORK/frame.json"

# ---- 3 and 6. the real program: CPU in the menu and a match, memory over a session
say "the game: CPU use and memory"
note_load game
"${NETNS[@]}" "$BUILD/zentrovar" >"$WORK/game.log" 2>&1 &
GAME_PID=$!
WIN=$(timeout 10 xdotool search --sync --onlyvisible --pid "$GAME_PID" | head -n1)
[ -n "$WIN" ] || { echo "bench/run.sh: the game window did not show" >&2; cat "$WORK/game.log" >&2; exit 1; }

click() {  # window x, y
  xdotool mousemove --window "$WIN" "$1" "$2" mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.06
}
escape() {
  xdotool mousemove --window "$WIN" 320 240 keydown Escape
  sleep 0.1
  xdotool keyup Escape
  sleep 0.3
}
# CPU per cent of one core of the game and of the X server over a span.
measure_cpu() {  # seconds label
  local g0 x0 g1 x1 t0 t1
  g0=$(cpu_ticks "$GAME_PID"); x0=$(cpu_ticks "$XVFB_PID"); t0=$(date +%s%N)
  sleep "$1"
  g1=$(cpu_ticks "$GAME_PID"); x1=$(cpu_ticks "$XVFB_PID"); t1=$(date +%s%N)
  echo "{\"what\": \"$2\", \"game_ticks\": $((g1 - g0)), \"x_ticks\": $((x1 - x0)),"\
       "\"seconds\": $(( (t1 - t0) / 1000000 ))e-3, \"hz\": $(getconf CLK_TCK)}" >>"$WORK/cpu.jsonl"
}
# Two shots 0.3 s apart: a match moves, the result screen stands still.
still_moving() {
  import -window "$WIN" "$WORK/a.png"
  sleep 0.3
  import -window "$WIN" "$WORK/b.png"
  local diff
  diff=$(compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1 || true)
  [ "${diff%% *}" != "0" ] && echo true || echo false
}

: >"$WORK/cpu.jsonl"
sleep 1
measure_cpu "$CPU_SECONDS" menu
# Sixteen characters (the count arrow, twelve clicks), then the start box.
for _ in $(seq 12); do click 400 175; done
rss_menu=$(status_kb "$GAME_PID" VmRSS)
click 100 45
xdotool mousemove --window "$WIN" 320 240
measure_cpu "$CPU_SECONDS" match
moving=$(still_moving)
escape

# A session of matches on other stages: the stage arrow to the left goes
# 0 -> 14 -> 13 -> ... (13 has the longest tune); about 1.5 s of play each.
rss_series="$(status_kb "$GAME_PID" VmRSS)"
stages="0"
stage=0
for _ in $(seq "$SESSION_MATCHES"); do
  click 47 240
  stage=$(( (stage + 14) % 15 ))
  click 100 45
  xdotool mousemove --window "$WIN" 320 240
  sleep 1.5
  escape
  rss_series="$rss_series, $(status_kb "$GAME_PID" VmRSS)"
  stages="$stages, $stage"
done
hwm=$(status_kb "$GAME_PID" VmHWM)
cat >"$WORK/memory.json" <<EOF
{"rss_menu_kb": $rss_menu, "stages": [$stages], "rss_after_match_kb": [$rss_series],
 "hwm_kb": $hwm, "match_still_moving_after_cpu_span": $moving}
EOF

# Escape in the menu quits.
xdotool mousemove --window "$WIN" 320 240 keydown Escape
sleep 0.2
xdotool keyup Escape
for _ in $(seq 50); do kill -0 "$GAME_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$GAME_PID" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$GAME_PID/status"; then
  echo "bench/run.sh: the game did not quit on Escape" >&2
fi
wait "$GAME_PID" 2>/dev/null || true
GAME_PID=""

# ---- the table -------------------------------------------------------------------
update=()
if [ "${UPDATE:-0}" != 0 ]; then update=(--update); fi
"$PYTHON" "$ROOT/bench/report.py" --work "$WORK" --doc "$ROOT/docs/benchmarks.md" \
  --out "$BUILD/benchmarks.md" ${update[@]+"${update[@]}"}
