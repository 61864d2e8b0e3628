/*
 * Replaces the platform with a scripted recorder. Each Plat_ call takes its input, clock or random
 * answer from fake::g_platform and appends a Call with its name, int arguments and text to
 * g_platform.calls. Reset restores every field to its default and seeds the generator, and Ops,
 * Count and OpNames read that record for tests.
 */
#include "fake_platform.h"

#include "platform.h"

#include <cstdarg>
#include <cstdio>

namespace fake {

Platform g_platform;

void Reset(uint64_t seed) {
    g_platform = Platform();
    g_platform.randomState = seed;
}

std::vector<Call> Platform::Ops(const std::string& op) const {
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.op == op) out.push_back(c);
    }
    return out;
}

int Platform::Count(const std::string& op) const {
    int n = 0;
    for (const Call& c : calls) n += (c.op == op);
    return n;
}

std::vector<std::string> Platform::OpNames() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.op);
    return out;
}

}  // namespace fake

using fake::g_platform;

namespace {

void Rec(const char* op, std::vector<int> args = {}, std::string text = std::string()) {
    // With record off nothing is appended, but the call's effects on the clock, handles and random
    // state still happen.
    if (!g_platform.record) return;
    g_platform.calls.push_back(fake::Call{op, std::move(args), std::move(text)});
}

// The clock advanced by ms, wrapping at 2^31 (in unsigned arithmetic, so
// that a clock near 2^31 - 1 wraps without overflowing an int).
int ClockPlus(int clock, int ms) {
    return static_cast<int>((static_cast<unsigned>(clock) + static_cast<unsigned>(ms)) & PLAT_CLOCK_MASK);
}

// SplitMix64, as the replay traces define it.
uint64_t NextRandom() {
    // The state is stepped before it is mixed, so the first call after Reset already works on the
    // seed plus the step.
    uint64_t z = (g_platform.randomState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

extern "C" {

void Plat_SetWindowed(int windowed) { Rec("SetWindowed", {windowed}); }
void Plat_SetLogOutput(int enabled) { Rec("SetLogOutput", {enabled}); }
void Plat_SetWindowTitle(const char* title) { Rec("SetWindowTitle", {}, title); }

int Plat_Startup(void) {
    Rec("Startup", {g_platform.startupResult});
    return g_platform.startupResult;
}

void Plat_Shutdown(void) { Rec("Shutdown"); }

int Plat_ProcessMessages(void) {
    const int n = g_platform.messageCalls++;
    // The hook runs before closed is read, so a hook that sets closed makes this same call return
    // 1.
    if (g_platform.onMessages) g_platform.onMessages(n);
    Rec("ProcessMessages", {g_platform.closed ? 1 : 0});
    return g_platform.closed ? 1 : 0;
}

void Plat_SetDrawTarget(int target) { Rec("SetDrawTarget", {target}); }
void Plat_ClearScreen(void) { Rec("ClearScreen"); }
void Plat_Flip(void) { Rec("Flip"); }
void Plat_FillRect(int x1, int y1, int x2, int y2, int color) { Rec("FillRect", {x1, y1, x2, y2, color}); }
void Plat_SetClip(int x1, int y1, int x2, int y2) { Rec("SetClip", {x1, y1, x2, y2}); }

int Plat_Color(int r, int g, int b) {
    // For example, (64, 64, 255) gives 0x4040FF.
    const int value = (r << 16) | (g << 8) | b;
    Rec("Color", {r, g, b, value});
    return value;
}

void Plat_SetFontSize(int size) { Rec("SetFontSize", {size}); }
void Plat_SetFontType(int type) { Rec("SetFontType", {type}); }

void Plat_DrawText(int x, int y, const char* sjis, int color, int edgeColor) {
    Rec("Text", {x, y, color, edgeColor}, sjis);
}

void Plat_DrawTextF(int x, int y, int color, const char* sjisFormat, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, sjisFormat);
    // Output longer than 511 bytes is cut short, and the record holds the cut text.
    std::vsnprintf(buf, sizeof buf, sjisFormat, ap);
    va_end(ap);
    Rec("TextF", {x, y, color}, buf);
}

int Plat_LoadSound(const char* path, int buffers) {
    // A failing path consumes no handle, so after Reset the first successful load gets 1 whatever
    // failed before.
    const int handle = g_platform.failLoads.count(path) ? -1 : g_platform.nextHandle++;
    if (handle != -1) g_platform.liveSounds.insert(handle);
    Rec("LoadSound", {buffers, handle}, path);
    return handle;
}

void Plat_PlaySound(int handle, int playType, int fromStart) { Rec("PlaySound", {handle, playType, fromStart}); }
void Plat_StopSound(int handle) { Rec("StopSound", {handle}); }
void Plat_SetSoundVolume(int volume, int handle) { Rec("SetSoundVolume", {volume, handle}); }
void Plat_ReleaseSound(int handle) {
    g_platform.liveSounds.erase(handle);
    Rec("ReleaseSound", {handle});
}

int Plat_KeyState(int key) {
    // Every key but Escape reads as released.
    const int state = (key == PLAT_KEY_ESCAPE) ? g_platform.escape : 0;
    Rec("KeyState", {key, state});
    return state;
}

void Plat_MousePos(int* x, int* y) {
    *x = g_platform.mouseX;
    *y = g_platform.mouseY;
    Rec("MousePos", {*x, *y});
}

int Plat_MouseButtons(void) {
    Rec("MouseButtons", {g_platform.buttons});
    return g_platform.buttons;
}

int Plat_Millis(void) {
    // Returns the clock before advancing it, so with millisStep 16 three calls give 0, 16 and 32.
    const int now = g_platform.clock & PLAT_CLOCK_MASK;
    g_platform.clock = ClockPlus(g_platform.clock, g_platform.millisStep);
    Rec("Millis", {now});
    return now;
}

void Plat_Idle(int ms) {
    Rec("Idle", {ms});
    // A wait of 0 or less still moves the clock by 1, so a loop that idles until Plat_Millis
    // passes a deadline can still reach it.
    g_platform.clock = ClockPlus(g_platform.clock, ms > 0 ? ms : 1);
}

int Plat_Random(int n) {
    int value;
    if (!g_platform.scriptedRandom.empty()) {
        // Scripted answers are returned as given, ignoring n, and leave the generator untouched.
        value = g_platform.scriptedRandom.front();
        g_platform.scriptedRandom.pop_front();
    } else {
        const uint64_t z = NextRandom();  // every call advances the generator
        // The answer is z modulo n + 1; for example, n = 6 gives 0 ... 6.
        value = (n <= 0) ? 0 : static_cast<int>(z % static_cast<uint64_t>(n + 1));
    }
    Rec("Random", {n, value});
    return value;
}

}  // extern "C"
