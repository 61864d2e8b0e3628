#!/usr/bin/env bash
# The sound of a crowded match: sixteen characters on stage 13 at the default
# volumes, ten seconds from "Ready" captured with SDL's disk audio driver.
# The mixed output never reaches full scale, and the effects (a hit at nearly
# every frame, warps, falls) add at most about 6 dB to the stage music: the
# same ten seconds of a second match with the effects volume at 0 are the
# music alone. They add something, too: the effects are heard.
. "$(dirname "$0")/lib.sh"
e2e_begin mix "$@"

SECS=10
MAX_ADDED_DB=7
MIN_ADDED_DB=1

AUDIO=$E2E_TMP/mix.raw
start_xvfb
start_game SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO"
find_window
wait_shot 30 "the menu is shown" menu_shown

# Sixteen characters (the count -> arrow repeats every ten passes while
# held; it stops at 16), stage 13.
click 400 175 2.8
click_until 10 "stage <- from stage 0 gives stage 14" 47 240 is_rgb 500 100 192,160,224
click_until 10 "stage <- gives stage 13" 47 240 is_rgb 500 100 255,192,0

# capture_match WHAT: starts a match and sets FROM to the captured sound's
# length when "Ready" shows; returns once SECS seconds more are captured
# with the match still running (a match that ends before is left and
# another one started, up to three times).
capture_match() {
    local what=$1 need
    for _ in 1 2 3; do
        start_match "$what: "
        FROM=$(audio_size "$AUDIO")
        need=$((FROM + SECS * AUDIO_BYTES_PER_SEC))
        _captured() { GOT="$(audio_size "$AUDIO") bytes of $need"; [ "$(audio_size "$AUDIO")" -ge "$need" ]; }
        wait_until $((SECS + 30)) "$what: $SECS s of sound are captured" _captured
        # A running match moves; a result picture stands still.
        shot
        local prev
        prev=$(keep_shot running)
        sleep 0.3
        shot
        if [ "$(pix "diff:$prev:0,0,639,479")" != 0 ]; then
            ok "$what: $SECS s of the match captured"
            return 0
        fi
        log "$what: the match ended within $SECS s; starting another one"
        leave_result "$what: "
    done
    fail "$what: three matches in a row ended within $SECS s"
}

capture_match "effects at 128"
with_effects=$FROM
press_key Escape
wait_shot 20 "Escape returns to the menu" menu_shown

# Effects volume down to 0: held, the arrow reaches 0 after 302 passes.
click 203 367 6.5
capture_match "effects at 0"
music_only=$FROM

result=$("$PY" "$E2E_DIR/audio.py" "$AUDIO" "$with_effects" "$SECS" "$music_only") || fail "audio.py on $AUDIO"
log "crowded match against the music alone: $result"
read -r added clipped peak base_peak <<<"$(tr '=' ' ' <<<"$result" | awk '{ print $2, $4, $6, $8 }')"
[ "$clipped" -eq 0 ] || fail "the mix of a crowded match never reaches full scale: $clipped samples at full scale ($result)"
ok "the mix of a crowded match never reaches full scale (peak $peak of 32767)"
awk -v a="$added" -v hi="$MAX_ADDED_DB" 'BEGIN { exit !(a <= hi) }' ||
    fail "the effects add at most $MAX_ADDED_DB dB to the music: they add $added dB ($result)"
awk -v a="$added" -v lo="$MIN_ADDED_DB" 'BEGIN { exit !(a >= lo) }' ||
    fail "the effects are heard over the music: they add only $added dB ($result)"
ok "the effects add $added dB to the music (from $MIN_ADDED_DB to $MAX_ADDED_DB)"
[ -n "${MIX_KEEP:-}" ] && cp "$AUDIO" "$MIX_KEEP" && log "capture kept as $MIX_KEEP"

press_key Escape
wait_shot 20 "Escape returns to the menu" menu_shown
press_key Escape
expect_exit 0 20 "Escape in the menu quits"
expect_quiet_stderr "the game's run"
