#!/usr/bin/env bash
# The game's window: its title and fixed 640 x 480 client area, the menu
# picture at sample pixels (outer colour, arena with its exact edges, a label's
# white face and black edge), the menu music on the sound device, and a close
# from the window manager (WM_DELETE_WINDOW) ending the game with status 0.
. "$(dirname "$0")/lib.sh"
e2e_begin window "$@"

start_xvfb
AUDIO=$E2E_TMP/audio.raw
start_game SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO"
find_window

info=$(timeout 10 xwininfo -id "$GAME_WIN") || fail "xwininfo on $GAME_WIN"
grep -q '^xwininfo: Window id: .* "Zentrovar"$' <<<"$info" ||
    fail "window title: expected \"Zentrovar\", got: $(head -n 2 <<<"$info" | tail -n 1)"
ok "the window's title is \"Zentrovar\""
width=$(sed -n 's/^ *Width: //p' <<<"$info")
height=$(sed -n 's/^ *Height: //p' <<<"$info")
[ "$width x $height" = "640 x 480" ] || fail "client area: expected 640 x 480, got $width x $height"
ok "the client area is 640 x 480"
x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
[ "$x,$y" = "192,144" ] || fail "placement: expected centred on the 1024 x 768 screen at 192,144, got $x,$y"
ok "the window is centred on the screen"

props=$(timeout 10 xprop -id "$GAME_WIN") || fail "xprop on $GAME_WIN"
grep -q '^_NET_WM_NAME(UTF8_STRING) = "Zentrovar"$' <<<"$props" ||
    fail "_NET_WM_NAME: expected \"Zentrovar\", got: $(grep '^_NET_WM_NAME' <<<"$props")"
grep -q 'program specified minimum size: 640 by 480' <<<"$props" &&
    grep -q 'program specified maximum size: 640 by 480' <<<"$props" ||
    fail "fixed size: expected minimum and maximum size 640 by 480 in WM_NORMAL_HINTS, got: $(grep -A4 WM_NORMAL_HINTS <<<"$props")"
ok "the window cannot be resized"
grep -q '^WM_PROTOCOLS.*WM_DELETE_WINDOW' <<<"$props" ||
    fail "WM_PROTOCOLS: expected WM_DELETE_WINDOW among them, got: $(grep '^WM_PROTOCOLS' <<<"$props")"
ok "the window takes WM_DELETE_WINDOW"

wait_shot 30 "the menu is shown" menu_shown
# The music is playing before the first picture: everything captured from
# now on must be music.
audio_from=$(audio_size "$AUDIO")

OUTER=0,128,255
ARENA=0,192,0
# The corners, and the arena's exact edges: it fills (80,60)-(559,419), the
# right and bottom ends exclusive.
check_rgbs \
    "0 0 $OUTER top-left corner in the outer colour" \
    "639 479 $OUTER bottom-right corner in the outer colour" \
    "600 240 $OUTER right of the arena in the outer colour" \
    "79 400 $OUTER left of the arena's left edge (x 79)" \
    "80 400 $ARENA the arena's left column (x 80)" \
    "559 400 $ARENA the arena's right column (x 559)" \
    "560 400 $OUTER right of the arena's right edge (x 560)" \
    "500 59 $OUTER above the arena's top edge (y 59)" \
    "500 60 $ARENA the arena's top row (y 60)" \
    "500 419 $ARENA the arena's bottom row (y 419)" \
    "500 420 $OUTER below the arena's bottom edge (y 420)"
# The arena's fill; the "G" of "Game start" at (32,32): a white face with a
# black edge around it.
check_counts \
    "80,60,559,419 $ARENA 150000 the arena is filled in its colour" \
    "32,32,52,63 255,255,255 20 the label \"Game start\" is white" \
    "32,32,52,63 dark 20 the label \"Game start\" has a black edge"

# Menu music: sound in the captured stream from ~1.5 s after start-up.
[ "$audio_from" -ge $((AUDIO_BYTES_PER_SEC * 3 / 2)) ] || audio_from=$((AUDIO_BYTES_PER_SEC * 3 / 2))
audio_check_soon "$AUDIO" "$audio_from" 1.5 "the menu music plays"

"$PY" "$E2E_DIR/wm_close.py" "$GAME_WIN" || fail "sending WM_DELETE_WINDOW"
expect_exit 0 20 "a close from the window manager ends the game"
expect_quiet_stderr "the game's run"
