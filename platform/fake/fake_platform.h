// The recording fake platform: scripted input, clock and random numbers, and
// a record of every platform call in order. For tests and the replay tool.
#ifndef ZENTROVAR_FAKE_PLATFORM_H
#define ZENTROVAR_FAKE_PLATFORM_H

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fake {

struct Call {
    std::string op;         // the platform operation, e.g. "FillRect", "PlaySound"
    std::vector<int> args;  // its int arguments (and results where useful)
    std::string text;       // text bytes, path or title
};

struct Platform {
    // ---- script --------------------------------------------------------------
    int startupResult = 0;
    int mouseX = 0, mouseY = 0;
    int buttons = 0;
    int escape = 0;
    bool closed = false;              // ProcessMessages reports the end from now on
    int millisStep = 0;               // added to the clock after every Plat_Millis
    std::set<std::string> failLoads;  // paths whose load gives -1
    std::deque<int> scriptedRandom;   // answers of Plat_Random before SplitMix64
    // Called at the start of every Plat_ProcessMessages with its 0-based
    // number; may change the script (input, closed, clock).
    std::function<void(int)> onMessages;

    // ---- state -----------------------------------------------------------------
    uint64_t randomState = 1;
    int clock = 0;
    int nextHandle = 1;
    int messageCalls = 0;
    std::set<int> liveSounds;         // loaded and not yet released
    bool record = true;
    std::vector<Call> calls;

    // ---- queries for tests ----------------------------------------------------
    std::vector<Call> Ops(const std::string& op) const;
    int Count(const std::string& op) const;
    std::vector<std::string> OpNames() const;
};

extern Platform g_platform;

// A fresh fake: script cleared, clock 0, handles from 1, random seeded.
void Reset(uint64_t seed = 1);

}  // namespace fake

#endif
