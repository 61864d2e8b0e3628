#!/usr/bin/env bash
# Whatever sits in data/, the game shows its menu at once, stays small, plays
# a match and returns to the menu, with that sound silent, and ends with
# status 0 when its window is destroyed from outside; each file it cannot use
# gets one line on stderr naming it and why. data/ is found from any working
# directory beside the executable, past a data/ with no sounds in it; with no
# data/ of sounds anywhere the game says so and plays silent.
. "$(dirname "$0")/lib.sh"
e2e_begin bad_data "$@"

MAX_HWM_MB=200   # peak resident memory
# From the start to the menu on the screen: some 1 to 2 s on an idle
# machine, 9 s and more beside a full load of other programs: the limit
# keeps a wide margin for the busy machine and still catches a file that
# holds the start-up for good (a FIFO that is never written).
MENU_SECS=30

FILES=(fall06.wav metal03.wav pi77.wav fanfare01.mp3 gameover03.mp3 warp03.mp3 shiaikaishida.mp3
    moyashitsukusuze.mp3 chikarawodashikire.mp3 kakeroginnnogennya.mp3 ryuuseinokirameki.mp3
    wakuseinodekaimushi.mp3 arashinomajin.mp3 karakurinobousou.mp3 kinokomonchaku.mp3
    hyouryuusoldier.mp3 yudanhakinmotsu.mp3 galaxyattack.mp3 jaakunakokoro.mp3
    tekichihesennyuuseyo.mp3 tsudoeerabareshisenshi.mp3 koregaanokiminanoka.mp3)

# The sanitizers' allocator keeps freed memory for a while: its peak says
# nothing about ours.
CHECK_MEMORY=1
if ldd "$ZV_BIN" 2>/dev/null | grep -q -E 'lib(asan|tsan|msan)'; then CHECK_MEMORY=0; fi

# sound_file ARGS...: tests/e2e/sound_files.py, which makes the odd files.
sound_file() { "$PY" "$E2E_DIR/sound_files.py" "$@"; }

# Every way in which a file can be unusable, or odd and still usable, each
# on another file. FILE|WHAT|the reason on its stderr line ("" for none).
# The menu music has the lying tag and still plays; the stage music of
# stage 0 (started by the match) is the long tune and is cut.
ODD=(
    "pi77.wav|a FIFO|not a regular file"
    "metal03.wav|a link to /dev/zero|not a regular file"
    "fall06.wav|a sparse file of 8 GB|too large (8589934592 bytes; a sound file may have 33554432 at most)"
    "gameover03.mp3|a folder|not a regular file"
    "fanfare01.mp3|text|not audio"
    "warp03.mp3|missing|missing"
    "shiaikaishida.mp3|an Info tag claiming 2^31 frames|"
    "moyashitsukusuze.mp3|a valid MP3 of 24 MB, half an hour|longer than 3 minutes"
)

