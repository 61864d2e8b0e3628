// Start-up and shut-down, signals, message processing, input, the clock and
// random numbers. The display connection is in sdl_display.cpp, the one-copy
// lock in sdl_lock.cpp.
#include "platform.h"
#include "sdl_internal.h"

#include <SDL.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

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

// The game reads the button and Escape once a frame; a press and release
// between two reads would be lost. A press that began since the last read
// is therefore reported as held for that one read. The button's state comes
// from the X server, which may show a press before its event is taken from
// the queue: such a press is not latched again when its event comes.
bool g_buttonLatched = false;
bool g_buttonSeenAhead = false;
bool g_buttonLastRead = false;
bool g_escapeLatched = false;
// The frame that takes a press from the queue reads the pointer where the
// press was made, not where it has gone since: a tap followed at once by a
// move lands where it was made.
// SDL's renderer rewrites the position of each press it passes on into its
// logical size, so the filter, which sees events first, keeps the position
// in the window's own pixels, as the pointer is read.
bool g_pressThisRound = false;
int g_pressX = 0;
int g_pressY = 0;

int KeepPressPosition(void*, SDL_Event* ev) {
    if (ev->type == SDL_MOUSEBUTTONDOWN && ev->button.button == SDL_BUTTON_LEFT) {
        g_pressX = ev->button.x;
        g_pressY = ev->button.y;
    }
    return 1;
}

// ---- signals and deadlines ---------------------------------------------------------------
//
// SIGINT and SIGTERM end the program at once while it starts up (it may be
// waiting on the display or on a file then), and close the window in the
// main loop: there SDL's own handlers turn them into a quit event, which ends
// the program cleanly with status 0. SDL installs those handlers when its
// event part starts; they are put aside until the main loop's first pass,
// and then run under ours, which also sets a deadline: a main loop that has
// not finished within a second (blocked on an X server that stopped
// answering) is ended there with one line and status 128 + the signal's
// number. One that is still moving (it passed a frame, or began its
// shut-down, within that second: a loaded machine) gets another second, a
// few times over. A signal that the program was started with ignored stays
// ignored.
//
// A deadline is SIGALRM, unblocked here whatever mask the program inherited:
// when it comes, the process writes its line and ends at once.

struct sigaction g_sdlSignalAction[2];
const int kQuitSignals[2] = {SIGINT, SIGTERM};
bool g_sdlSignalsAside = false;
bool g_quitHandlersSet = false;

const int kQuitSeconds = 1;
const int kQuitExtensions = 4;
volatile sig_atomic_t g_quitSignal = 0;  // the first SIGINT or SIGTERM in the main loop
volatile sig_atomic_t g_progress = 0;    // counts frames and the start of shut-down
volatile sig_atomic_t g_progressSeen = 0;
volatile sig_atomic_t g_extensions = 0;

char g_deadlineLine[512];
size_t g_deadlineLength = 0;
int g_deadlineStatus = 255;
volatile sig_atomic_t g_deadlineFd = STDERR_FILENO;
char g_quitLine[2][200];
size_t g_quitLength[2] = {0, 0};
volatile sig_atomic_t g_quitIndex = -1;  // a quit signal set the deadline

void WriteAll(int fd, const char* text, size_t n) {
    if (write(fd, text, n) < 0) {
    }
}

void OnAlarm(int) {
    int q = g_quitIndex;
    if (q >= 0) {
        if (g_progress != g_progressSeen && g_extensions < kQuitExtensions) {
            g_progressSeen = g_progress;
            g_extensions = g_extensions + 1;
            alarm(kQuitSeconds);
            return;
        }
        WriteAll(STDERR_FILENO, g_quitLine[q], g_quitLength[q]);
        _exit(128 + kQuitSignals[q]);
    }
    WriteAll(g_deadlineFd, g_deadlineLine, g_deadlineLength);
    _exit(g_deadlineStatus);
}

