// Start-up and shut-down, the single-instance lock, message processing,
// input, the clock and random numbers.
#include "platform.h"
#include "sdl_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string g_title = "Zentrovar";
bool g_started = false;
int g_lockFd = -1;

// Window life as message processing sees it.
bool g_closed = false;
bool g_minimised = false;
bool g_hidden = false;
bool g_unfocused = false;
bool g_shownOnce = false;

// Last pointer position, kept when X cannot tell (pointer on another screen).
int g_lastMouseX = 0;
int g_lastMouseY = 0;

// ---- single instance -------------------------------------------------------------

std::string LockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat st;
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
            return std::string(runtime) + "/zentrovar.lock";
    }
    return "/tmp/zentrovar-" + std::to_string(static_cast<unsigned long>(getuid())) + ".lock";
}

int OpenLockFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // Only a regular file of our own: another user's file must not be able
    // to keep us from starting.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// False only when another copy holds the lock. A lock file that cannot be
// made at all (no writable place) does not keep the game from running.
bool TakeInstanceLock() {
    std::string path = LockPath();
    int fd = OpenLockFile(path);
    if (fd < 0 && path.compare(0, 5, "/tmp/") != 0) {
        path = "/tmp/zentrovar-" + std::to_string(static_cast<unsigned long>(getuid())) + ".lock";
        fd = OpenLockFile(path);
    }
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        return err != EWOULDBLOCK;
    }
    g_lockFd = fd;
    return true;
}

void ReleaseInstanceLock() {
    if (g_lockFd >= 0) {
        close(g_lockFd);  // closing drops the lock; the file stays
        g_lockFd = -1;
    }
}

// ---- events ---------------------------------------------------------------------------

bool Inactive() {
    if (!g_shownOnce) return false;
    return g_minimised || g_hidden || g_unfocused;
}

void HandleEvent(const SDL_Event& ev) {
    if (ev.type == SDL_QUIT) {
        g_closed = true;
        return;
    }
    if (ev.type != SDL_WINDOWEVENT) return;
    switch (ev.window.event) {
    case SDL_WINDOWEVENT_CLOSE: g_closed = true; break;
    case SDL_WINDOWEVENT_SHOWN: g_hidden = false; g_shownOnce = true; break;
    case SDL_WINDOWEVENT_HIDDEN: g_hidden = true; break;
    case SDL_WINDOWEVENT_MINIMIZED: g_minimised = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: g_minimised = false; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: g_unfocused = false; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: g_unfocused = true; break;
    case SDL_WINDOWEVENT_EXPOSED: zv::VideoRepaint(); break;
    default: break;
    }
}

// ---- X ----------------------------------------------------------------------------------

Display* g_xDisplay = nullptr;
Window g_xWindow = 0;
int (*g_prevXErrorHandler)(Display*, XErrorEvent*) = nullptr;
bool g_xHandlerSet = false;

// A window destroyed from outside (`xdotool windowclose`, a killed window
// manager frame) makes every later request on it fail, and Xlib's default
// answer to that is to end the process. Take it as the window's close.
int OnXError(Display* display, XErrorEvent* err) {
    if (err->resourceid == g_xWindow && (err->error_code == BadWindow || err->error_code == BadDrawable)) {
        g_closed = true;
        return 0;
    }
    return g_prevXErrorHandler ? g_prevXErrorHandler(display, err) : 0;
}

void HookX() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(zv::g_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    g_xDisplay = info.info.x11.display;
    g_xWindow = info.info.x11.window;
    g_prevXErrorHandler = XSetErrorHandler(OnXError);
    g_xHandlerSet = true;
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

// The pointer straight from the X server: SDL's global state can lag behind
// pointer warps, and its window-relative state stops at the window's edge.
bool QueryPointer(int* x, int* y, unsigned* mask) {
    if (!g_xDisplay || g_closed) return false;
    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned m;
    if (!XQueryPointer(g_xDisplay, g_xWindow, &root, &child, &rootX, &rootY, &winX, &winY, &m))
        return false;
    *x = winX;
    *y = winY;
    *mask = m;
    return true;
}

std::mt19937& Generator() {
    static std::mt19937 gen = [] {
        try {
            std::random_device rd;
            std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
            return std::mt19937(seq);
        } catch (...) {
            struct timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::seed_seq seq{static_cast<unsigned>(ts.tv_nsec), static_cast<unsigned>(ts.tv_sec),
                              static_cast<unsigned>(getpid())};
            return std::mt19937(seq);
        }
    }();
    return gen;
}

}  // namespace