make_odd_data() {
    local dir=$1/data entry f what
    mkdir -p "$dir"
    cp "$REPO_ROOT"/data/* "$dir/"
    for entry in "${ODD[@]}"; do
        IFS='|' read -r f what _ <<<"$entry"
        rm -f "$dir/$f"
        case $what in
        "a FIFO") mkfifo "$dir/$f" ;;
        "a link to /dev/zero") ln -s /dev/zero "$dir/$f" ;;
        "a sparse file of 8 GB") truncate -s 8G "$dir/$f" ;;
        "a folder") mkdir "$dir/$f" ;;
        text) echo "not a sound, just text" >"$dir/$f" ;;
        missing) ;;
        "an Info tag"*) sound_file lie "$REPO_ROOT/data/$f" "$dir/$f" ;;
        "a valid MP3"*) sound_file long "$REPO_ROOT/data/$f" "$dir/$f" 24 ;;
        esac || fail "making $f $what"
    done
}

# WAVs that would convert into far too much, in each slot that loads at the
# start or with the match (the content decides, whatever the name): the low
# rates (which crashed the game at 1 and 5 Hz and took gigabytes at 20 Hz)
# are refused, and 32 MB of IMA ADPCM as stage 0's tune is cut after three
# minutes, decoded beside the match. FILE|sound_files.py's wav
# arguments|the reason on its stderr line.
HOSTILE=(
    "fall06.wav|u8 1 1 1048576|not audio the game plays (a sample rate of 1 Hz;"
    "metal03.wav|s16 2 1 1048576|not audio the game plays (a sample rate of 1 Hz;"
    "pi77.wav|u8 1 20 1048576|not audio the game plays (a sample rate of 20 Hz;"
    "warp03.mp3|u8 1 100 1048576|not audio the game plays (a sample rate of 100 Hz;"
    "shiaikaishida.mp3|u8 1 5 1048576|not audio the game plays (a sample rate of 5 Hz;"
    "moyashitsukusuze.mp3|ima 1 44100 33554000|longer than 3 minutes"
)

make_hostile_data() {
    local entry args
    mkdir -p "$1/data"
    cp "$REPO_ROOT"/data/* "$1/data/"
    for entry in "${HOSTILE[@]}"; do
        args=${entry#*|}
        # shellcheck disable=SC2086  # the arguments are words
        sound_file wav "$1/data/${entry%%|*}" ${args%%|*} || fail "making $entry"
    done
}

# All files broken, each file name taking the next way of breaking:
# WHAT|the reason on its stderr line ("?" where the file may still hold a
# little sound, and there may be a line or none).
BROKEN=(
    "empty|not audio"
    "cut short|?"
    "text|not audio"
    "noise bytes|?"
    "a WAV header claiming 2 GB, no body|not audio"
    "a folder|not a regular file"
)

make_broken_data() {
    local dir=$1/data i=0 f
    mkdir -p "$dir"
    for f in "${FILES[@]}"; do
        case $((i % ${#BROKEN[@]})) in
        0) : >"$dir/$f" ;;
        1) head -c 3000 "$REPO_ROOT/data/$f" >"$dir/$f" ;;
        2) echo "not a sound, just text" >"$dir/$f" ;;
        3) "$PY" -c "import random, sys; random.seed($i); sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range(20000)))" \
               >"$dir/$f" ;;
        4) printf 'RIFF\377\377\377\177WAVEfmt \020\000\000\000\001\000\002\000' >"$dir/$f"
           head -c 64 /dev/zero >>"$dir/$f" ;;
        5) mkdir "$dir/$f" ;;
        esac
        i=$((i + 1))
    done
}

# expect_file_lines WHAT FILE|REASON...: every line on stderr names one data
# file, no file twice; a file with a REASON has its line with that reason,
# one with "" has none, one with "?" may have either.
expect_file_lines() {
    local what=$1 entry f reason n line
    shift
    for entry in "$@"; do
        f=${entry%%|*}
        reason=${entry##*|}
        n=$(grep -c -F "data/$f: " "$GAME_ERR")
        line=$(grep -F "data/$f: " "$GAME_ERR" | head -n 1)
        case $reason in
        "") [ "$n" = 0 ] || fail "$what: $f: expected no line on stderr, got: $line" ;;
        "?") [ "$n" -le 1 ] || fail "$what: $f: expected at most one line on stderr, got $n" ;;
        *) [ "$n" = 1 ] && grep -q -F ": $reason" <<<"$line" ||
            fail "$what: $f: expected one line \"... data/$f: $reason ...\" on stderr, got $n: $line" ;;
        esac
    done
    local others
    others=$(grep -v -E '^zentrovar: .*data/[a-z0-9]+\.(wav|mp3): ' "$GAME_ERR" || true)
    [ -z "$others" ] || fail "$what: stderr holds lines that name no data file: $(head -c 400 <<<"$others")"
    ok "$what: one line on stderr for each file that cannot be used ($(wc -l <"$GAME_ERR") lines)"
}

# menu_promptly WHAT: the menu is on the screen within MENU_SECS of the start.
menu_promptly() {
    local t0
    t0=$(date +%s%N)
    find_window "$MENU_SECS"
    wait_shot "$MENU_SECS" "$1: the menu is shown" menu_shown
    check_rgb 10 10 0,128,255 "$1: the menu's outer colour"
    check_rgb 500 100 0,192,0 "$1: the menu's arena"
    local ms=$((($(date +%s%N) - t0) / 1000000))
    [ "$ms" -le $((MENU_SECS * 1000)) ] || fail "$1: the menu expected within $MENU_SECS s, came after $ms ms"
    ok "$1: the menu after $ms ms"
}

# memory_small WHAT: the game's peak resident memory so far.
memory_small() {
    local kb
    kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$GAME_PID/status" 2>/dev/null)
    [ -n "$kb" ] || fail "$1: no VmHWM of the game"
    if [ "$CHECK_MEMORY" = 0 ]; then
        log "$1: peak memory $((kb / 1024)) MB, not checked under the sanitizers"
        return 0
    fi
    [ "$kb" -lt $((MAX_HWM_MB * 1024)) ] || fail "$1: peak memory expected under $MAX_HWM_MB MB, got $((kb / 1024)) MB"
    ok "$1: peak memory $((kb / 1024)) MB"
}

# play_through WHAT [LINE]: a match past the start of its stage music
# (frame 60), with LINE on stderr when given, and back, then the window
# destroyed from outside.
play_through() {
    local what=$1 said=${2:-}
    play_past_countdown "$what: "
    # The stage tune is decoded beside the match: on a busy machine what its
    # decoding has to say can come seconds later.
    if [ -n "$said" ]; then
        _said() { GOT=$(tail -n 1 "$GAME_ERR"); grep -qF "$said" "$GAME_ERR"; }
        wait_until 60 "$what: \"$said\" on stderr" _said
    fi
    memory_small "$what, in the match"
    press_key Escape
    wait_shot 20 "$what: Escape returns to the menu" menu_shown
    timeout 10 xdotool windowclose "$GAME_WIN" || fail "$what: xdotool windowclose"
    expect_exit 0 20 "$what: the destroyed window ends the game"
}

start_xvfb

# Odd files of every kind at once; the sound is captured.
ODD_DIR=$(mktemp -d "$E2E_TMP/odd.XXXXXX")
make_odd_data "$ODD_DIR"
AUDIO=$E2E_TMP/odd.raw
start_game -C "$ODD_DIR" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO"
menu_promptly "odd data/"
# The music starts with the menu: listen from there (on a busy machine the
# start-up takes seconds of the capture), not before its first second.
from=$(audio_size "$AUDIO"); [ "$from" -ge "$AUDIO_BYTES_PER_SEC" ] || from=$AUDIO_BYTES_PER_SEC
audio_check_soon "$AUDIO" "$from" 1.0 "odd data/: the menu music with the lying tag plays"
play_through "odd data/" "data/moyashitsukusuze.mp3: longer than 3 minutes"
expect_file_lines "odd data/" "${ODD[@]/|*|/|}"

# Hostile WAVs.
HOSTILE_DIR=$(mktemp -d "$E2E_TMP/hostile.XXXXXX")
make_hostile_data "$HOSTILE_DIR"
start_game -C "$HOSTILE_DIR"
menu_promptly "hostile WAVs"
memory_small "hostile WAVs, in the menu"
play_through "hostile WAVs" "data/moyashitsukusuze.mp3: longer than 3 minutes"
expected=()
for entry in "${HOSTILE[@]}"; do expected+=("${entry%%|*}|${entry##*|}"); done
expect_file_lines "hostile WAVs" "${expected[@]}"

# Every file broken in some way.
BROKEN_DIR=$(mktemp -d "$E2E_TMP/broken.XXXXXX")
make_broken_data "$BROKEN_DIR"
start_game -C "$BROKEN_DIR"
menu_promptly "broken data/"
play_through "broken data/"
# The first seven files load at the start, the eighth with the match on
# stage 0; the others are never loaded.
expected=()
for i in "${!FILES[@]}"; do
    reason=${BROKEN[$((i % ${#BROKEN[@]}))]#*|}
    [ "$i" -lt 8 ] || reason=""
    expected+=("${FILES[$i]}|$reason")
done
expect_file_lines "broken data/" "${expected[@]}"

# Started from another folder that has a data/ of its own with no sound in
# it, the game passes that over, finds data/ above its executable (or, for a
# build folder outside the tree, in the tree) and plays its music, without a
# word on stderr.
ELSEWHERE=$(mktemp -d "$E2E_TMP/elsewhere.XXXXXX")
mkdir "$ELSEWHERE/data"
echo "not a sound" >"$ELSEWHERE/data/notes.txt"
AUDIO=$E2E_TMP/elsewhere.raw
start_game -C "$ELSEWHERE" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO"
menu_promptly "from another folder"
from=$(audio_size "$AUDIO"); [ "$from" -ge "$AUDIO_BYTES_PER_SEC" ] || from=$AUDIO_BYTES_PER_SEC
audio_check_soon "$AUDIO" "$from" 1.0 "from another folder: the menu music plays"
press_key Escape
expect_exit 0 20 "from another folder: Escape in the menu quits"
expect_quiet_stderr "from another folder"

# A copy of the executable with no data/ of sounds anywhere near it says so
# in one line and plays silent.
mkdir -p "$E2E_TMP/lone/bin"
cp "$ZV_BIN" "$E2E_TMP/lone/bin/zentrovar"
ZV_BIN=$E2E_TMP/lone/bin/zentrovar
AUDIO=$E2E_TMP/nodata.raw
start_game -C "$ELSEWHERE" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO"
menu_promptly "no data/"
play_through "no data/"
[ "$(wc -l <"$GAME_ERR")" = 1 ] && grep -q '^zentrovar: no data/ folder with sound files in ' "$GAME_ERR" ||
    fail "no data/: expected one line \"zentrovar: no data/ folder with sound files in ...\" on stderr, got: $(head -c 400 "$GAME_ERR")"
ok "no data/: $(cat "$GAME_ERR")"
size=$(audio_size "$AUDIO")
[ "$size" -gt $((AUDIO_BYTES_PER_SEC / 2)) ] || fail "no data/: expected the sound device to run, got $size bytes"
levels=$("$PY" "$E2E_DIR/audio.py" "$AUDIO" 0 3600) || fail "audio.py on $AUDIO"
peak=${levels#* peak=}
peak=${peak%% *}
[ "$peak" = 0 ] || fail "no data/: expected silence, got $levels"
ok "no data/: silent all along ($levels)"