void UnblockAlarm() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
}

void OnQuitSignal(int sig) {
    int savedErrno = errno;
    int i = sig == kQuitSignals[0] ? 0 : 1;
    if (!g_quitSignal) {
        g_quitSignal = sig;
        g_quitIndex = i;
        g_progressSeen = g_progress;
        alarm(kQuitSeconds);
    }
    void (*sdl)(int) = g_sdlSignalAction[i].sa_handler;
    if (sdl != SIG_DFL && sdl != SIG_IGN && sdl != OnQuitSignal) sdl(sig);
    errno = savedErrno;
}

void PutSdlSignalHandlersAside() {
    if (g_sdlSignalsAside) return;
    for (int i = 0; i < 2; ++i) {
        sigaction(kQuitSignals[i], nullptr, &g_sdlSignalAction[i]);
        if (g_sdlSignalAction[i].sa_handler != SIG_IGN) signal(kQuitSignals[i], SIG_DFL);
    }
    g_sdlSignalsAside = true;
}

// The main loop's handlers: SDL's, under ours.
void SetQuitHandlers() {
    if (g_quitHandlersSet || !g_sdlSignalsAside) return;
    for (int i = 0; i < 2; ++i) {
        std::snprintf(g_quitLine[i], sizeof g_quitLine[i],
                      "zentrovar: %s: the game did not close in time (the display does not answer?); "
                      "ended without closing its window\n",
                      kQuitSignals[i] == SIGINT ? "SIGINT" : "SIGTERM");
        g_quitLength[i] = std::strlen(g_quitLine[i]);
        if (g_sdlSignalAction[i].sa_handler == SIG_IGN) continue;
        struct sigaction action = g_sdlSignalAction[i];
        action.sa_handler = OnQuitSignal;
        action.sa_flags &= ~SA_SIGINFO;
        sigaction(kQuitSignals[i], &action, nullptr);
    }
    g_quitHandlersSet = true;
}

// After shut-down: no deadline left, and the signals end the program at
// once again (the sanitizers' checks at exit may take a while).
void DropQuitHandlers() {
    alarm(0);
    g_quitIndex = -1;
    if (!g_quitHandlersSet) return;
    for (int i = 0; i < 2; ++i)
        if (g_sdlSignalAction[i].sa_handler != SIG_IGN) signal(kQuitSignals[i], SIG_DFL);
    g_quitHandlersSet = false;
    g_sdlSignalsAside = false;
}

// ---- events ---------------------------------------------------------------------------

// Closed by the player, by a quit signal, or destroyed from outside.
bool Closed() {
    if (g_quitSignal || zv::XWindowGone()) g_closed = true;
    return g_closed;
}

bool Inactive() {
    if (!g_shownOnce) return false;
    return g_minimised || g_hidden || g_unfocused;
}

