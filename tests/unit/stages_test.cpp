// The palette, the kind glyphs, the arena shrink, and the fifteen stages as
// start-up fills them.
#include "fixture.h"
#include "platform.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Empty subclasses of GameTest that split the tests into two named groups sharing one setup.
class RecordsTest : public GameTest {};
class StagesTest : public GameTest {};

// ---- palette, glyphs, shrink --------------------------------------------------------------

TEST_F(RecordsTest, PaletteIsMadeThroughThePlatformInEntryOrder) {
    // Expected colours by palette index; InitPalette must make one platform colour per entry in
    // exactly this order, MaxCharacters entries in all.
    const int rgb[MaxCharacters][3] = {
        {255, 0, 0},     {0, 0, 255},     {0, 255, 0},     {255, 255, 0},   {255, 0, 255},   {0, 255, 255},
        {255, 96, 0},    {96, 0, 255},    {0, 255, 96},    {255, 192, 192}, {192, 192, 255}, {192, 255, 192},
        {255, 255, 255}, {128, 128, 128}, {96, 96, 96},    {192, 128, 64},
    };
    InitPalette();
    // Ops filters the fake's call record down to the Color calls, oldest first, so index i lines
    // up with palette entry i.
    const std::vector<fake::Call> colors = plat().Ops("Color");
    ASSERT_EQ(colors.size(), static_cast<size_t>(MaxCharacters));
    for (int i = 0; i < MaxCharacters; ++i) {
        const int value = Rgb(rgb[i][0], rgb[i][1], rgb[i][2]);
        // Each recorded call holds red, green and blue, then the value the platform returned,
        // which g_palette must also keep.
        EXPECT_EQ(colors[i].args, (std::vector<int>{rgb[i][0], rgb[i][1], rgb[i][2], value})) << i;
        EXPECT_EQ(g_palette[i], value) << i;
    }
}

// Each glyph is compared as raw bytes, so the table must hold these exact two-byte sequences and
// not any re-encoded form.
TEST_F(RecordsTest, KindGlyphsAreTwoShiftJisBytes) {
    const char* const glyphs[KindCount] = {
        "\x81\x9c",  // ● circle
        "\x81\xa3",  // ▲ triangle
        "\x81\xa1",  // ■ square
        "\x81\x9f",  // ◆ diamond
        "\x81\x9a",  // ★ star
        "\x83\xb6",  // Ω omega
        "\x81\x9d",  // ◎ ring
    };
    for (int k = 0; k < KindCount; ++k) {
        EXPECT_EQ(std::memcmp(g_glyphs[k], glyphs[k], 3), 0) << k;  // with its zero byte
    }
}

// The cases fit (frame - 60) / 10 under C++ integer division: frame 1 gives -59 / 10 = -5, frame
// 69 gives 9 / 10 = 0, and frame 1860 gives 180.
TEST_F(RecordsTest, ArenaShrinkTruncatesTowardZero) {
    struct Case {
        int frame, shrink;
    };
    // Pairs sit on both sides of each step, so rounding toward minus infinity would fail here,
    // giving -6 at frame 1 and -1 at frame 59.
    const Case cases[] = {
        {0, -6},  {1, -5},  {10, -5}, {11, -4}, {41, -1}, {50, -1}, {51, 0},
        {59, 0},  {60, 0},  {69, 0},  {70, 1},  {79, 1},  {80, 2},  {1860, 180},
    };
    for (const Case& c : cases) {
        g_matchFrame = c.frame;
        EXPECT_EQ(ArenaShrink(), c.shrink) << c.frame;
    }
}

// ---- the stage table ------------------------------------------------------------------------

struct StageRow {
    const char* name;  // Shift-JIS
    const char* music;
    // Red, green and blue of the arena and of the outer fill, packed by Value before they are
    // compared.
    int arena[3];
    int outer[3];
    // How many area entries the stage fills; every entry past this count must stay zero.
    int areaCount;
};

