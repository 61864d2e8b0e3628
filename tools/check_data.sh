#!/usr/bin/env bash
# Checks the sounds in data/: each one is there, decodes, is audible, does not
# clip, and lasts as long as its kind should (effects under 1 s, jingles
# 2-4 s, tunes 12-30 s). Tunes must also loop: sound at both ends (no encoder
# gap left in) and no jump from the last sample to the first.
#
# Usage: tools/check_data.sh [data dir]   (needs sox, file, and lame or mpg123)
set -u

DATA=${1:-"$(dirname "$0")/../data"}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

EFFECTS="fall06.wav metal03.wav pi77.wav warp03.mp3"
JINGLES="fanfare01.mp3 gameover03.mp3"
TUNES="shiaikaishida.mp3 moyashitsukusuze.mp3 chikarawodashikire.mp3 kakeroginnnogennya.mp3
ryuuseinokirameki.mp3 wakuseinodekaimushi.mp3 arashinomajin.mp3 karakurinobousou.mp3
kinokomonchaku.mp3 hyouryuusoldier.mp3 yudanhakinmotsu.mp3 galaxyattack.mp3 jaakunakokoro.mp3
tekichihesennyuuseyo.mp3 tsudoeerabareshisenshi.mp3 koregaanokiminanoka.mp3"

passed=0
failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

# MP3 -> WAV with a decoder that honours the LAME gapless tag, as the game's does.
decode() {
    if command -v mpg123 >/dev/null; then
        mpg123 -q -w "$2" "$1"
    elif command -v lame >/dev/null; then
        lame --quiet --decode "$1" "$2"
    else
        echo "need mpg123 or lame to decode MP3" >&2
        return 1
    fi
}

stat_of() { # file, stat name, [sox effects...]
    local f=$1 k=$2; shift 2
    sox "$f" -n "$@" stat 2>&1 | awk -F: -v k="$k" '$1 ~ k { gsub(/ /, "", $2); print $2 }'
}
# largest absolute sample value, optionally of a trimmed part
peak_of() { # file, [sox effects...]
    local f=$1 hi lo; shift
    hi=$(stat_of "$f" "Maximum amplitude" "$@"); lo=$(stat_of "$f" "Minimum amplitude" "$@")
    awk -v a="$hi" -v b="$lo" 'BEGIN { if (-b > a) a = -b; print a }'
}
# the first (or with -1s, the last) frame as space-separated sample values
frame() { sox "$1" -t dat - trim "$2" ${3:+"$3"} 2>/dev/null | awk '!/^;/ { $1 = ""; print; exit }'; }
in_range() { awk -v x="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(x >= lo && x <= hi) }'; }

check() { # file, min seconds, max seconds, is a loop
    local name=$1 lo=$2 hi=$3 loop=$4 path="$DATA/$1" wav
    if [[ ! -s $path ]]; then fail "$name" "missing"; return; fi
    case $name in
    *.wav)
        if ! file -b "$path" | grep -q "WAVE audio, Microsoft PCM, 16 bit"; then
            fail "$name" "not 16-bit PCM WAV: $(file -b "$path")"; return
        fi
        wav=$path ;;
    *.mp3)
        if ! file -b "$path" | grep -q "MPEG ADTS, layer III"; then
            fail "$name" "not MP3: $(file -b "$path")"; return
        fi
        wav="$TMP/${name%.mp3}.wav"
        if ! decode "$path" "$wav" || [[ ! -s $wav ]]; then fail "$name" "does not decode"; return; fi ;;
    esac
    local dur peak rms
    dur=$(soxi -D "$wav" 2>/dev/null)
    if [[ -z $dur ]]; then fail "$name" "unreadable"; return; fi
    peak=$(peak_of "$wav")
    rms=$(stat_of "$wav" "RMS +amplitude")
    if ! in_range "$dur" "$lo" "$hi"; then fail "$name" "lasts ${dur}s, expected $lo-$hi s"; return; fi
    if ! in_range "$rms" 0.01 1; then fail "$name" "silent (RMS $rms)"; return; fi
    if ! in_range "$peak" 0.1 0.98; then fail "$name" "peak $peak outside 0.1-0.98 (silent or clipping)"; return; fi
    if [[ $loop == 1 ]]; then
        # near silence at either end means an encoder gap was left in
        if ! in_range "$(stat_of "$wav" "RMS +amplitude" trim 0 512s)" 0.005 1 ||
           ! in_range "$(stat_of "$wav" "RMS +amplitude" trim -512s)" 0.005 1; then
            fail "$name" "silent at the loop point (encoder gap?)"; return
        fi
        local first last
        first=$(frame "$wav" 0 1s)
        last=$(frame "$wav" -1s)
        if ! awk -v f="$first" -v l="$last" 'BEGIN {
                n = split(f, a, " "); split(l, b, " "); if (n == 0) exit 1
                for (i = 1; i <= n; i++) { d = a[i] - b[i]; if (d > 0.1 || d < -0.1) exit 1 }
            }'; then
            fail "$name" "click at the loop point: last frame [$last] -> first frame [$first]"; return
        fi
    fi
    passed=$((passed + 1))
}

for f in $EFFECTS; do check "$f" 0.02 0.999 0; done
for f in $JINGLES; do check "$f" 2 4 0; done
for f in $TUNES; do check "$f" 12 30 1; done

size=$(du -sk "$DATA" | cut -f1)
if (( size > 10240 )); then fail "data/" "${size} KiB, over 10 MiB"; else passed=$((passed + 1)); fi

echo "$passed passed, $failed failed"
(( failed == 0 ))
