// The fifteen stages as they stand at start-up.
#include "game.h"
#include "platform.h"

#include <cstring>

namespace {

struct StageRow {
    const char* name;  // Shift-JIS, two full-width characters
    const char* musicPath;
    Rgb arena;
    Rgb outer;
};

struct AreaRow {
    int stage;
    int x, y, halfW, halfH;
    Rgb color;
};

const StageRow kStages[StageCount] = {
    {"\x91\x90\x8c\xb4", "data/moyashitsukusuze.mp3", {0, 192, 0}, {0, 128, 255}},            // 0 草原 grassland
    {"\x8a\xe2\x8e\x52", "data/chikarawodashikire.mp3", {192, 128, 64}, {255, 192, 0}},       // 1 岩山 rocky mountain
    {"\x90\xe1\x8c\xb4", "data/kakeroginnnogennya.mp3", {255, 255, 255}, {128, 128, 255}},    // 2 雪原 snowfield
    {"\x96\xe9\x8b\xf3", "data/ryuuseinokirameki.mp3", {255, 192, 255}, {0, 0, 64}},          // 3 夜空 night sky
    {"\x96\xa2\x97\x88", "data/wakuseinodekaimushi.mp3", {192, 255, 255}, {192, 192, 192}},   // 4 未来 future
    {"\x97\xf9\x8d\x96", "data/arashinomajin.mp3", {255, 128, 64}, {255, 64, 0}},             // 5 煉獄 purgatory
    {"\x8e\x9f\x8c\xb3", "data/karakurinobousou.mp3", {255, 160, 192}, {192, 0, 128}},        // 6 次元 dimension
    {"\x8e\xbc\x92\x6e", "data/kinokomonchaku.mp3", {0, 160, 0}, {96, 112, 96}},              // 7 湿地 wetland
    {"\x93\x56\x8b\xf3", "data/hyouryuusoldier.mp3", {255, 255, 255}, {0, 160, 255}},         // 8 天空 sky
    {"\x88\xc3\x8d\x95", "data/yudanhakinmotsu.mp3", {128, 128, 128}, {0, 64, 128}},          // 9 暗黒 darkness
    {"\x8b\xe2\x89\xcd", "data/galaxyattack.mp3", {255, 255, 224}, {0, 0, 0}},                // 10 銀河 galaxy
    {"\x8e\xd7\x88\xab", "data/jaakunakokoro.mp3", {128, 0, 128}, {0, 0, 0}},                 // 11 邪悪 evil
    {"\x90\xb3\x8b\x60", "data/tekichihesennyuuseyo.mp3", {255, 255, 255}, {255, 255, 128}},  // 12 正義 justice
    {"\x8c\x88\x90\xed", "data/tsudoeerabareshisenshi.mp3", {255, 192, 0}, {128, 64, 0}},     // 13 決戦 decisive battle
    {"\x88\xc5\x89\x65", "data/koregaanokiminanoka.mp3", {192, 160, 224}, {0, 0, 0}},         // 14 闇影 shadow
};

// One colour per role.
const Rgb kBlock = {160, 160, 160};
const Rgb kWarp = {64, 64, 255};
const Rgb kIce = {192, 192, 255};
const Rgb kMud = {64, 128, 64};
const Rgb kPush = {255, 192, 160};
const Rgb kPull = {64, 64, 64};

// The areas of every stage, in stage and index order.
const AreaRow kAreas[] = {
    // stage 1: solid blocks
    {1, 320, 240, 16, 16, kBlock},
    {1, 200, 150, 16, 16, kBlock},
    {1, 200, 330, 16, 16, kBlock},
    {1, 440, 150, 16, 16, kBlock},
    {1, 440, 330, 16, 16, kBlock},
    // stage 2: ice
    {2, 320, 240, 120, 90, kIce},
    // stage 3: solid side walls
    {3, -80, 240, 192, 240, kBlock},
    {3, 720, 240, 192, 240, kBlock},
    // stage 4: warp areas
    {4, 440, 330, 16, 16, kWarp},
    {4, 200, 150, 16, 16, kWarp},
    {4, 200, 330, 16, 16, kWarp},
    {4, 440, 150, 16, 16, kWarp},
    // stage 5: solid blocks
    {5, 320, 240, 16, 16, kBlock},
    {5, 200, 150, 16, 16, kBlock},
    {5, 200, 330, 16, 16, kBlock},
    {5, 440, 150, 16, 16, kBlock},
    {5, 440, 330, 16, 16, kBlock},
    {5, 190, 240, 16, 16, kBlock},
    {5, 450, 240, 16, 16, kBlock},
    {5, 320, 140, 16, 16, kBlock},
    {5, 320, 340, 16, 16, kBlock},
    // stage 6: warp side walls
    {6, 0, 240, 112, 240, kWarp},
    {6, 640, 240, 112, 240, kWarp},
    // stage 7: mud bands
    {7, 80, 240, 32, 180, kMud},
    {7, 560, 240, 32, 180, kMud},
    {7, 320, 60, 240, 32, kMud},
    {7, 320, 420, 240, 32, kMud},
    // stage 8: point area, pushes away
    {8, 320, 240, 16, 16, kPush},
    // stage 9: point area, pulls in
    {9, 320, 240, 16, 16, kPull},
    // stage 10: moving warp areas, moving solid blocks, point area pulling in
    {10, 400, 300, 16, 16, kWarp},
    {10, 240, 180, 16, 16, kWarp},
    {10, 160, 360, 16, 16, kBlock},
    {10, 480, 120, 16, 16, kBlock},
    {10, 320, 240, 16, 16, kPull},
    // stage 11: point area pulling in, solid blocks
    {11, 320, 240, 16, 16, kPull},
    {11, 200, 150, 16, 16, kBlock},
    {11, 200, 330, 16, 16, kBlock},
    {11, 440, 150, 16, 16, kBlock},
    {11, 440, 330, 16, 16, kBlock},
    // stage 12: point area pushing away, warp areas
    {12, 320, 240, 16, 16, kPush},
    {12, 240, 180, 16, 16, kWarp},
    {12, 240, 300, 16, 16, kWarp},
    {12, 400, 180, 16, 16, kWarp},
    {12, 400, 300, 16, 16, kWarp},
    // stage 13: point area by turns, warp areas, ice, mud, solid blocks
    {13, 320, 240, 16, 16, kPush},
    {13, 200, 150, 16, 16, kWarp},
    {13, 200, 330, 16, 16, kWarp},
    {13, 440, 150, 16, 16, kWarp},
    {13, 440, 330, 16, 16, kWarp},
    {13, 200, 240, 16, 74, kIce},
    {13, 440, 240, 16, 74, kIce},
    {13, 320, 150, 104, 16, kMud},
    {13, 320, 330, 104, 16, kMud},
    {13, 320, 150, 16, 16, kBlock},
    {13, 320, 330, 16, 16, kBlock},
    {13, 200, 240, 16, 16, kBlock},
    {13, 440, 240, 16, 16, kBlock},
    // stage 14: solid block
    {14, 320, 240, 16, 16, kBlock},
};

}  // namespace

