// The game's records and globals, the palette and the kind glyphs.
#include "game.h"
#include "platform.h"

#include <cstring>

// Every global with its value at program start, written once: the
// definitions and ResetGlobals are both made from these two lists, so the
// two cannot disagree. The tables start all zero and are filled at start-up;
// a sound handle is -1 (no sound) until start-up loads its sound.
#define ZV_TABLES(X)                            \
    X(Character, g_characters, [MaxCharacters]) \
    X(Stage, g_stages, [StageCount])            \
    X(int, g_palette, [MaxCharacters])          \
    X(char, g_glyphs, [KindCount][4])

#define ZV_VALUES(X)            \
    X(int, g_white, 0)          \
    X(int, g_state, Quit)       \
    X(int, g_menuReady, 0)      \
    X(int, g_escapeLatch, 0)    \
    X(int, g_frameStart, 0)     \
    X(int, g_matchFrame, 0)     \
    X(int, g_characterCount, 4) \
    X(int, g_stageIndex, 0)     \
    X(int, g_bgmVolume, 128)    \
    X(int, g_seVolume, 128)     \
    X(int, g_holdFrames, 0)     \
    X(int, g_mouseX, 0)         \
    X(int, g_mouseY, 0)         \
    X(int, g_survivors, 0)      \
    X(float, g_forceSum, 0.0f)  \
    X(int, g_stageBgm, -1)      \
    X(int, g_menuBgm, -1)       \
    X(int, g_seFall, -1)        \
    X(int, g_seHit, -1)         \
    X(int, g_seClick, -1)       \
    X(int, g_jingleWin, -1)     \
    X(int, g_jingleLose, -1)    \
    X(int, g_seWarp, -1)

#define ZV_DEFINE_TABLE(type, name, dims) type name dims;
#define ZV_DEFINE_VALUE(type, name, start) type name = start;
ZV_TABLES(ZV_DEFINE_TABLE)
ZV_VALUES(ZV_DEFINE_VALUE)

void ResetGlobals() {
#define ZV_RESET_TABLE(type, name, dims) std::memset(name, 0, sizeof name);
#define ZV_RESET_VALUE(type, name, start) name = start;
    ZV_TABLES(ZV_RESET_TABLE)
    ZV_VALUES(ZV_RESET_VALUE)
}

int ArenaShrink() {
    return (g_matchFrame - CountdownFrames) / 10;  // C++ division truncates toward zero
}

namespace {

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
