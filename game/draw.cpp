// Drawing of every frame, and the result screen.
#include "game.h"
#include "platform.h"

namespace {

// Menu labels (Shift-JIS).
const char kLabelKind[] = "\x83\x4c\x83\x83\x83\x89\x91\x49\x91\xf0 \x81\xa9 %s \x81\xa8";  // キャラ選択 ← %s →
const char kLabelCount[] = "\x83\x76\x83\x8c\x83\x43\x83\x84\x81\x5b\x90\x94 \x81\xa9 %d \x81\xa8";  // プレイヤー数 ← %d →
const char kLabelStage[] = "\x81\xa9 %s\x83\x43\x83\x81\x81\x5b\x83\x57 \x81\xa8";  // ← %sイメージ →
const char kLabelBgm[] = "BGM\x89\xb9\x97\xca \x81\xa9 %d \x81\xa8";  // BGM音量 ← %d →
const char kLabelSe[] = "SE\x89\xb9\x97\xca  \x81\xa9 %d \x81\xa8";  // SE音量  ← %d →

// Paints the whole screen in the outer colour, then the arena rectangle on top of it. Once the
// countdown is over, each side moves in by ArenaShrink(); for example, s = 10 gives the rectangle
// (90, 70) to (550, 410). Blocks are clipped to that rectangle, so a block reaching past a shrunk
// side shows only its inner part.
void DrawStage(const Stage& st) {
    int left = ArenaLeft, top = ArenaTop, right = ArenaRight, bottom = ArenaBottom;
    if (g_matchFrame >= CountdownFrames) {
        const int s = ArenaShrink();
        left += s;
        top += s;
        right -= s;
        bottom -= s;
    }
    Plat_FillRect(0, 0, PLAT_SCREEN_W, PLAT_SCREEN_H, st.outerColor);
    Plat_FillRect(left, top, right, bottom, st.arenaColor);
    Plat_SetClip(left, top, right, bottom);
    for (int i = 0; i < st.areaCount; ++i) {
        Plat_FillRect(st.areaX[i] - st.areaHalfW[i], st.areaY[i] - st.areaHalfH[i],
                      st.areaX[i] + st.areaHalfW[i], st.areaY[i] + st.areaHalfH[i], st.areaColor[i]);
    }
    // Restores the full-screen clip, so the labels and characters drawn after this are not cut to
    // the arena.
    Plat_SetClip(0, 0, PLAT_SCREEN_W, PLAT_SCREEN_H);
}

// Menu rows are 64 px apart. The kind row shows the glyph of player 0's kind, and the other rows
// print the current globals as they stand.
void DrawMenuLabels(const Stage& st) {
    Plat_DrawText(32, 32, "Game start", g_white, 0);
    Plat_DrawTextF(32, 96, g_white, kLabelKind, g_glyphs[g_characters[0].kind]);
    Plat_DrawTextF(32, 160, g_white, kLabelCount, g_characterCount);
    Plat_DrawTextF(32, 224, g_white, kLabelStage, st.name);
    Plat_DrawTextF(32, 288, g_white, kLabelBgm, g_bgmVolume);
    Plat_DrawTextF(32, 352, g_white, kLabelSe, g_seVolume);
}

// Each glyph is drawn 16 px up and left of the centre and coloured by the character's index in
// g_palette. On stage 14, characters that are out are still drawn as ghosts: dark red for player
// 0, black for the rest. This matches the ghost contacts in ResolveContacts.
void DrawCharacters() {
    for (int i = 0; i < g_characterCount; ++i) {
        const Character& c = g_characters[i];
        if (c.alive == 1) {
            Plat_DrawText(c.x - 16, c.y - 16, g_glyphs[c.kind], g_palette[i], 0);
        } else if (g_stageIndex == 14) {
            const int ghost = (i == 0) ? Plat_Color(128, 0, 0) : Plat_Color(0, 0, 0);
            Plat_DrawText(c.x - 16, c.y - 16, g_glyphs[c.kind], ghost, 0);
        }
    }
}

// Frames 0 to 59 show "Ready", frames 60 to 89 show "Fight!", and later frames show nothing. The
// font goes up to 64 and back to 32, the size StartUp sets.
void DrawCountdown() {
    if (g_matchFrame < CountdownFrames) {
        Plat_SetFontSize(64);
        Plat_DrawText(240, 208, "Ready", Plat_Color(255, 255, 255), 0);
        Plat_SetFontSize(32);
    } else if (g_matchFrame < 90) {
        Plat_SetFontSize(64);
        Plat_DrawText(224, 208, "Fight!", Plat_Color(255, 255, 255), 0);
        Plat_SetFontSize(32);
    }
}

// Shows the outcome and holds until Escape, a new click, or the end of the
// program. Every cycle is paced like a pass of the main loop.
void RunResultScreen() {
    Plat_SetFontSize(64);
    int jingle;
    if (g_survivors < 1) {
        Plat_DrawText(240, 208, "Draw!", g_white, 0);
        jingle = g_jingleLose;
    } else if (g_characters[0].alive == 1) {
        Plat_DrawText(248, 208, "Win!", g_white, 0);
        jingle = g_jingleWin;
    } else {
        Plat_DrawText(240, 208, "Lose!", g_white, 0);
        jingle = g_jingleLose;
    }
    Plat_PlaySound(jingle, PLAT_PLAY_ONCE, 1);
    Plat_Flip();

    // A button already down when the result shows must be released first.
    int held = (Plat_MouseButtons() & PLAT_MOUSE_LEFT) ? 1 : 0;
    // If the message pump already reports a stop, the wait is skipped entirely.
    if (Plat_ProcessMessages() == 0) {
        for (;;) {
            g_frameStart = Plat_Millis();
            if (Plat_KeyState(PLAT_KEY_ESCAPE) == 1) {
                g_escapeLatch = 1;
                break;
            }
            const bool down = (Plat_MouseButtons() & PLAT_MOUSE_LEFT) != 0;
            // When the button was held as the screen appeared, one release is needed before a
            // press counts, so the click that ended play cannot also dismiss the result.
            if (held == 0) {
                if (down) break;
            } else if (!down) {
                held = 0;
            }
            WaitFrame();
            if (Plat_ProcessMessages() != 0) break;
        }
    }
    // Clearing g_menuReady makes the next RunPass call ReturnToMenu.
    g_menuReady = 0;
    Plat_SetFontSize(32);
}

}  // namespace

void DrawFrame() {
    const Stage& st = g_stages[g_stageIndex];
    Plat_ClearScreen();
    DrawStage(st);
    // The state order matters: labels are drawn for Quit, Menu and Setup, while characters and the
    // countdown are drawn for Play and Result. Setup therefore shows labels but no characters.
    if (g_state < Play) DrawMenuLabels(st);
    if (g_state > Setup) {
        DrawCharacters();
        DrawCountdown();
    }
    // This blocks inside the draw until the result screen is dismissed.
    if (g_state == Result) RunResultScreen();
    Plat_Flip();
}