// ---- set-up before start-up --------------------------------------------------------------

// Windowed is the only mode there is.
void Plat_SetWindowed(int) {}

// No log file is ever written.
void Plat_SetLogOutput(int) {}

void Plat_SetWindowTitle(const char* title) {
    g_title = title ? title : "";
    if (zv::g_window) SDL_SetWindowTitle(zv::g_window, zv::SjisToUtf8(g_title.c_str()).c_str());
}

// ---- life -----------------------------------------------------------------------------------

int Plat_Startup(void) {
    if (g_started) return 0;

    // The lock comes first: a second copy must not open a window (it would
    // take the focus from the first).
    if (!TakeInstanceLock()) {
        std::fprintf(stderr, "zentrovar: another copy of the game is already running\n");
        return -1;
    }

    // Ask for X11 by name: with no display SDL would otherwise fall back to
    // an offscreen driver whose window never gets focus.
    if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // The window's pixels go to X directly (shared memory), not through a
    // hidden OpenGL renderer that SDL would otherwise put under the window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");

    std::string why;
    bool ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    if (!ok)
        why = SDL_GetError();
    else
        ok = zv::VideoOpen(zv::SjisToUtf8(g_title.c_str()).c_str(), why);
    if (!ok) {
        SDL_Quit();
        std::fprintf(stderr, "zentrovar: cannot open the game window: %s (is DISPLAY set?)\n",
                     why.c_str());
        ReleaseInstanceLock();
        return -1;
    }

    // Active until SDL says otherwise; a hide before the window was first
    // shown (the renderer's set-up) does not count.
    g_closed = g_minimised = g_hidden = g_unfocused = g_shownOnce = false;
    HookX();

    zv::SoundOpen();
    zv::TextOpen();
    g_started = true;
    return 0;
}

void Plat_Shutdown(void) {
    if (!g_started) return;
    zv::TextClose();
    zv::SoundClose();
    zv::VideoClose();
    UnhookX();
    SDL_Quit();
    ReleaseInstanceLock();
    g_started = false;
}

int Plat_ProcessMessages(void) {
    if (!g_started) return 1;
    zv::SoundPoll();
    SDL_Event ev;
    while (!g_closed && SDL_PollEvent(&ev)) HandleEvent(ev);
    // Minimised or in the background: stand still, sleeping in the event
    // queue, until the window is back in front or closed.
    while (!g_closed && Inactive()) {
        if (!SDL_WaitEvent(&ev)) break;
        HandleEvent(ev);
        while (!g_closed && SDL_PollEvent(&ev)) HandleEvent(ev);
    }
    return g_closed ? 1 : 0;
}

// ---- input ------------------------------------------------------------------------------------

int Plat_KeyState(int key) {
    if (!g_started || key != PLAT_KEY_ESCAPE) return 0;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return (keys && SDL_SCANCODE_ESCAPE < count && keys[SDL_SCANCODE_ESCAPE]) ? 1 : 0;
}

void Plat_MousePos(int* x, int* y) {
    int px, py;
    unsigned mask;
    if (QueryPointer(&px, &py, &mask)) {
        g_lastMouseX = px;
        g_lastMouseY = py;
    }
    if (x) *x = g_lastMouseX;
    if (y) *y = g_lastMouseY;
}

int Plat_MouseButtons(void) {
    int px, py;
    unsigned mask;
    if (QueryPointer(&px, &py, &mask)) return (mask & Button1Mask) ? PLAT_MOUSE_LEFT : 0;
    if (!g_started) return 0;
    return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) ? PLAT_MOUSE_LEFT : 0;
}

// ---- time and chance ------------------------------------------------------------------------------

int Plat_Millis(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned long long ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ull +
                            static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
    return static_cast<int>(ms & PLAT_CLOCK_MASK);
}

// Sleeps through all but the last millisecond, then in quarter-millisecond
// naps, so that a wait loop polling the clock ends close to its mark.
void Plat_Idle(int ms) {
    struct timespec ts;
    if (ms > 2) {
        long nap = ms - 1;
        ts.tv_sec = nap / 1000;
        ts.tv_nsec = (nap % 1000) * 1000000L;
    } else {
        ts.tv_sec = 0;
        ts.tv_nsec = 250000L;
    }
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int Plat_Random(int n) {
    if (n <= 0) return 0;
    std::uniform_int_distribution<int> dist(0, n);
    return dist(Generator());
}