// One row per stage in index order; row i is checked against g_stages[i].
const StageRow kStageRows[StageCount] = {
    {"\x91\x90\x8c\xb4", "data/moyashitsukusuze.mp3", {0, 192, 0}, {0, 128, 255}, 0},
    {"\x8a\xe2\x8e\x52", "data/chikarawodashikire.mp3", {192, 128, 64}, {255, 192, 0}, 5},
    {"\x90\xe1\x8c\xb4", "data/kakeroginnnogennya.mp3", {255, 255, 255}, {128, 128, 255}, 1},
    {"\x96\xe9\x8b\xf3", "data/ryuuseinokirameki.mp3", {255, 192, 255}, {0, 0, 64}, 2},
    {"\x96\xa2\x97\x88", "data/wakuseinodekaimushi.mp3", {192, 255, 255}, {192, 192, 192}, 4},
    {"\x97\xf9\x8d\x96", "data/arashinomajin.mp3", {255, 128, 64}, {255, 64, 0}, 9},
    {"\x8e\x9f\x8c\xb3", "data/karakurinobousou.mp3", {255, 160, 192}, {192, 0, 128}, 2},
    {"\x8e\xbc\x92\x6e", "data/kinokomonchaku.mp3", {0, 160, 0}, {96, 112, 96}, 4},
    {"\x93\x56\x8b\xf3", "data/hyouryuusoldier.mp3", {255, 255, 255}, {0, 160, 255}, 1},
    {"\x88\xc3\x8d\x95", "data/yudanhakinmotsu.mp3", {128, 128, 128}, {0, 64, 128}, 1},
    {"\x8b\xe2\x89\xcd", "data/galaxyattack.mp3", {255, 255, 224}, {0, 0, 0}, 5},
    {"\x8e\xd7\x88\xab", "data/jaakunakokoro.mp3", {128, 0, 128}, {0, 0, 0}, 5},
    {"\x90\xb3\x8b\x60", "data/tekichihesennyuuseyo.mp3", {255, 255, 255}, {255, 255, 128}, 5},
    {"\x8c\x88\x90\xed", "data/tsudoeerabareshisenshi.mp3", {255, 192, 0}, {128, 64, 0}, 13},
    {"\x88\xc5\x89\x65", "data/koregaanokiminanoka.mp3", {192, 160, 224}, {0, 0, 0}, 1},
};

// Packs red, green and blue as 0xRRGGBB, so {0, 128, 255} gives 128 << 8 | 255 = 33023, the same
// value the fake platform hands out for that colour.
int Value(const int rgb[3]) { return (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]; }

// Every stage is checked field by field against the table above, in index order.
TEST_F(StagesTest, StagesHoldTheirNamesMusicColoursAndAreaCounts) {
    for (int i = 0; i < StageCount; ++i) {
        const Stage& st = g_stages[i];
        const StageRow& row = kStageRows[i];
        // Names are compared as five raw bytes instead of with strcmp, so a mismatch in any byte,
        // including a missing terminator, fails.
        EXPECT_EQ(std::memcmp(st.name, row.name, 5), 0) << i;  // four bytes and the zero
        EXPECT_STREQ(st.musicPath, row.music) << i;
        EXPECT_EQ(st.arenaColor, Value(row.arena)) << i;
        EXPECT_EQ(st.outerColor, Value(row.outer)) << i;
        EXPECT_EQ(st.areaCount, row.areaCount) << i;
    }
    // Stage 0's name, byte by byte.
    const unsigned char grassland[5] = {0x91, 0x90, 0x8C, 0xB4, 0x00};
    EXPECT_EQ(std::memcmp(g_stages[0].name, grassland, 5), 0);
}

struct AreaRow {
    int stage, area;
    int x, y, halfW, halfH;
    int rgb[3];
};

