// What the parts of the SDL platform share: the window, the renderer and the
// back screen, and the open/close steps that start-up and shut-down run.
#ifndef ZENTROVAR_SDL_INTERNAL_H
#define ZENTROVAR_SDL_INTERNAL_H

#include <SDL.h>

#include <string>

namespace zv {

// ---- video (sdl_video.cpp) ------------------------------------------------------
extern SDL_Window* g_window;
extern SDL_Renderer* g_renderer;

// Opens the hidden window, the software renderer and the back screen, then
// shows the window. On failure closes what it opened and returns false with
// SDL's reason in `why`.
bool VideoOpen(const char* titleUtf8, std::string& why);
void VideoClose();
// Shows the back screen again (after an expose), unless a new frame is half
// drawn on it.
void VideoRepaint();
// The clip rectangle hides everything: draw nothing.
bool VideoClipHidesAll();
// Notes that the back screen was drawn on since the last flip.
void VideoMarkDrawn();
// A point of the window (which the window manager may have resized) to the
// point of the 640 x 480 picture shown there; not clamped to the picture.
void VideoWindowToPicture(int* x, int* y);

// ---- stderr (sdl_system.cpp) -------------------------------------------------------
// What the system libraries write to stderr between Begin and End goes into
// a buffer of its own instead (they print pages when there is no sound card,
// and an X server's refusal comes this way). End puts stderr back and gives
// the first few kilobytes that were written.
struct StderrCapture {
    int realStderr = -1;  // stderr itself while capturing, -1 otherwise
    int buffer = -1;
    void Begin();
    std::string End();
};

// ---- deadlines (sdl_system.cpp) ---------------------------------------------------------
// Unless disarmed within `seconds`, writes `line` to `fd` (stderr when -1)
// and ends the process with `status` at once. Works whatever signal mask the
// program inherited.
void ArmDeadline(int seconds, const char* line, int status, int fd);
void DisarmDeadline();

// ---- the display (sdl_display.cpp) ---------------------------------------------------
// Printable ASCII only, at most about 200 characters, on one line.
std::string OneLine(const std::string& text);
// The video driver asked for is X11.
bool UsesX11();
// Connects to the display within a bounded time (or ends the process with
// one line and status 255); false with the line to print in `line`. Once
// connected, the loss of the X server ends the process with one line and
// status 3.
bool ConnectDisplay(std::string& line);
// Takes Xlib's errors about the game's window (after VideoOpen), and hands
// them back (after VideoClose).
void HookX();
void UnhookX();
bool HasXWindow();
// The window was destroyed from outside.
bool XWindowGone();
// The pointer in window pixels and the left button, straight from the X
// server; false under another video driver.
bool QueryPointer(int* x, int* y, bool* leftHeld);

// ---- the one-copy lock (sdl_lock.cpp) ----------------------------------------------------
// False only when another copy of this user's runs (then nothing is said);
// when that cannot be checked, one line says so and the game starts anyway.
// The lock, once taken, is held until the process ends.
bool TakeInstanceLock();
// Answers the lock's callers when it has no thread of its own; cheap, once a
// frame.
void LockServe();

// ---- text (sdl_text.cpp) ----------------------------------------------------------
void TextOpen();
void TextClose();
// Shift-JIS (code page 932) to UTF-8; undecodable bytes become '?'.
std::string SjisToUtf8(const char* sjis);

// ---- data files (sdl_files.cpp) ---------------------------------------------------
// The file that a path of the game names: a relative path leads into the
// folder where the first data/ with sound files in it was found (the working
// directory, the executable's folder, the one above it, or for the build's
// own executable the source tree). False when there is none (said once on
// stderr).
bool ResolveDataPath(const char* path, std::string& out);
// Opens a regular file of at most `maxBytes` for reading, never blocking;
// sets `size`. -1 with the reason in `why` ("missing", "not a regular file",
// "too large ...", ...).
int OpenDataFile(const std::string& path, long long maxBytes, long long& size, std::string& why);

// ---- sound (sdl_sound.cpp) ----------------------------------------------------------
// Opens the audio device, waiting a few seconds at most; without one (said
// on stderr) every sound operation does nothing.
void SoundOpen();
void SoundClose();
// Hands sounds whose background decoding has finished to the mixer and
// starts the plays that waited for them. Cheap; once a frame.
void SoundPoll();

}  // namespace zv

#endif