void InitStages() {
    for (int i = 0; i < StageCount; ++i) {
        Stage& st = g_stages[i];
        const StageRow& row = kStages[i];
        st.arenaColor = Plat_Color(row.arena.r, row.arena.g, row.arena.b);
        st.outerColor = Plat_Color(row.outer.r, row.outer.g, row.outer.b);
        std::memset(st.name, 0, sizeof st.name);
        std::strncpy(st.name, row.name, sizeof st.name - 1);
        std::memset(st.musicPath, 0, sizeof st.musicPath);
        std::strncpy(st.musicPath, row.musicPath, sizeof st.musicPath - 1);
        st.areaCount = 0;
        for (const AreaRow& a : kAreas) {
            if (a.stage != i) continue;
            const int k = st.areaCount++;
            st.areaX[k] = a.x;
            st.areaY[k] = a.y;
            st.areaHalfW[k] = a.halfW;
            st.areaHalfH[k] = a.halfH;
            st.areaColor[k] = Plat_Color(a.color.r, a.color.g, a.color.b);
        }
        for (int k = st.areaCount; k < MaxAreas; ++k) {
            st.areaX[k] = st.areaY[k] = st.areaHalfW[k] = st.areaHalfH[k] = st.areaColor[k] = 0;
        }
    }
}
