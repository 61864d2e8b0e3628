// Zentrovar: the game's records, globals and routines.
//
// The whole game state lives in the fixed globals below: filled at start-up,
// changed in place, never allocated, never saved.
#ifndef ZENTROVAR_GAME_H
#define ZENTROVAR_GAME_H

enum GameState {
    Quit = 0,
    Menu = 1,
    Setup = 2,   // a match is set up in the same pass
    Play = 3,
    Result = 4
};

enum CharacterKind {
    KindCircle = 0,
    KindTriangle = 1,
    KindSquare = 2,
    KindDiamond = 3,   // charges up and boosts
    KindStar = 4,      // steers by dashes alone
    KindOmega = 5,     // pushes the others away
    KindRing = 6,      // pulls the others in
    KindCount = 7
};

enum {
    MaxCharacters = 16,
    StageCount = 15,
    MaxAreas = 13,
    LastMatchFrame = 1860,
    CountdownFrames = 60
};

// The arena before it shrinks; from the end of the countdown every side
// moves in by ArenaShrink().
enum {
    ArenaLeft = 80,
    ArenaTop = 60,
    ArenaRight = 560,
    ArenaBottom = 420
};

// A colour of the fixed tables as red, green and blue, 0 ... 255 each.
struct Rgb {
    int r, g, b;
};

struct Character {
    int kind;
    int x, y;          // centre in pixels
    int alive;         // 1 while in play
    int timer;         // diamond: boost countdown; star: dash cooldown
    int inWarp;        // warp latch
    int charge;        // diamond's charge, 0 ... 60
    int inZone;        // set by ice or mud in the current gimmick step
    float vx, vy;      // pixels per frame
    float aimX, aimY;  // a computer's steering vector
    float friction;    // 1.0 normal, 0.5 ice, 2.0 mud
};

struct Stage {
    int arenaColor;
    int outerColor;
    char name[16];        // Shift-JIS
    char musicPath[256];
    int areaCount;
    int areaColor[MaxAreas];
    int areaX[MaxAreas];
    int areaY[MaxAreas];
    int areaHalfW[MaxAreas];
    int areaHalfH[MaxAreas];
};

// ---- globals ---------------------------------------------------------------------
extern Character g_characters[MaxCharacters];
extern Stage g_stages[StageCount];
extern int g_palette[MaxCharacters];
extern char g_glyphs[KindCount][4];
extern int g_white;
extern int g_state;
extern int g_menuReady;
extern int g_escapeLatch;
extern int g_frameStart;
extern int g_matchFrame;
extern int g_characterCount;
extern int g_stageIndex;
extern int g_bgmVolume;
extern int g_seVolume;
extern int g_holdFrames;
extern int g_mouseX;
extern int g_mouseY;
extern int g_survivors;
extern float g_forceSum;
extern int g_stageBgm;
extern int g_menuBgm;
extern int g_seFall;
extern int g_seHit;
extern int g_seClick;
extern int g_jingleWin;
extern int g_jingleLose;
extern int g_seWarp;

// Restores every global to its value at program start (the tests and the
// replay tool run several games in one process).
void ResetGlobals();

// ---- arena -----------------------------------------------------------------------
// The arena shrink s = (g_matchFrame - 60) / 10, truncated toward zero.
int ArenaShrink();
// Elimination test: outside the arena of the shrinking rule (bounds inside).
inline bool OutsideArena(const Character& c, int s) {
    return c.x < ArenaLeft + s || c.y < ArenaTop + s || c.x > ArenaRight - s || c.y > ArenaBottom - s;
}

// ---- start-up and main loop ---------------------------------------------------------
int WinMain(void* instance, void* prevInstance, char* cmdLine, int showCmd);
// Everything before the main loop: the platform, sounds, tables, menu music.
// -1 when the platform cannot start.
int StartUp();
void ReturnToMenu();
// One pass of the main loop after its message processing: the step of the
// current state, then the whole frame drawn and shown. No frame wait.
void RunPass();
// Waits, giving the CPU away, until 17 ms have passed since g_frameStart.
void WaitFrame();
void InitPalette();
void InitStages();

// ---- per state -----------------------------------------------------------------------
void UpdateMenu();
void StartMatch();
void UpdateMatch();
void DrawFrame();

// ---- match rules ----------------------------------------------------------------------
void MoveCharacter(int i);
void DampVelocity(int i, float k);
void SteerComputer(int i, int radius);
void ResolveContacts();
void BounceOffBlocks(int first, int end);
void PushFromPoint(int x, int y, float strength, int exclude);
void ApplyIceZones(int first, int end);
void ApplyMudZones(int first, int end);
void ResetZoneFriction();
void ApplyWarpZones(int first, int end, int dx, int dy);
void UpdateStageGimmicks();

#endif
