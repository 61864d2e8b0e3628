// The game's records and globals, the palette and the kind glyphs.
#include "game.h"
#include "platform.h"

#include <cstring>

Character g_characters[MaxCharacters];
Stage g_stages[StageCount];
int g_palette[MaxCharacters];
char g_glyphs[KindCount][4];
int g_white;
int g_state = Quit;
int g_menuReady = 0;
int g_escapeLatch = 0;
int g_frameStart = 0;
int g_matchFrame = 0;
int g_characterCount = 4;
int g_stageIndex = 0;
int g_bgmVolume = 128;
int g_seVolume = 128;
int g_holdFrames = 0;
int g_mouseX = 0;
int g_mouseY = 0;
int g_survivors = 0;
float g_forceSum = 0.0f;
int g_stageBgm = -1;
int g_menuBgm;
int g_seFall;
int g_seHit;
int g_seClick;
int g_jingleWin;
int g_jingleLose;
int g_seWarp;

void ResetGlobals() {
    std::memset(g_characters, 0, sizeof g_characters);
    std::memset(g_stages, 0, sizeof g_stages);
    std::memset(g_palette, 0, sizeof g_palette);
    std::memset(g_glyphs, 0, sizeof g_glyphs);
    g_white = 0;
    g_state = Quit;
    g_menuReady = 0;
    g_escapeLatch = 0;
    g_frameStart = 0;
    g_matchFrame = 0;
    g_characterCount = 4;
    g_stageIndex = 0;
    g_bgmVolume = 128;
    g_seVolume = 128;
    g_holdFrames = 0;
    g_mouseX = 0;
    g_mouseY = 0;
    g_survivors = 0;
    g_forceSum = 0.0f;
    g_stageBgm = -1;
    g_menuBgm = g_seFall = g_seHit = g_seClick = -1;
    g_jingleWin = g_jingleLose = g_seWarp = -1;
}

int ArenaShrink() {
    return (g_matchFrame - 60) / 10;  // C++ division truncates toward zero
}

namespace {

struct Rgb {
    int r, g, b;
};

const Rgb kPalette[MaxCharacters] = {
    {255, 0, 0},     {0, 0, 255},     {0, 255, 0},     {255, 255, 0},
    {255, 0, 255},   {0, 255, 255},   {255, 96, 0},    {96, 0, 255},
    {0, 255, 96},    {255, 192, 192}, {192, 192, 255}, {192, 255, 192},
    {255, 255, 255}, {128, 128, 128}, {96, 96, 96},    {192, 128, 64},
};

// Shift-JIS glyph of each kind.
const char* const kGlyphs[KindCount] = {
    "\x81\x9c",  // ● circle
    "\x81\xa3",  // ▲ triangle
    "\x81\xa1",  // ■ square
    "\x81\x9f",  // ◆ diamond
    "\x81\x9a",  // ★ star
    "\x83\xb6",  // Ω omega
    "\x81\x9d",  // ◎ ring
};

}  // namespace

void InitPalette() {
    for (int i = 0; i < MaxCharacters; ++i) {
        g_palette[i] = Plat_Color(kPalette[i].r, kPalette[i].g, kPalette[i].b);
    }
    for (int k = 0; k < KindCount; ++k) {
        // Every glyph is two bytes and fits its four-byte slot.
        std::strncpy(g_glyphs[k], kGlyphs[k], sizeof g_glyphs[k] - 1);
        g_glyphs[k][sizeof g_glyphs[k] - 1] = '\0';
    }
}
