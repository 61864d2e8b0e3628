// zentrovar-replay: runs one match headless on the fake platform from a
// script and prints a JSON line per match frame with what the game holds.
//
//   zentrovar-replay [script]     (standard input when no file is given)
//
// Script directives, one per line ('#' starts a comment):
//   seed <u64>  stage <0..14>  count <4..16>  kind <0..6>  frames <N>
//   mouse <frame> <x> <y> <buttons>     escape <frame>
#include "fake_platform.h"
#include "game.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct MouseState {
    int x = 0, y = 0, buttons = 0;
};

struct Script {
    uint64_t seed = 1;
    int stage = 0;
    int count = 4;
    int kind = 0;
    long frames = LastMatchFrame;
    std::map<long, MouseState> mouse;  // from that frame on
    std::set<long> escape;             // held during that frame only
};

struct ParseError {
    int line;
    std::string message;
    std::string text;  // the offending line as written
};

bool ParseInt(const std::string& word, long lo, long hi, long* out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = static_cast<long>(v);
    return true;
}

bool ParseU64(const std::string& word, uint64_t* out) {
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

// Returns an empty message on success.
std::string ParseLine(const std::string& raw, Script& sc) {
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "";

    const std::string& d = w[0];
    auto want = [&](size_t n) { return w.size() == n + 1; };
    long v = 0;
    // Frame numbers and pointer coordinates: far beyond any match or screen,
    // and safe from overflow where the game subtracts positions.
    const long kLimit = 1000000000L;
    if (d == "seed") {
        if (!want(1) || !ParseU64(w[1], &sc.seed)) return "seed takes an unsigned 64-bit integer";
    } else if (d == "stage") {
        if (!want(1) || !ParseInt(w[1], 0, StageCount - 1, &v)) return "stage takes an integer from 0 to 14";
        sc.stage = static_cast<int>(v);
    } else if (d == "count") {
        if (!want(1) || !ParseInt(w[1], 4, MaxCharacters, &v)) return "count takes an integer from 4 to 16";
        sc.count = static_cast<int>(v);
    } else if (d == "kind") {
        if (!want(1) || !ParseInt(w[1], 0, KindCount - 1, &v)) return "kind takes an integer from 0 to 6";
        sc.kind = static_cast<int>(v);
    } else if (d == "frames") {
        if (!want(1) || !ParseInt(w[1], 0, kLimit, &v)) return "frames takes a non-negative integer";
        sc.frames = v;
    } else if (d == "mouse") {
        long f, x, y, b;
        if (!want(4) || !ParseInt(w[1], 0, kLimit, &f) || !ParseInt(w[2], -kLimit, kLimit, &x) ||
            !ParseInt(w[3], -kLimit, kLimit, &y) || !ParseInt(w[4], 0, 255, &b)) {
            return "mouse takes <frame> <x> <y> <buttons>";
        }
        sc.mouse[f] = MouseState{static_cast<int>(x), static_cast<int>(y), static_cast<int>(b)};
    } else if (d == "escape") {
        if (!want(1) || !ParseInt(w[1], 0, kLimit, &v)) return "escape takes a frame number";
        sc.escape.insert(v);
    } else {
        return "unknown directive '" + d + "'";
    }
    return "";
}

bool ParseScript(std::istream& in, Script& sc, ParseError& err) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string msg = ParseLine(line, sc);
        if (!msg.empty()) {
            err = ParseError{number, msg, line};
            return false;
        }
    }
    return true;
}

void ApplyInput(const Script& sc, long frame) {
    MouseState m;
    auto it = sc.mouse.upper_bound(frame);
    if (it != sc.mouse.begin()) m = std::prev(it)->second;
    fake::g_platform.mouseX = m.x;
    fake::g_platform.mouseY = m.y;
    fake::g_platform.buttons = m.buttons;
    fake::g_platform.escape = sc.escape.count(frame) ? 1 : 0;
}