void HandleEvent(const SDL_Event& ev) {
    if (ev.type == SDL_QUIT) {
        g_closed = true;
        return;
    }
    if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button == SDL_BUTTON_LEFT) {
        if (g_buttonSeenAhead)
            g_buttonSeenAhead = false;
        else
            g_buttonLatched = true;
        g_pressThisRound = true;
        return;
    }
    if (ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE && !ev.key.repeat) {
        g_escapeLatched = true;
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

void ArmDeadline(int seconds, const char* line, int status, int fd) {
    std::snprintf(g_deadlineLine, sizeof g_deadlineLine, "%s", line);
    g_deadlineLength = std::strlen(g_deadlineLine);
    g_deadlineStatus = status;
    g_deadlineFd = fd >= 0 ? fd : STDERR_FILENO;
    UnblockAlarm();
    alarm(static_cast<unsigned>(seconds));
}

void DisarmDeadline() {
    alarm(0);
    g_deadlineFd = STDERR_FILENO;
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
    if (zv::UsesX11()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");

    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "zentrovar: cannot start SDL: %s\n", zv::OneLine(SDL_GetError()).c_str());
        return -1;
    }
    PutSdlSignalHandlersAside();

    // The display first, with no lock taken: a display server that does not
    // answer must not keep a later copy from starting.
    std::string why;
    if (!zv::ConnectDisplay(why)) {
        SDL_Quit();
        std::fprintf(stderr, "zentrovar: %s\n", why.c_str());
        return -1;
    }
    // The lock before the window: a second copy must not open one (it would
    // take the focus from the first).
    if (!zv::TakeInstanceLock()) {
        SDL_Quit();
        std::fprintf(stderr, "zentrovar: another copy of the game is already running\n");
        return -1;
    }
    // Before the window: setting a filter drops the events queued so far.
    SDL_SetEventFilter(KeepPressPosition, nullptr);
    if (!zv::VideoOpen(zv::SjisToUtf8(g_title.c_str()).c_str(), why)) {
        SDL_Quit();
        std::fprintf(stderr, "zentrovar: cannot open the game window: %s\n", zv::OneLine(why).c_str());
        return -1;
    }

    // Active until SDL says otherwise; a hide before the window was first
    // shown (the renderer's set-up) does not count.
    g_closed = g_minimised = g_hidden = g_unfocused = g_shownOnce = false;
    zv::HookX();

    zv::SoundOpen();
    zv::TextOpen();
    g_started = true;
    return 0;
}

void Plat_Shutdown(void) {
    if (!g_started) return;
    g_progress = g_progress + 1;
    zv::TextClose();
    zv::SoundClose();
    zv::VideoClose();
    zv::UnhookX();
    SDL_Quit();
    g_started = false;
    DropQuitHandlers();
}

int Plat_ProcessMessages(void) {
    if (!g_started) return 1;
    // The main loop runs: SIGINT and SIGTERM close the window from now on.
    g_progress = g_progress + 1;
    SetQuitHandlers();
    zv::LockServe();
    zv::SoundPoll();
    SDL_Event ev;
    g_pressThisRound = false;
    while (!Closed() && SDL_PollEvent(&ev)) HandleEvent(ev);
    // Every press the X server showed before its event came has had it now.
    g_buttonSeenAhead = false;
    // Minimised or in the background: stand still, sleeping in the event
    // queue, until the window is back in front or closed.
    while (!Closed() && Inactive()) {
        if (!SDL_WaitEvent(&ev)) break;
        HandleEvent(ev);
        while (!Closed() && SDL_PollEvent(&ev)) HandleEvent(ev);
    }
    return Closed() ? 1 : 0;
}

// ---- input ------------------------------------------------------------------------------------

int Plat_KeyState(int key) {
    if (!g_started || key != PLAT_KEY_ESCAPE) return 0;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    bool held = keys && SDL_SCANCODE_ESCAPE < count && keys[SDL_SCANCODE_ESCAPE];
    held = held || g_escapeLatched;
    g_escapeLatched = false;
    return held ? 1 : 0;
}

// The window may have been resized from outside: its position goes through
// the picture's scaling and letterbox back to the 640 x 480 picture.
void Plat_MousePos(int* x, int* y) {
    int px, py;
    bool left;
    bool known = g_pressThisRound;
    if (known) {
        px = g_pressX;
        py = g_pressY;
    } else {
        known = !g_closed && zv::QueryPointer(&px, &py, &left);
    }
    if (!known && g_started && !zv::HasXWindow()) {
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
    if (!g_started) return 0;
    int px, py;
    bool held;
    if (g_closed || !zv::QueryPointer(&px, &py, &held))
        held = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    if (g_buttonLatched) {
        g_buttonLatched = false;
        held = true;
    } else if (held && !g_buttonLastRead) {
        g_buttonSeenAhead = true;
    }
    g_buttonLastRead = held;
    return held ? PLAT_MOUSE_LEFT : 0;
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
