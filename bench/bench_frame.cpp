// Frames through the real SDL platform (run it under a private X server,
// from the repository root so that data/ is found). Prints one JSON object.
//
//   bench_frame startup         start-up to the first menu frame on show:
//                               StartUp, then the main loop's first pass
//                               (messages, ReturnToMenu, UpdateMenu,
//                               DrawFrame with its flip), timed from main()
//                               and, when ZV_LAUNCH_NS holds the wall clock
//                               (ns since the epoch) of the launch, from it;
//                               also the process's CPU time up to then.
//   bench_frame frames [N]      N match frames (stage 13, 16 characters):
//                               UpdateMatch + DrawFrame each, no frame wait;
//                               a match that ends is set up again (untimed).
//                               Then the click to the first match frame:
//                               StartMatch + DrawFrame on every stage, the
//                               stage music's load by StartMatch included;
//                               then that tune's load call alone, and the
//                               whole file decoded by libmpg123 as the
//                               platform's worker thread decodes it.
#include "game.h"
#include "new_match.h"
#include "platform.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double WallNs() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

struct Summary {
    double mean = 0, median = 0, p99 = 0, max = 0;
};

Summary Summarise(std::vector<double> v) {
    Summary s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(v.size());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * 0.99))];
    s.max = v.back();
    return s;
}

std::string Json(const Summary& s) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "{\"mean\": %.4f, \"median\": %.4f, \"p99\": %.4f, \"max\": %.4f}", s.mean,
                  s.median, s.p99, s.max);
    return buf;
}

// Decodes a whole MP3 file to 16-bit samples in memory, with the settings of
// the platform's decoder (gapless, the file's own rate and channels), and
// returns the milliseconds it took, and in `seconds` the length of the
// sound; -1 when the file cannot be decoded.
double DecodeWholeMs(const char* path, double& seconds) {
    const auto t0 = Clock::now();
    mpg123_init();  // (a no-op in current versions; the platform calls it too)
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return -1;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::vector<unsigned char> pcm;
    unsigned char piece[64 * 1024];
    long rate = 0;
    int channels = 0, encoding = 0;
    bool ok = mpg123_open(mh, path) == MPG123_OK && mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK &&
              rate > 0 && channels > 0;
    for (int err = MPG123_OK; ok && (err == MPG123_OK || err == MPG123_NEW_FORMAT);) {
        size_t got = 0;
        err = mpg123_read(mh, piece, sizeof piece, &got);
        pcm.insert(pcm.end(), piece, piece + got);
        ok = err == MPG123_OK || err == MPG123_NEW_FORMAT || err == MPG123_DONE;
    }
    mpg123_delete(mh);
    if (!ok || pcm.empty()) return -1;
    seconds = static_cast<double>(pcm.size()) / (2.0 * channels * static_cast<double>(rate));
    return MsSince(t0);
}

// The main loop's first pass, as WinMain runs it, up to the first flip.
void FirstPass() {
    Plat_ProcessMessages();
    RunPass();
}

int Startup(Clock::time_point mainEntry) {
    const auto t0 = Clock::now();
    if (StartUp() == -1) return 1;
    const double startUpMs = MsSince(t0);
    FirstPass();
    const double fromMain = MsSince(mainEntry);
    const double wallNow = WallNs();

    // CPU time of the whole process (every thread) since it started: what
    // the start-up costs whatever else the machine is doing.
    struct timespec cpu;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const double cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;

    double fromLaunch = -1;
    if (const char* launch = std::getenv("ZV_LAUNCH_NS")) {
        const double launchNs = std::strtod(launch, nullptr);
        if (launchNs > 0) fromLaunch = (wallNow - launchNs) / 1e6;
    }
    std::printf("{\"startup_ms\": %.3f, \"from_main_ms\": %.3f, \"from_launch_ms\": %.3f, \"cpu_ms\": %.3f}\n",
                startUpMs, fromMain, fromLaunch, cpuMs);
    Plat_Shutdown();
    return 0;
}

