// Start-up and shut-down, the connection to the display, the single-instance
// lock, signals, message processing, input, the clock and random numbers.
#include "platform.h"
#include "sdl_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

std::string g_title = "Zentrovar";
bool g_started = false;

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
//
// One copy per user on this machine, whatever the environment says: the lock
// is a listening socket in Linux's abstract Unix socket namespace, named after
// the user id. There is no file: no runtime folder, path, link or mode can
// move the lock, void it or fake it, and the kernel drops it when the process
// ends, however it ends (kill -9 included). Abstract names belong to a
// network namespace; programs in different network namespaces never see each
// other's.
//
// Any user may bind any abstract name, so another user can hold ours. The
// names form a short fixed sequence, "zentrovar-<uid>", "zentrovar-<uid>-1",
// ... "zentrovar-<uid>-15", and a name's holder is told by the credentials
// the kernel gives for a connection to it. A copy walks the sequence: it
// stops ("another copy") at a name that its own user holds, passes over names
// that others hold and binds the first free one. Then it looks at every other
// name of the sequence once more and gives up if its own user holds one: a
// copy that started at the same moment, or while a squatter was letting go of
// an earlier name. Of two copies, the one that bound later finds the other's
// name in that second look, so two copies never both go on (two starting at
// the very same moment may both give up). Only when other users hold every
// name does the game run unchecked, and it says so.
//
// The copy that holds a name accepts every connection at once (on a thread
// of its own that does nothing else), so nobody can fill its backlog and make
// it look like someone else's.

const int kLockNames = 16;

enum class Holder { Nobody, Us, Others };

int g_lockFd = -1;

socklen_t LockAddress(int k, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    char name[64];
    unsigned long uid = static_cast<unsigned long>(getuid());
    int n = k == 0 ? std::snprintf(name, sizeof name, "zentrovar-%lu", uid)
                   : std::snprintf(name, sizeof name, "zentrovar-%lu-%d", uid, k);
    std::memcpy(addr.sun_path + 1, name, static_cast<size_t>(n));  // sun_path[0] = 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

// Who listens on name k. A name bound but not listened on, or with a full
// backlog, is not a copy of ours: ours listen at once and accept everything.
Holder HolderOf(int k) {
    sockaddr_un addr;
    socklen_t len = LockAddress(k, addr);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Holder::Others;
    Holder holder = Holder::Nobody;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
        struct ucred cred;
        socklen_t credLen = sizeof cred;
        // The kernel reports the listener's effective user id.
        bool ours = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.uid == geteuid();
        holder = ours ? Holder::Us : Holder::Others;
    } else if (errno != ECONNREFUSED) {
        holder = Holder::Others;
    }
    close(fd);
    return holder;
}

void AcceptForever(int fd) {
    for (;;) {
        int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            close(c);
        else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
            return;
    }
}

// False only when another copy of this user runs. The lock, once taken, is
// held until the process ends.
bool TakeInstanceLock() {
    if (g_lockFd >= 0) return true;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "zentrovar: cannot check for another copy of the game (%s); starting anyway\n",
                     std::strerror(errno));
        return true;
    }
    int mine = -1;
    for (int k = 0; k < kLockNames && mine < 0; ++k) {
        sockaddr_un addr;
        socklen_t len = LockAddress(k, addr);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
            mine = k;
            break;
        }
        if (errno != EADDRINUSE) break;
        if (HolderOf(k) == Holder::Us) {
            close(fd);
            return false;
        }
    }
    if (mine < 0 || listen(fd, SOMAXCONN) != 0) {
        std::fprintf(stderr,
                     "zentrovar: cannot check for another copy of the game (its lock names are taken by "
                     "other users or cannot be bound); starting anyway\n");
        close(fd);
        return true;
    }
    for (int k = 0; k < kLockNames; ++k) {
        if (k != mine && HolderOf(k) == Holder::Us) {
            close(fd);
            return false;
        }
    }
    g_lockFd = fd;
    std::thread(AcceptForever, fd).detach();
    return true;
}

// ---- signals ----------------------------------------------------------------------------
//
// SIGINT and SIGTERM end the program at once while it starts up (it may be
// waiting on the display or on a file then), and close the window in the
// main loop: there SDL's own handlers turn them into a quit event, which ends
// the program cleanly with status 0. SDL installs those handlers when its
// event part starts; they are put aside until the main loop's first pass. A
// signal that the program was started with ignored stays ignored.

struct sigaction g_sdlSignalAction[2];
const int kQuitSignals[2] = {SIGINT, SIGTERM};
bool g_sdlSignalsAside = false;

void PutSdlSignalHandlersAside() {
    if (g_sdlSignalsAside) return;
    for (int i = 0; i < 2; ++i) {
        sigaction(kQuitSignals[i], nullptr, &g_sdlSignalAction[i]);
        if (g_sdlSignalAction[i].sa_handler != SIG_IGN) signal(kQuitSignals[i], SIG_DFL);
    }
    g_sdlSignalsAside = true;
}

