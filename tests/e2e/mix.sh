#!/usr/bin/env bash
# The sound of a crowded match: sixteen characters on stage 13 at the default
# volumes, ten seconds from "Ready" captured with SDL's disk audio driver.
# The mixed output never reaches full scale, and the effects (a hit at nearly
# every frame, warps, falls) add at most about 6 dB to the stage music: the
# same ten seconds of a second match with the effects volume at 0 are the
# music alone. They add something, too: the effects are heard.
#
# Then both volumes at 255: the limiter keeps every sample off full scale.
# And the music at 0: the starts of the hits lie on no fixed grid of 5 to
# 35 ms (neither the mixer's buffers nor the frames), the resultant length
# of their phases against the best such period stays under MAX_RESULTANT.
. "$(dirname "$0")/lib.sh"
e2e_begin mix "$@"

SECS=10
MAX_ADDED_DB=7
MIN_ADDED_DB=1
MAX_RESULTANT=0.5
MIN_ONSETS=60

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
press_key Escape
wait_shot 20 "Escape returns to the menu" menu_shown

# Both volumes up to 255: from 0 the effects arrow gets there after 556
# passes (held twice: a hold lasts at most 9 s here), the music arrow from
# 128 after 300.
click 315 367 9
click 315 367 6
click 315 303 8
capture_match "both volumes at 255"
full=$FROM
press_key Escape
wait_shot 20 "Escape returns to the menu" menu_shown

# Music down to 0 from 255 (556 passes): the effects alone.
click 203 303 9
click 203 303 6
capture_match "music at 0"
effects_only=$FROM
[ -n "${MIX_KEEP:-}" ] && cp "$AUDIO" "$MIX_KEEP" &&
    log "capture kept as $MIX_KEEP: effects at 128 from byte $with_effects, music alone from $music_only," \
        "both at 255 from $full, effects alone from $effects_only"

result=$("$PY" "$E2E_DIR/audio.py" "$AUDIO" "$with_effects" "$SECS" "$music_only") || fail "audio.py on $AUDIO"
log "crowded match against the music alone: $result"
full_result=$("$PY" "$E2E_DIR/audio.py" clipped "$AUDIO" "$full" "$SECS") || fail "audio.py clipped on $AUDIO"
log "both volumes at 255: $full_result"
grid=$("$PY" "$E2E_DIR/audio.py" onsets "$AUDIO" "$effects_only" "$SECS") || fail "audio.py onsets on $AUDIO"
log "the effects alone: $grid"

read -r added clipped peak base_peak <<<"$(tr '=' ' ' <<<"$result" | awk '{ print $2, $4, $6, $8 }')"
[ "$clipped" -eq 0 ] || fail "the mix of a crowded match never reaches full scale: $clipped samples at full scale ($result)"
ok "the mix of a crowded match never reaches full scale (peak $peak of 32767)"
awk -v a="$added" -v hi="$MAX_ADDED_DB" 'BEGIN { exit !(a <= hi) }' ||
    fail "the effects add at most $MAX_ADDED_DB dB to the music: they add $added dB ($result)"
awk -v a="$added" -v lo="$MIN_ADDED_DB" 'BEGIN { exit !(a >= lo) }' ||
    fail "the effects are heard over the music: they add only $added dB ($result)"
ok "the effects add $added dB to the music (from $MIN_ADDED_DB to $MAX_ADDED_DB)"

read -r full_clipped full_peak <<<"$(tr '=' ' ' <<<"$full_result" | awk '{ print $2, $4 }')"
[ "$full_clipped" -eq 0 ] ||
    fail "both volumes at 255: no sample at full scale, got $full_clipped ($full_result)"
ok "both volumes at 255: no sample at full scale (peak $full_peak of 32767)"

read -r onsets resultant period <<<"$(tr '=' ' ' <<<"$grid" | awk '{ print $2, $4, $6 }')"
[ "$onsets" -ge "$MIN_ONSETS" ] || fail "the effects alone: at least $MIN_ONSETS sharp onsets in $SECS s, got $onsets ($grid)"
awk -v r="$resultant" -v hi="$MAX_RESULTANT" 'BEGIN { exit !(r < hi) }' ||
    fail "the hits start off any grid of 5 to 35 ms: resultant length under $MAX_RESULTANT," \
        "got $resultant at $period ms over $onsets onsets ($grid)"
ok "the hits start off any grid of 5 to 35 ms: resultant length $resultant (at $period ms, $onsets onsets)"

press_key Escape
wait_shot 20 "Escape returns to the menu" menu_shown
press_key Escape
expect_exit 0 20 "Escape in the menu quits"
expect_quiet_stderr "the game's run"
