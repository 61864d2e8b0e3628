// One match frame (UpdateMatch) with 16 characters, on the fake platform
// with its record switched off.
#include "fake_platform.h"
#include "game.h"

#include <benchmark/benchmark.h>

namespace {

void NewMatch(int stage) {
    g_stageIndex = stage;
    g_characterCount = MaxCharacters;
    g_matchFrame = 0;
    StartMatch();
}

void BM_UpdateMatch(benchmark::State& state) {
    const int stage = static_cast<int>(state.range(0));
    fake::Reset(42);
    ResetGlobals();
    fake::g_platform.record = false;
    StartUp();
    g_characters[0].kind = KindCircle;
    fake::g_platform.mouseX = 320;
    fake::g_platform.mouseY = 240;
    NewMatch(stage);
    for (auto _ : state) {
        UpdateMatch();
        if (g_state != Play) {
            state.PauseTiming();
            NewMatch(stage);
            state.ResumeTiming();
        }
    }
    state.SetLabel("stage " + std::to_string(stage));
}

}  // namespace

BENCHMARK(BM_UpdateMatch)->Arg(0)->Arg(5)->Arg(13)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
