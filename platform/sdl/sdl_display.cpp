// The connection to the display: opening it within a bounded time, with one
// line that says why it failed; Xlib's errors about the game's window; the
// loss of the X server; the pointer straight from the server.
#include "sdl_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int kDisplayWaitSeconds = 10;

// The line and exit status for an X server that goes away.
const int kDisplayLostStatus = 3;
char g_lostLine[320];
size_t g_lostLength = 0;

Display* g_xDisplay = nullptr;
Window g_xWindow = 0;
int (*g_prevXErrorHandler)(Display*, XErrorEvent*) = nullptr;
bool g_xHandlerSet = false;
bool g_xWindowGone = false;

// A window destroyed from outside (`xdotool windowclose`, a killed window
// manager frame) makes every later request on it fail, and Xlib's default
// answer to that is to end the process. Take it as the window's close.
int OnXError(Display* display, XErrorEvent* err) {
    if (err->resourceid == g_xWindow && (err->error_code == BadWindow || err->error_code == BadDrawable)) {
        g_xWindowGone = true;
        return 0;
    }
    return g_prevXErrorHandler ? g_prevXErrorHandler(display, err) : 0;
}

// The connection to the X server broke (the server ended or was killed).
// Xlib would print its own lines and exit(1); nothing can be closed cleanly
// any more, so say it once and end at once, with nothing run at exit.
int OnXConnectionLost(Display*) {
    if (write(STDERR_FILENO, g_lostLine, g_lostLength) < 0) {
    }
    _exit(kDisplayLostStatus);
}

}  // namespace

namespace zv {

// What may stand in one line: printable ASCII, at most 200 characters.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u == '\n' || u == '\r') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += (u >= 0x20 && u < 0x7f) ? c : '?';
        }
        if (out.size() >= 200) {
            out += "...";
            break;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool UsesX11() {
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return driver && SDL_strcasecmp(driver, "x11") == 0;
}

// Starts SDL's video part, which connects to the display server, in at most
// kDisplayWaitSeconds (then one line and exit status 255). What the X
// libraries write to stderr meanwhile (an X server's reason for refusing a
// client) is caught and becomes part of the one line that says why.
bool ConnectDisplay(std::string& line) {
    const char* display = std::getenv("DISPLAY");
    std::string shown = OneLine(display ? display : "");
    if (UsesX11() && shown.empty()) {
        line = "cannot open the game window: DISPLAY is not set (no X display to open it on)";
        return false;
    }

    StderrCapture capture;
    capture.Begin();
    std::string what = UsesX11() ? "the X server of display " + shown : std::string("the display server");
    char noAnswer[512];
    std::snprintf(noAnswer, sizeof noAnswer,
                  "zentrovar: cannot open the game window: %s does not answer (waited %d s)\n", what.c_str(),
                  kDisplayWaitSeconds);
    ArmDeadline(kDisplayWaitSeconds, noAnswer, 255, capture.realStderr);

    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;

    DisarmDeadline();
    std::string said = capture.End();

    if (ok) {
        std::snprintf(g_lostLine, sizeof g_lostLine, "zentrovar: the connection to %s was lost; ending\n",
                      what.c_str());
        g_lostLength = std::strlen(g_lostLine);
        XSetIOErrorHandler(OnXConnectionLost);
        // Not ours to judge: pass it on as it was.
        if (!said.empty()) std::fputs(said.c_str(), stderr);
        return true;
    }
    said = OneLine(said);
    if (!UsesX11())
        line = "cannot open the game window: " + OneLine(SDL_GetError()) + (said.empty() ? "" : ": " + said);
    else if (!said.empty())
        line = "cannot open the game window: " + what + " refused the connection: " + said;
    else
        line = "cannot open the game window: cannot connect to " + what;
    return false;
}

void HookX() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    g_xDisplay = info.info.x11.display;
    g_xWindow = info.info.x11.window;
    g_xWindowGone = false;
    g_prevXErrorHandler = XSetErrorHandler(OnXError);
    g_xHandlerSet = true;
    // Ours, whatever SDL put there while it opened the window.
    XSetIOErrorHandler(OnXConnectionLost);
}

// After the window is gone: let its last errors arrive, then hand error
// handling back.
void UnhookX() {
    if (g_xDisplay) XSync(g_xDisplay, False);
    if (g_xHandlerSet) XSetErrorHandler(g_prevXErrorHandler);
    g_xHandlerSet = false;
    g_prevXErrorHandler = nullptr;
    g_xDisplay = nullptr;
    g_xWindow = 0;
}

bool HasXWindow() { return g_xDisplay != nullptr; }

bool XWindowGone() { return g_xWindowGone; }

// The pointer straight from the X server, in window pixels: SDL's global
// state can lag behind pointer warps, and its window-relative state stops at
// the window's edge. False under another video driver.
bool QueryPointer(int* x, int* y, bool* leftHeld) {
    if (!g_xDisplay || g_xWindowGone) return false;
    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned m;
    if (!XQueryPointer(g_xDisplay, g_xWindow, &root, &child, &rootX, &rootY, &winX, &winY, &m)) return false;
    *x = winX;
    *y = winY;
    *leftHeld = (m & Button1Mask) != 0;
    return true;
}

}  // namespace zv