void RestoreSdlSignalHandlers() {
    if (!g_sdlSignalsAside) return;
    for (int i = 0; i < 2; ++i) sigaction(kQuitSignals[i], &g_sdlSignalAction[i], nullptr);
    g_sdlSignalsAside = false;
}

// ---- the display ------------------------------------------------------------------------

const int kDisplayWaitSeconds = 10;

int g_realStderr = -1;
char g_noAnswerLine[512];
size_t g_noAnswerLength = 0;

void OnDisplayTimeout(int) {
    if (g_realStderr >= 0 && write(g_realStderr, g_noAnswerLine, g_noAnswerLength) < 0) {
    }
    _exit(255);
}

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

    zv::StderrCapture capture;
    capture.Begin();
    g_realStderr = capture.realStderr;
    std::string what = UsesX11() ? "the X server of display " + shown : std::string("the display server");
    std::snprintf(g_noAnswerLine, sizeof g_noAnswerLine,
                  "zentrovar: cannot open the game window: %s does not answer (waited %d s)\n", what.c_str(),
                  kDisplayWaitSeconds);
    g_noAnswerLength = std::strlen(g_noAnswerLine);
    struct sigaction alarmAction, oldAlarm;
    std::memset(&alarmAction, 0, sizeof alarmAction);
    alarmAction.sa_handler = OnDisplayTimeout;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, &oldAlarm);
    alarm(kDisplayWaitSeconds);

    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;

    alarm(0);
    sigaction(SIGALRM, &oldAlarm, nullptr);
    g_realStderr = -1;
    std::string said = capture.End();

    if (ok) {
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

// The pointer straight from the X server, in window pixels: SDL's global
// state can lag behind pointer warps, and its window-relative state stops at
// the window's edge. False under another video driver.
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

namespace zv {

void StderrCapture::Begin() {
    std::fflush(stderr);
    buffer = memfd_create("zentrovar-stderr", MFD_CLOEXEC);
    realStderr = buffer >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (realStderr >= 0 && dup2(buffer, STDERR_FILENO) < 0) {
        close(realStderr);
        realStderr = -1;
    }
}

std::string StderrCapture::End() {
    std::string said;
    if (realStderr >= 0) {
        std::fflush(stderr);
        dup2(realStderr, STDERR_FILENO);
        close(realStderr);
        realStderr = -1;
        char buf[2048];
        ssize_t n = pread(buffer, buf, sizeof buf, 0);
        if (n > 0) said.assign(buf, static_cast<size_t>(n));
    }
    if (buffer >= 0) close(buffer);
    buffer = -1;
    return said;
}

}  // namespace zv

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

    // Ask for X11 by name: with no display SDL would otherwise fall back to
    // an offscreen driver whose window never gets focus.
    if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Under X the window's pixels go to the server directly (shared memory),
    // not through a hidden OpenGL renderer that SDL would otherwise put under
    // the window. Other drivers (Wayland) have no such path: there SDL's
    // choice stands.
    if (UsesX11()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");

    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "zentrovar: cannot start SDL: %s\n", OneLine(SDL_GetError()).c_str());
        return -1;
    }
    PutSdlSignalHandlersAside();

    // The display first, with no lock taken: a display server that does not
    // answer must not keep a later copy from starting.
    std::string why;
    if (!ConnectDisplay(why)) {
        SDL_Quit();
        std::fprintf(stderr, "zentrovar: %s\n", why.c_str());
        return -1;
    }
    // The lock before the window: a second copy must not open one (it would
    // take the focus from the first).
    if (!TakeInstanceLock()) {
        SDL_Quit();
        std::fprintf(stderr, "zentrovar: another copy of the game is already running\n");
        return -1;
    }
    if (!zv::VideoOpen(zv::SjisToUtf8(g_title.c_str()).c_str(), why)) {
        SDL_Quit();
        std::fprintf(stderr, "zentrovar: cannot open the game window: %s\n", OneLine(why).c_str());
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
    g_started = false;
}

int Plat_ProcessMessages(void) {
    if (!g_started) return 1;
    // The main loop runs: SIGINT and SIGTERM close the window from now on.
    RestoreSdlSignalHandlers();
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

// The window may have been resized from outside: its position goes through
// the picture's scaling and letterbox back to the 640 x 480 picture.
void Plat_MousePos(int* x, int* y) {
    int px, py;
    unsigned mask;
    bool known = QueryPointer(&px, &py, &mask);
    if (!known && g_started && !g_xDisplay) {
        // Another video driver than X11: SDL's pointer, which stays where it
        // left the window.
        SDL_GetMouseState(&px, &py);
        known = true;
    }
    if (known) {
        zv::VideoWindowToPicture(&px, &py);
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
