// The match that the benchmarks time: sixteen characters on one stage, set
// up from its first frame.
#ifndef ZENTROVAR_BENCH_NEW_MATCH_H
#define ZENTROVAR_BENCH_NEW_MATCH_H

#include "game.h"

inline void NewMatch(int stage) {
    g_stageIndex = stage;
    g_characterCount = MaxCharacters;
    g_matchFrame = 0;
    StartMatch();
}

#endif
