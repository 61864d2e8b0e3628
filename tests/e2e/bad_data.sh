#!/usr/bin/env bash
# Sound files missing or broken: the game still starts, draws its menu, plays
# a match (whose stage music cannot load) and returns to the menu, ends with
# status 0 when its window is destroyed from outside, and says nothing on
# stderr. Without any data it is silent.
. "$(dirname "$0")/lib.sh"
e2e_begin bad_data "$@"

FILES=(fall06.wav metal03.wav pi77.wav fanfare01.mp3 gameover03.mp3 warp03.mp3 shiaikaishida.mp3
    moyashitsukusuze.mp3 chikarawodashikire.mp3 kakeroginnnogennya.mp3 ryuuseinokirameki.mp3
    wakuseinodekaimushi.mp3 arashinomajin.mp3 karakurinobousou.mp3 kinokomonchaku.mp3
    hyouryuusoldier.mp3 yudanhakinmotsu.mp3 galaxyattack.mp3 jaakunakokoro.mp3
    tekichihesennyuuseyo.mp3 tsudoeerabareshisenshi.mp3 koregaanokiminanoka.mp3)

# A data/ of broken files, each file name taking the next way of breaking.
make_broken_data() {
    local dir=$1/data i=0 f
    mkdir -p "$dir"
    for f in "${FILES[@]}"; do
        case $((i % 6)) in
        0) : >"$dir/$f" ;;                                              # empty
        1) head -c 3000 "$REPO_ROOT/data/$f" >"$dir/$f" 2>/dev/null ||
            : >"$dir/$f" ;;                                             # cut short
        2) echo "not a sound, just text" >"$dir/$f" ;;
        3) "$PY" -c "import random, sys; random.seed($i); sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range(20000)))" \
               >"$dir/$f" ;;                                            # noise bytes
        4) printf 'RIFF\377\377\377\177WAVEfmt \020\000\000\000\001\000\002\000' >"$dir/$f"
           head -c 64 /dev/zero >>"$dir/$f" ;;                          # a header, no body
        5) mkdir "$dir/$f" ;;                                           # a directory
        esac
        i=$((i + 1))
    done
}

# play_through WHAT: menu, a match past the start of its stage music (frame
# 60) and back, then the window destroyed from outside.
play_through() {
    local what=$1
    find_window
    wait_shot 30 "$what: the menu is shown" menu_shown
    check_rgb 10 10 0,128,255 "$what: the menu's outer colour"
    check_rgb 500 100 0,192,0 "$what: the menu's arena"
    # Past frame 60, where the stage music would start.
    play_past_countdown "$what: "
    press_key Escape
    wait_shot 20 "$what: Escape returns to the menu" menu_shown
    timeout 10 xdotool windowclose "$GAME_WIN" || fail "$what: xdotool windowclose"
    expect_exit 0 20 "$what: the destroyed window ends the game"
    # The MP3 decoder's own notes on a cut-short file are harmless.
    expect_quiet_stderr "$what" '^(Warning|Note): '
}

start_xvfb

# No data/ at all, run from an empty directory; its sound is captured.
EMPTY=$(mktemp -d "$E2E_TMP/nodata.XXXXXX")
AUDIO=$E2E_TMP/nodata.raw
start_game -C "$EMPTY" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO"
play_through "no data/"
size=$(audio_size "$AUDIO")
[ "$size" -gt $((AUDIO_BYTES_PER_SEC / 2)) ] || fail "no data/: expected the sound device to run, got $size bytes"
levels=$("$PY" "$E2E_DIR/audio.py" "$AUDIO" 0 3600) || fail "audio.py on $AUDIO"
peak=${levels#* peak=}
peak=${peak%% *}
[ "$peak" = 0 ] || fail "no data/: expected silence, got $levels"
ok "no data/: silent all along ($levels)"

# Every file broken in some way.
BROKEN=$(mktemp -d "$E2E_TMP/broken.XXXXXX")
make_broken_data "$BROKEN"
start_game -C "$BROKEN"
play_through "broken data/"
