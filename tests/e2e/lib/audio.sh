# The sound the game plays, captured with SDL's disk audio driver
# (start_game SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=FILE): raw signed 16-bit
# stereo at 44100 Hz. Sourced by tests/e2e/lib.sh.

# Bytes of one second of it.
AUDIO_BYTES_PER_SEC=176400

audio_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# audio_levels FILE FROM_BYTE SECONDS WHAT: waits until SECONDS of sound past
# FROM_BYTE are written, then sets LEVELS to audio.py's answer ("PERCENT
# peak=P windows=N") and LOUD to PERCENT, the share of 50 ms windows that
# hold sound.
audio_levels() {
    local file=$1 from=$2 secs=$3 what=$4
    local need
    need=$((from + $(awk -v s="$secs" -v r="$AUDIO_BYTES_PER_SEC" 'BEGIN { printf "%d", s * r }')))
    _audio_written() { GOT="$(audio_size "$file") bytes of $need"; [ "$(audio_size "$file")" -ge "$need" ]; }
    wait_until 30 "$what: sound is captured" _audio_written
    LEVELS=$("$PY" "$E2E_DIR/audio.py" "$file" "$from" "$secs") || fail "$what: audio.py failed"
    LOUD=${LEVELS%% *}
}

# audio_check FILE FROM_BYTE SECONDS WHAT: sound (not silence) in at least
# 80 % of the stretch's 50 ms windows: music, not a stray click.
audio_check() {
    audio_levels "$@"
    [ "$LOUD" -ge 80 ] || fail "$4: expected sound in at least 80% of the 50 ms windows, got $LEVELS"
    ok "$4 ($LEVELS)"
}

# audio_check_soon FILE FROM_BYTE SECONDS WHAT: audio_check for music that
# starts once its decoding is done, which a busy machine puts off: the first
# stretch of SECONDS from FROM_BYTE on, in steps of a quarter of a second
# over the next 20 s of the capture, in which sound fills 80 % of the windows.
audio_check_soon() {
    local file=$1 from=$2 secs=$3 what=$4 step=$((AUDIO_BYTES_PER_SEC / 4)) later
    for later in $(seq 0 80); do
        audio_levels "$file" "$from" "$secs" "$what"
        if [ "$LOUD" -ge 80 ]; then
            ok "$what ($LEVELS, from $later quarter seconds on)"
            return 0
        fi
        from=$((from + step))
    done
    fail "$what: expected sound in at least 80% of the 50 ms windows of a stretch within 20 s, got $LEVELS last"
}

# audio_silent FILE FROM_BYTE SECONDS WHAT: no window of the stretch holds
# sound.
audio_silent() {
    audio_levels "$@"
    [ "$LOUD" -eq 0 ] || fail "$4: expected silence, got sound in $LEVELS"
    ok "$4 ($LEVELS)"
}
