// One match frame (UpdateMatch) with 16 characters, on the fake platform
// with its record switched off.
//
//   BM_UpdateMatch/<stage>   every frame of whole matches, one after another:
//                            a match that ends is set up again (untimed), so
//                            the mean is the mean over whole matches, from the
//                            crowded countdown to the last two survivors.
//                            Counters: frames per match, matches played.
//   BM_CrowdedFrames/<stage> only the first 120 frames of each match, while
//                            (nearly) all sixteen are still in: the dearest
//                            frames a match has.
#include "fake_platform.h"
#include "game.h"
#include "new_match.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const int kCrowdedFrames = 120;

// The fake as the real game would leave it in the menu: started up, the
// player a circle, the pointer in the middle of the arena.
void SetUp(int stage) {
    fake::Reset(42);
    ResetGlobals();
    fake::g_platform.record = false;
    StartUp();
    g_characters[0].kind = KindCircle;
    fake::g_platform.mouseX = 320;
    fake::g_platform.mouseY = 240;
    NewMatch(stage);
}

void BM_UpdateMatch(benchmark::State& state) {
    const int stage = static_cast<int>(state.range(0));
    SetUp(stage);
    long matches = 0;
    long frames = 0;
    for (auto _ : state) {
        UpdateMatch();
        ++frames;
        if (g_state != Play) {
            state.PauseTiming();
            ++matches;
            NewMatch(stage);
            state.ResumeTiming();
        }
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["frames_per_match"] = matches > 0 ? static_cast<double>(frames) / matches : 0.0;
    state.SetLabel("stage " + std::to_string(stage));
}

void BM_CrowdedFrames(benchmark::State& state) {
    const int stage = static_cast<int>(state.range(0));
    SetUp(stage);
    double alive = 0.0;
    long matches = 0;
    for (auto _ : state) {
        UpdateMatch();
        if (g_state != Play || g_matchFrame >= kCrowdedFrames) {
            state.PauseTiming();
            alive += g_survivors;
            ++matches;
            NewMatch(stage);
            state.ResumeTiming();
        }
    }
    // Survivors on the last crowded frame, averaged over the matches.
    state.counters["survivors_at_end"] = matches > 0 ? alive / matches : 0.0;
    state.SetLabel("stage " + std::to_string(stage));
}

}  // namespace

BENCHMARK(BM_UpdateMatch)->Arg(0)->Arg(5)->Arg(13)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdedFrames)->Arg(0)->Arg(5)->Arg(13)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