int Frames(int count) {
    if (StartUp() == -1) return 1;
    FirstPass();
    g_characters[0].kind = KindCircle;

    // ---- match frames on stage 13 ----
    const int stage = 13;
    NewMatch(stage);
    std::vector<double> total, update, draw;
    total.reserve(count);
    update.reserve(count);
    draw.reserve(count);
    int matches = 0;
    int frame = 0;
    while (frame < count) {
        if (Plat_ProcessMessages() != 0) break;
        g_frameStart = Plat_Millis();
        const auto t0 = Clock::now();
        UpdateMatch();
        const auto t1 = Clock::now();
        if (g_state != Play) {  // the result screen waits for input: not a match frame
            ++matches;
            NewMatch(stage);
            continue;
        }
        DrawFrame();
        const auto t2 = Clock::now();
        update.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        draw.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        total.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        ++frame;
    }
    const bool musicLoaded = g_stageBgm != -1;

    // ---- the click: StartMatch + DrawFrame, every stage ----
    const int reps = 5;
    std::string clicks = "[";
    std::string loads = "[";
    std::string decodes = "[";
    for (int s = 0; s < StageCount; ++s) {
        std::vector<double> click, load, decode;
        double seconds = 0;
        for (int r = 0; r < reps; ++r) {
            ReturnToMenu();
            g_state = Setup;
            const auto t0 = Clock::now();
            NewMatch(s);
            DrawFrame();
            click.push_back(MsSince(t0));

            // The tune alone: the load call, which decodes only its first
            // frames and leaves the rest to a worker thread; then the whole
            // decoding that the worker does.
            const auto t1 = Clock::now();
            const int h = Plat_LoadSound(g_stages[s].musicPath, 3);
            load.push_back(MsSince(t1));
            Plat_ReleaseSound(h);
            const double whole = DecodeWholeMs(g_stages[s].musicPath, seconds);
            if (whole >= 0) decode.push_back(whole);
        }
        char buf[512];
        std::snprintf(buf, sizeof buf, "%s{\"stage\": %d, \"music\": \"%s\", \"ms\": %s}", s ? ", " : "", s,
                      g_stages[s].musicPath, Json(Summarise(click)).c_str());
        clicks += buf;
        std::snprintf(buf, sizeof buf, "%s{\"stage\": %d, \"ms\": %s}", s ? ", " : "", s,
                      Json(Summarise(load)).c_str());
        loads += buf;
        // Summarise gives zeros for no value: a decoding that never ended.
        std::snprintf(buf, sizeof buf, "%s{\"stage\": %d, \"decoded\": %zu, \"seconds\": %.2f, \"ms\": %s}",
                      s ? ", " : "", s, decode.size(), seconds, Json(Summarise(decode)).c_str());
        decodes += buf;
    }
    clicks += "]";
    loads += "]";
    decodes += "]";

    std::printf(
        "{\"stage\": %d, \"characters\": %d, \"frames\": %d, \"matches_ended\": %d, \"music_loaded\": %s,\n"
        " \"frame_ms\": %s,\n \"update_ms\": %s,\n \"draw_ms\": %s,\n \"click_ms\": %s,\n \"music_load_ms\": %s,\n"
        " \"music_decode_ms\": %s}\n",
        stage, MaxCharacters, frame, matches, musicLoaded ? "true" : "false", Json(Summarise(total)).c_str(),
        Json(Summarise(update)).c_str(), Json(Summarise(draw)).c_str(), clicks.c_str(), loads.c_str(),
        decodes.c_str());
    Plat_Shutdown();
    return musicLoaded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto mainEntry = Clock::now();
    const std::string mode = argc > 1 ? argv[1] : "frames";
    if (mode == "startup") return Startup(mainEntry);
    if (mode == "frames") return Frames(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3000);
    std::fprintf(stderr, "usage: %s startup | frames [N]\n", argv[0]);
    return 2;
}
