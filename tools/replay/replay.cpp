// zentrovar-replay: runs one match headless on the fake platform from a
// script and prints a JSON line per match frame with what the game holds.
//
//   zentrovar-replay [script]     (standard input when no file is given)
//   zentrovar-replay --help       (the usage below, on standard output)
//
// Script directives, one per line ('#' starts a comment):
//   seed <u64>  stage <0..14>  count <4..16>  kind <0..6>  frames <N>
//   mouse <frame> <x> <y> <buttons>     escape <frame>
//
// Exit status: 0 after a full trace (or the usage); 2 when the script cannot
// be read or is malformed (nothing is printed then); 1 when the game does not
// start up or the trace cannot be written.
#include "fake_platform.h"
#include "game.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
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

// A script is a few lines of text; these bound what a wrong file (a device, a
// log, a binary) can make the tool read and hold.
constexpr size_t kMaxLineBytes = 4096;
constexpr size_t kMaxScriptBytes = 4u << 20;
// How much of an offending line an error message shows.
constexpr size_t kEchoChars = 80;

struct ParseError {
    int line;
    std::string message;
    std::string text;  // the offending line, printable and cut short (empty: none shown)
};

// The bytes of s as printable ASCII: control and non-ASCII bytes as \xNN,
// quotes and backslashes escaped; cut after about max characters with "...".
std::string Printable(const std::string& s, size_t max) {
    std::string out;
    for (const char ch : s) {
        const unsigned char u = static_cast<unsigned char>(ch);
        char unit[8];
        if (u == '"' || u == '\\') {
            std::snprintf(unit, sizeof unit, "\\%c", ch);
        } else if (u == '\t') {
            std::snprintf(unit, sizeof unit, "\\t");
        } else if (u >= 0x20 && u < 0x7f) {
            std::snprintf(unit, sizeof unit, "%c", ch);
        } else {
            std::snprintf(unit, sizeof unit, "\\x%02x", u);
        }
        if (out.size() + std::strlen(unit) > max) {
            out += "...";
            break;
        }
        out += unit;
    }
    return out;
}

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
        return "unknown directive '" + Printable(d, kEchoChars / 2) + "'";
    }
    return "";
}

enum class ReadResult { Ok, Malformed, ReadFailed };

// Reads the script from fd line by line and parses it. A NUL byte, a line
// longer than kMaxLineBytes or a script longer than kMaxScriptBytes is
// malformed; a failing read() is ReadFailed with errno set.
ReadResult ParseScript(int fd, Script& sc, ParseError& err) {
    std::string line;
    line.reserve(256);
    int number = 1;
    size_t total = 0;
    bool nul = false;
    auto fail = [&](const std::string& message) {
        err = ParseError{number, message, Printable(line, kEchoChars)};
        return ReadResult::Malformed;
    };
    auto finish = [&]() {
        if (nul) return fail("the line holds a NUL byte");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string msg = ParseLine(line, sc);
        if (!msg.empty()) return fail(msg);
        line.clear();
        ++number;
        return ReadResult::Ok;
    };
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::ReadFailed;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (++total > kMaxScriptBytes) {
                const std::string limit = std::to_string(kMaxScriptBytes);
                err = ParseError{number, "the script is longer than " + limit + " bytes", ""};
                return ReadResult::Malformed;
            }
            const char ch = buf[i];
            if (ch == '\n') {
                if (finish() != ReadResult::Ok) return ReadResult::Malformed;
                continue;
            }
            if (ch == '\0') nul = true;
            line += ch;
            if (line.size() > kMaxLineBytes) {
                if (nul) return fail("the line holds a NUL byte");
                return fail("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
            }
        }
    }
    if (!line.empty() || nul) return finish();
    return ReadResult::Ok;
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

// Prints one trace line; false (errno set) when standard output fails.
bool PrintFrame(std::string& out) {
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
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && !std::ferror(stdout);
}

// Reports a trace (or the usage) that could not be written (a full disk, a
// closed pipe).
int WriteFailed() {
    std::fprintf(stderr, "zentrovar-replay: cannot write the trace: %s\n", std::strerror(errno));
    return 1;
}

const char kUsage[] =
    "usage: zentrovar-replay [script]\n"
    "Runs one match headless on the fake platform from the script (standard input\n"
    "when no file is given) and prints one JSON line per match frame.\n"
    "\n"
    "Script, one directive per line ('#' starts a comment):\n"
    "  seed <unsigned 64-bit>           random seed (default 1)\n"
    "  stage <0..14>                    the stage (default 0)\n"
    "  count <4..16>                    glyphs in the match (default 4)\n"
    "  kind <0..6>                      the player's kind (default 0)\n"
    "  frames <N>                       match frames to run (default 1860)\n"
    "  mouse <frame> <x> <y> <buttons>  the pointer and buttons (bit 0 = left)\n"
    "                                   from that frame on\n"
    "  escape <frame>                   Escape held during that frame\n"
    "\n"
    "Exit status: 0 after the whole trace; 2 when the script cannot be read or is\n"
    "malformed; 1 when the game does not start up or the trace cannot be written.\n";

int Run(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : WriteFailed();
    }
    if (argc > 2) {
        std::fprintf(stderr, "usage: zentrovar-replay [script]\n");
        return 2;
    }
    // A closed pipe on standard output is then a failing write, reported as such.
    std::signal(SIGPIPE, SIG_IGN);

    Script sc;
    ParseError err{0, "", ""};
    std::string source = "<stdin>";
    int fd = STDIN_FILENO;
    if (argc == 2) {
        source = Printable(argv[1], 1024);
        fd = open(argv[1], O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            close(fd);
            fd = -1;
            errno = EISDIR;
        }
        if (fd < 0) {
            std::fprintf(stderr, "zentrovar-replay: cannot read %s: %s\n", source.c_str(), std::strerror(errno));
            return 2;
        }
    }
    ReadResult got;
    try {
        got = ParseScript(fd, sc, err);
    } catch (const std::bad_alloc&) {
        got = ReadResult::ReadFailed;
        errno = ENOMEM;
    }
    if (got == ReadResult::ReadFailed) {
        std::fprintf(stderr, "zentrovar-replay: cannot read %s: %s\n", source.c_str(), std::strerror(errno));
        return 2;
    }
    if (fd != STDIN_FILENO) close(fd);
    if (got == ReadResult::Malformed) {
        std::fprintf(stderr, "zentrovar-replay: %s:%d: %s", source.c_str(), err.line, err.message.c_str());
        if (!err.text.empty()) std::fprintf(stderr, ": \"%s\"", err.text.c_str());
        std::fputc('\n', stderr);
        return 2;
    }

    fake::Reset(sc.seed);
    ResetGlobals();
    if (StartUp() != 0) {
        std::fprintf(stderr, "zentrovar-replay: the game did not start up\n");
        return 1;
    }
    g_characters[0].kind = sc.kind;
    g_characterCount = sc.count;
    g_stageIndex = sc.stage;
    g_matchFrame = 0;

    fake::g_platform.calls.clear();  // start-up sounds belong to no frame
    std::string line;
    line.reserve(4096);
    ApplyInput(sc, 0);
    StartMatch();
    if (!PrintFrame(line)) return WriteFailed();
    for (long f = 1; f <= sc.frames; ++f) {
        ApplyInput(sc, f);
        UpdateMatch();
        if (!PrintFrame(line)) return WriteFailed();
        if (g_state == Result) break;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return WriteFailed();
    if (std::fclose(stdout) != 0) return WriteFailed();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zentrovar-replay: out of memory\n");
        return 1;
    }
}
