// The game's one door to the machine: window, drawing, text, sound, input,
// clock and random numbers. Game code includes nothing else from the system.
//
// Two implementations exist: platform/sdl (the real program, SDL2 + SDL2_mixer
// + SDL2_ttf + libmpg123 + fontconfig + Xlib + iconv) and platform/fake (a
// scripted, recording stand-in for tests and the replay tool).
#ifndef ZENTROVAR_PLATFORM_H
#define ZENTROVAR_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PLAT_SCREEN_W = 640,
    PLAT_SCREEN_H = 480,

    PLAT_DRAW_BACK = -2,      // drawing target: the back screen

    PLAT_FONT_EDGE_AA = 3,    // anti-aliased text with an edge

    PLAT_PLAY_ONCE = 1,       // play once in the background
    PLAT_PLAY_LOOP = 3,       // play looped in the background

    PLAT_KEY_ESCAPE = 1,

    PLAT_MOUSE_LEFT = 1,      // bit of Plat_MouseButtons()

    PLAT_CLOCK_MASK = 0x7fffffff  // the millisecond clock wraps at 2^31
};

// ---- set-up before start-up -------------------------------------------------
void Plat_SetWindowed(int windowed);
void Plat_SetLogOutput(int enabled);
void Plat_SetWindowTitle(const char* title);

// ---- life ---------------------------------------------------------------------
// Opens the 640 x 480 window, the audio device (silence when there is none)
// and the text renderer. Returns 0, or -1 (after one line on stderr saying
// why) when no window can be opened or another copy is already running.
int  Plat_Startup(void);
void Plat_Shutdown(void);

// Serves the window. 0 while the program may go on; non-zero once the window
// has been closed, and on every later call. Does not return while the window
// is minimised or unfocused (it waits on events without using the CPU).
int  Plat_ProcessMessages(void);

// ---- drawing ------------------------------------------------------------------
void Plat_SetDrawTarget(int target);
void Plat_ClearScreen(void);
void Plat_Flip(void);
// Pixels x1 <= x < x2, y1 <= y < y2, only inside the clip rectangle.
void Plat_FillRect(int x1, int y1, int x2, int y2, int color);
// Later drawing only inside [x1, x2) x [y1, y2); an empty rectangle hides all.
void Plat_SetClip(int x1, int y1, int x2, int y2);
// An opaque colour value; only valid after Plat_Startup.
int  Plat_Color(int r, int g, int b);

// ---- text (Shift-JIS bytes, default font) --------------------------------------
void Plat_SetFontSize(int size);
void Plat_SetFontType(int type);
// (x, y) is the top-left of the first character cell.
void Plat_DrawText(int x, int y, const char* sjis, int color, int edgeColor);
// printf-style; black edge.
void Plat_DrawTextF(int x, int y, int color, const char* sjisFormat, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 4, 5)))
#endif
    ;

// ---- sound ------------------------------------------------------------------------
// A WAV or MP3 file in a handle with `buffers` play buffers; -1 when the file
// is missing, not a regular file, too large or cannot be decoded (one line on
// stderr names it and why). A relative "data/..." path is looked for in the
// working directory, then beside the executable. Every operation on -1 does
// nothing.
int  Plat_LoadSound(const char* path, int buffers);
// PLAT_PLAY_ONCE or PLAT_PLAY_LOOP; each play starts the next buffer in turn.
void Plat_PlaySound(int handle, int playType, int fromStart);
void Plat_StopSound(int handle);
// 0 ... 255; applies at once to what is sounding and to later plays.
void Plat_SetSoundVolume(int volume, int handle);
void Plat_ReleaseSound(int handle);

// ---- input ----------------------------------------------------------------------
int  Plat_KeyState(int key);           // 1 while held
// Client coordinates, not clamped: outside the window they still hold.
void Plat_MousePos(int* x, int* y);
int  Plat_MouseButtons(void);          // PLAT_MOUSE_LEFT while held

// ---- time and chance --------------------------------------------------------------
int  Plat_Millis(void);                // milliseconds, wraps at 2^31
// Gives the CPU away for about `ms` milliseconds (less when ms is small), so
// that a wait loop polling Plat_Millis does not spin a core.
void Plat_Idle(int ms);
int  Plat_Random(int n);               // uniform 0 ... n inclusive

#ifdef __cplusplus
}
#endif

#endif
