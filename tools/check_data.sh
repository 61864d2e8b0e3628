#!/usr/bin/env bash
# Checks the sounds in data/: each one is there, decodes, is audible, does not
# clip, and lasts as long as its kind should (effects under 1 s, the hit
# under 0.12 s, jingles 2-4 s, tunes 12-40 s). Tunes must also loop: sound at
# both ends (no encoder gap left in) and no jump from the last sample to the
# first. The fall must be over, down to 60 dB under its peak, within 0.5 s:
# stage 14's ghosts play it many times a second.
#
# Then the balance, as the game plays them at equal volumes: the tunes match
# each other in level (within 1 dB); the loudest 100 ms of each effect lies between 8 dB
# under and 6 dB over the tunes' mean RMS (a mono file plays on both
# channels and counts 3 dB over its own RMS); each jingle, which stands in
# for the music, matches it within 3 dB over its length.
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
declare -A WAVS   # file name -> its decoded WAV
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
    WAVS[$name]=$wav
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

# The hit plays dozens of times a second in a crowded match: a knock over
# within about a tenth of a second, or the plays merge into one tone.
for f in $EFFECTS; do
    if [[ $f == metal03.wav ]]; then check "$f" 0.02 0.12 0; else check "$f" 0.02 0.999 0; fi
done
for f in $JINGLES; do check "$f" 2 4 0; done
for f in $TUNES; do check "$f" 12 40 1; done

# ---- the fall's length ----------------------------------------------------------
if [ -x /usr/bin/python3 ]; then PY=/usr/bin/python3; else PY=python3; fi
if [[ -n ${WAVS[fall06.wav]:-} ]]; then
    # time from the start to the last sample within 60 dB of the peak
    fall_len=$("$PY" - "${WAVS[fall06.wav]}" <<'PYEOF'
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    rate, ch = w.getframerate(), w.getnchannels()
    a = array.array("h", w.readframes(w.getnframes()))
if sys.byteorder != "little":
    a.byteswap()
floor = max(abs(v) for v in a) / 1000.0
last = max((i for i, v in enumerate(a) if abs(v) > floor), default=0)
print("%.3f" % ((last // ch + 1) / rate))
PYEOF
)
    if in_range "$fall_len" 0 0.5; then
        echo "fall06.wav: over in ${fall_len}s (down to -60 dB)"
        passed=$((passed + 1))
    else
        fail "fall06.wav" "lasts ${fall_len}s down to -60 dB, want at most 0.5 s"
    fi
fi

# ---- balance ------------------------------------------------------------------
# levels NAME... : "name level-dB loudest-100ms-dB" a line; mono counts +3 dB.
levels() {
    local args=() n
    for n in "$@"; do [[ -n ${WAVS[$n]:-} ]] && args+=("$n" "${WAVS[$n]}"); done
    "$PY" - "${args[@]}" <<'PYEOF'
import array, math, sys, wave
args = sys.argv[1:]
for name, path in zip(args[0::2], args[1::2]):
    with wave.open(path) as w:
        ch, rate = w.getnchannels(), w.getframerate()
        a = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        a.byteswap()
    frames = len(a) // ch
    # energy of each 10 ms block (both channels), in full-scale units
    blk = rate // 100
    e = [sum(v * v for v in a[i * ch:(i + blk) * ch]) / 32768.0 ** 2 for i in range(0, frames, blk)]
    total = sum(e) / (frames * ch)
    best = max(sum(e[i:i + 10]) for i in range(max(1, len(e) - 9))) / (10 * blk * ch)
    mono = 10 * math.log10(2) if ch == 1 else 0.0
    print("%s %.2f %.2f" % (name, 10 * math.log10(total) + mono, 10 * math.log10(best) + mono))
PYEOF
}
music_db=$(levels $TUNES | awk '{ p += 10 ^ ($2 / 10); n++; if (n == 1 || $2 < lo) lo = $2; if (n == 1 || $2 > hi) hi = $2 }
    END { if (n) printf "%.2f %.2f %.2f", 10 * log(p / n) / log(10), lo, hi }')
read -r music lo hi <<<"$music_db"
if [[ -z ${music:-} ]]; then
    fail "tunes" "no level measured"
elif awk -v lo="$lo" -v hi="$hi" 'BEGIN { exit !(hi - lo <= 1.0) }'; then
    echo "tunes: mean RMS ${music} dBFS, from $lo to $hi"
    passed=$((passed + 1))
else
    fail "tunes" "levels from $lo to $hi dBFS: more than 1 dB apart"
fi
if [[ -n ${music:-} ]]; then
    while read -r name whole loud; do
        rel=$(awk -v a="$loud" -v m="$music" 'BEGIN { printf "%+.1f", a - m }')
        relw=$(awk -v a="$whole" -v m="$music" 'BEGIN { printf "%+.1f", a - m }')
        case " $JINGLES " in
        *" $name "*) ok_level=$(awk -v r="$relw" -v l="$rel" 'BEGIN { print (r >= -3 && r <= 3 && l <= 6) }')
            what="over its length $relw dB, loudest 100 ms $rel dB against the music (want -3..+3, loudest at most +6)" ;;
        *) ok_level=$(awk -v r="$rel" 'BEGIN { print (r >= -8 && r <= 6) }')
            what="loudest 100 ms $rel dB against the music (want -8..+6)" ;;
        esac
        if [[ $ok_level == 1 ]]; then
            echo "$name: $what"
            passed=$((passed + 1))
        else
            fail "$name" "$what"
        fi
    done < <(levels $EFFECTS $JINGLES)
fi

size=$(du -sk "$DATA" | cut -f1)
if (( size > 10240 )); then fail "data/" "${size} KiB, over 10 MiB"; else passed=$((passed + 1)); fi

echo "$passed passed, $failed failed"
(( failed == 0 ))