const char* SoundName(int handle) {
    if (handle == -1) return nullptr;
    if (handle == g_seFall) return "fall";
    if (handle == g_seHit) return "hit";
    if (handle == g_seClick) return "click";
    if (handle == g_jingleWin) return "win";
    if (handle == g_jingleLose) return "lose";
    if (handle == g_seWarp) return "warp";
    if (handle == g_menuBgm) return "menu";
    if (handle == g_stageBgm) return "stage";
    return nullptr;
}

void PrintFloat(std::string& out, float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    out += buf;
}

void PrintInt(std::string& out, int v) {
    out += std::to_string(v);
}

void PrintFrame(std::string& out) {
    out.clear();
    out += "{\"f\":";
    PrintInt(out, g_matchFrame);
    out += ",\"state\":";
    PrintInt(out, g_state);
    out += ",\"survivors\":";
    PrintInt(out, g_survivors);
    out += ",\"forceSum\":";
    PrintFloat(out, g_forceSum);
    out += ",\"c\":[";
    for (int k = 0; k < g_characterCount; ++k) {
        const Character& c = g_characters[k];
        if (k) out += ',';
        out += '[';
        const int ints[] = {c.kind, c.x, c.y, c.alive, c.timer, c.inWarp, c.charge, c.inZone};
        for (int v : ints) {
            PrintInt(out, v);
            out += ',';
        }
        const float floats[] = {c.vx, c.vy, c.aimX, c.aimY, c.friction};
        for (size_t n = 0; n < 5; ++n) {
            if (n) out += ',';
            PrintFloat(out, floats[n]);
        }
        out += ']';
    }
    const Stage& st = g_stages[g_stageIndex];
    out += "],\"arena\":";
    PrintInt(out, st.arenaColor);
    out += ",\"outer\":";
    PrintInt(out, st.outerColor);
    out += ",\"areas\":[";
    for (int a = 0; a < st.areaCount; ++a) {
        if (a) out += ',';
        out += '[';
        const int v[] = {st.areaX[a], st.areaY[a], st.areaHalfW[a], st.areaHalfH[a], st.areaColor[a]};
        for (int n = 0; n < 5; ++n) {
            if (n) out += ',';
            PrintInt(out, v[n]);
        }
        out += ']';
    }
    out += "],\"sounds\":[";
    bool first = true;
    for (const fake::Call& call : fake::g_platform.calls) {
        if (call.op != "PlaySound") continue;
        const char* name = SoundName(call.args[0]);
        if (!name) continue;
        if (!first) out += ',';
        first = false;
        out += '"';
        out += name;
        out += '"';
    }
    out += "]}\n";
    fake::g_platform.calls.clear();
    std::fputs(out.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: zentrovar-replay [script]\n");
        return 2;
    }
    Script sc;
    ParseError err{0, "", ""};
    bool ok;
    const char* source = "<stdin>";
    if (argc == 2) {
        source = argv[1];
        std::ifstream file(argv[1]);
        if (!file) {
            std::fprintf(stderr, "zentrovar-replay: cannot read %s: %s\n", argv[1], std::strerror(errno));
            return 2;
        }
        ok = ParseScript(file, sc, err);
    } else {
        ok = ParseScript(std::cin, sc, err);
    }
    if (!ok) {
        std::fprintf(stderr, "zentrovar-replay: %s:%d: %s: \"%s\"\n", source, err.line, err.message.c_str(),
                     err.text.c_str());
        return 2;
    }

    fake::Reset(sc.seed);
    ResetGlobals();
    if (StartUp() != 0) return 1;
    g_characters[0].kind = sc.kind;
    g_characterCount = sc.count;
    g_stageIndex = sc.stage;
    g_matchFrame = 0;

    fake::g_platform.calls.clear();  // start-up sounds belong to no frame
    std::string line;
    line.reserve(4096);
    ApplyInput(sc, 0);
    StartMatch();
    PrintFrame(line);
    for (long f = 1; f <= sc.frames; ++f) {
        ApplyInput(sc, f);
        UpdateMatch();
        PrintFrame(line);
        if (g_state == Result) break;
    }
    return 0;
}