TEST_F(StagesTest, StageAreasHoldTheirPlacesSizesAndColours) {
    // A sample of area entries, not all of them; x values may be negative, as stage 3's area 0 at
    // -80 shows, so they are compared as stored.
    const AreaRow rows[] = {
        {1, 0, 320, 240, 16, 16, {160, 160, 160}},
        {1, 4, 440, 330, 16, 16, {160, 160, 160}},
        {2, 0, 320, 240, 120, 90, {192, 192, 255}},
        {3, 0, -80, 240, 192, 240, {160, 160, 160}},
        {3, 1, 720, 240, 192, 240, {160, 160, 160}},
        {4, 0, 440, 330, 16, 16, {64, 64, 255}},
        {4, 3, 440, 150, 16, 16, {64, 64, 255}},
        {5, 5, 190, 240, 16, 16, {160, 160, 160}},
        {5, 8, 320, 340, 16, 16, {160, 160, 160}},
        {6, 0, 0, 240, 112, 240, {64, 64, 255}},
        {6, 1, 640, 240, 112, 240, {64, 64, 255}},
        {7, 1, 560, 240, 32, 180, {64, 128, 64}},
        {7, 2, 320, 60, 240, 32, {64, 128, 64}},
        {8, 0, 320, 240, 16, 16, {255, 192, 160}},
        {9, 0, 320, 240, 16, 16, {64, 64, 64}},
        {10, 0, 400, 300, 16, 16, {64, 64, 255}},
        {10, 2, 160, 360, 16, 16, {160, 160, 160}},
        {10, 3, 480, 120, 16, 16, {160, 160, 160}},
        {10, 4, 320, 240, 16, 16, {64, 64, 64}},
        {11, 0, 320, 240, 16, 16, {64, 64, 64}},
        {11, 3, 440, 150, 16, 16, {160, 160, 160}},
        {12, 0, 320, 240, 16, 16, {255, 192, 160}},
        {12, 1, 240, 180, 16, 16, {64, 64, 255}},
        {12, 4, 400, 300, 16, 16, {64, 64, 255}},
        {13, 0, 320, 240, 16, 16, {255, 192, 160}},
        {13, 1, 200, 150, 16, 16, {64, 64, 255}},
        {13, 2, 200, 330, 16, 16, {64, 64, 255}},
        {13, 3, 440, 150, 16, 16, {64, 64, 255}},
        {13, 4, 440, 330, 16, 16, {64, 64, 255}},
        {13, 6, 440, 240, 16, 74, {192, 192, 255}},
        {13, 7, 320, 150, 104, 16, {64, 128, 64}},
        {13, 12, 440, 240, 16, 16, {160, 160, 160}},
        {14, 0, 320, 240, 16, 16, {160, 160, 160}},
    };
    for (const AreaRow& r : rows) {
        const Stage& st = g_stages[r.stage];
        const int k = r.area;
        // Comparing the five fields as one vector reports all of them at once when any one
        // differs.
        EXPECT_EQ((std::vector<int>{st.areaX[k], st.areaY[k], st.areaHalfW[k], st.areaHalfH[k], st.areaColor[k]}),
                  (std::vector<int>{r.x, r.y, r.halfW, r.halfH, Value(r.rgb)}))
            << "stage " << r.stage << " area " << k;
    }
}

// Entries at or past each stage's count must be zero in every field, so the fill writes no area
// beyond the count.
TEST_F(StagesTest, AreaEntriesBeyondTheCountStayZero) {
    for (int i = 0; i < StageCount; ++i) {
        const Stage& st = g_stages[i];
        // Starts at each stage's own areaCount and runs to MaxAreas, so a stage with a count of 13
        // checks only the entries after index 12.
        for (int k = st.areaCount; k < MaxAreas; ++k) {
            EXPECT_EQ((std::vector<int>{st.areaX[k], st.areaY[k], st.areaHalfW[k], st.areaHalfH[k], st.areaColor[k]}),
                      (std::vector<int>(5, 0)))
                << "stage " << i << " area " << k;
        }
    }
}

// Unlike the other tests, this one rebuilds the stage table alone on a cleared fake, so every
// recorded call comes from InitStages.
TEST_F(StagesTest, StageColoursAreThePlatformsColourValues) {
    fake::Reset();
    // Zeroing first means a colour field that InitStages never writes stays 0 and fails unless
    // some call happened to return 0.
    std::memset(g_stages, 0, sizeof g_stages);
    InitStages();
    // Each colour field holds a value that the platform handed out for
    // exactly that red, green and blue.
    std::vector<int> made;
    // The fourth argument of each recorded Color call is the value the platform returned.
    for (const fake::Call& c : plat().Ops("Color")) made.push_back(c.args[3]);
    // A linear search over every returned value; it proves only that some call made the value, not
    // which red, green and blue produced it.
    auto madeHere = [&made](int value) {
        for (int m : made) {
            if (m == value) return true;
        }
        return false;
    };
    for (int i = 0; i < StageCount; ++i) {
        const Stage& st = g_stages[i];
        EXPECT_TRUE(madeHere(st.arenaColor)) << i;
        EXPECT_TRUE(madeHere(st.outerColor)) << i;
        // Entries past areaCount are skipped, since they hold zero and not a made colour.
        for (int k = 0; k < st.areaCount; ++k) EXPECT_TRUE(madeHere(st.areaColor[k])) << i << "/" << k;
    }
    // The fill touches nothing but the stage table.
    EXPECT_EQ(plat().Count("Color"), static_cast<int>(plat().calls.size()));
}

}  // namespace
