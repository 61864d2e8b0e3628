#!/usr/bin/env bash
# Without a font that has the menu's Japanese characters the game still
# starts, draws what the font it has can draw, and says in one line on stderr
# which Debian package brings a suitable font; with no font at all as well.
# (fontconfig is pointed at a configuration of our own through
# FONTCONFIG_FILE.)
. "$(dirname "$0")/lib.sh"
e2e_begin fonts "$@"

command -v fc-list >/dev/null || fail "tool 'fc-list' is not installed (fontconfig)"
# One installed font without Japanese characters, alone in a folder.
latin=""
ja=$(fc-list --format '%{file}\n' ':lang=ja' 2>/dev/null)
while IFS= read -r f; do
    grep -qxF "$f" <<<"$ja" && continue
    case $f in *.ttf | *.otf) latin=$f; break ;; esac
done < <(fc-list --format '%{file}\n' ':lang=en' 2>/dev/null | sort)
[ -n "$latin" ] || fail "a font without Japanese characters is installed (fonts-dejavu-core)"
mkdir -p "$E2E_TMP/latin" "$E2E_TMP/none"
ln -s "$latin" "$E2E_TMP/latin/"
for dir in latin none; do
    cat >"$E2E_TMP/$dir.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$E2E_TMP/$dir</dir>
  <cachedir>$E2E_TMP/fc-cache</cachedir>
</fontconfig>
EOF
done

# The white label "Game start" is drawn (its Latin letters are in any font).
label_drawn() { has_count 32,32,230,63 255,255,255 150; }
# No text at all: the label's box shows only the picture's colours.
no_text() { has_count 32,32,230,63 255,255,255 0 0; }

start_xvfb
while IFS='|' read -r what conf regex shown; do
    start_game FONTCONFIG_FILE="$E2E_TMP/$conf.conf"
    find_window
    wait_shot 30 "$what: the menu's picture is shown" is_rgb 500 60 0,192,0
    sleep 0.5
    wait_shot 10 "$what: ${shown//_/ }" "$shown"
    press_key Escape
    expect_exit 0 20 "$what: Escape quits"
    [ "$(wc -l <"$GAME_ERR")" = 1 ] && grep -Eq "$regex" "$GAME_ERR" ||
        fail "$what: expected one line on stderr matching /$regex/, got: $(head -c 600 "$GAME_ERR")"
    ok "$what: one line on stderr: $(cat "$GAME_ERR")"
done <<EOF
only $(basename "$latin")|latin|the font .* has no .* so the game.s texts show gaps; install the Debian package fonts-ipafont-gothic|label_drawn
no font at all|none|no font found.*install the Debian package fonts-ipafont-gothic|no_text
EOF
