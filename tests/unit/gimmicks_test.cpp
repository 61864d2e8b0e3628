// The stage gimmicks: what each stage does from the match frame, and the
// frame-0 state that a return to the menu puts back.
#include "fixture.h"
#include "platform.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the stage gimmicks on their own, calling UpdateStageGimmicks directly instead of a whole
// match frame. Each test therefore sees only what the stage step does to g_stages, the characters,
// the force sum and the platform record.
class StageGimmicks : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // With no characters counted, a gimmick that moves, bounces or changes the friction of
        // characters touches nobody unless a test places them and raises the count itself.
        g_characterCount = 0;
    }

    // Sets the stage and the frame number, then runs one gimmick step. The frame is not advanced,
    // so the step reads exactly the frame given. Stage fields the step rewrites stay rewritten for
    // the next call.
    static void RunAt(int stage, int frame) {
        g_stageIndex = stage;
        g_matchFrame = frame;
        UpdateStageGimmicks();
    }

    // The (r, g, b) of every colour value made since the record was cleared.
    std::vector<std::vector<int>> Colors() const {
        // Each recorded Color call carries r, g and b as its first three arguments. They are kept
        // in call order so a test can check both the values and the order they were made in.
        std::vector<std::vector<int>> out;
        for (const fake::Call& c : fake::g_platform.Ops("Color")) {
            out.push_back({c.args[0], c.args[1], c.args[2]});
        }
        return out;
    }
};

TEST_F(StageGimmicks, StageZeroAndUnknownStagesDoNothing) {
    // Covers stage 0, a negative index and two indices past the known stages. Each of them must
    // leave everything as it was.
    for (int stage : {0, -1, 15, 99}) {
        SCOPED_TRACE(stage);
        // Somebody alive where stage 1's block, stage 4's warp and every
        // point force would act.
        g_characterCount = 2;
        Put(0, 320, 240, 1, 1);
        Put(1, 200, 150, 1, 1);
        // A byte copy of the whole stage table, so any field a gimmick rewrote shows up in the
        // memcmp below, even one no other test checks.
        Stage before[StageCount];
        std::memcpy(before, g_stages, sizeof before);
        // With the force sum zeroed and the record cleared, a point force would raise the sum, and
        // any sound or colour made would leave a call.
        g_forceSum = 0.0f;
        plat().calls.clear();

        RunAt(stage, 0);
        // Frame 75 lies past frame 70, where the areas of other stages start to grow, so any
        // growth that leaked onto these stages would show here.
        RunAt(stage, 75);

        EXPECT_EQ(std::memcmp(before, g_stages, sizeof before), 0);
        EXPECT_EQ(g_characters[0].x, 320);
        EXPECT_EQ(g_characters[0].y, 240);
        EXPECT_FLOAT_EQ(g_characters[0].vx, 1.0f);
        EXPECT_EQ(g_characters[1].x, 200);
        EXPECT_EQ(g_forceSum, 0.0f);
        EXPECT_TRUE(plat().calls.empty());
    }
}

// The cases fit a growth s = (frame - 60) / 10 from frame 60 on, and 0 before it. The wall, warp
// and mud half sizes add s, and the ice adds s / 3. Frame 90 gives s = 3, so the wall is 192 + 3 =
// 195 and the ice 120 + 1. Frame 89 gives s = 2, so the ice stays 120. Frame 1860 gives s = 180,
// so the wall is 372 and the ice 180.
TEST_F(StageGimmicks, AreasGrowWithTheShrinkingArenaFromFrameSeventy) {
    struct Case {
        int frame;
        int ice;    // stage 2: half width is 120 + growth, half height 90 + growth
        int wall;   // stage 3
        int warp;   // stage 6
        int mud;    // stage 7
    };
    const Case cases[] = {
        {0, 0, 192, 112, 32},    {30, 0, 192, 112, 32},   {59, 0, 192, 112, 32},
        {60, 0, 192, 112, 32},   {69, 0, 192, 112, 32},   {70, 0, 193, 113, 33},
        {89, 0, 194, 114, 34},   {90, 1, 195, 115, 35},   {1860, 60, 372, 292, 212},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        RunAt(2, k.frame);
        EXPECT_EQ(g_stages[2].areaHalfW[0], 120 + k.ice);
        EXPECT_EQ(g_stages[2].areaHalfH[0], 90 + k.ice);
        RunAt(3, k.frame);
        EXPECT_EQ(g_stages[3].areaHalfW[0], k.wall);
        EXPECT_EQ(g_stages[3].areaHalfW[1], k.wall);
        EXPECT_EQ(g_stages[3].areaHalfH[0], 240);
        RunAt(6, k.frame);
        EXPECT_EQ(g_stages[6].areaHalfW[0], k.warp);
        EXPECT_EQ(g_stages[6].areaHalfW[1], k.warp);
        EXPECT_EQ(g_stages[6].areaHalfH[1], 240);
        RunAt(7, k.frame);
        EXPECT_EQ(g_stages[7].areaHalfW[0], k.mud);
        EXPECT_EQ(g_stages[7].areaHalfW[1], k.mud);
        EXPECT_EQ(g_stages[7].areaHalfH[2], k.mud);
        EXPECT_EQ(g_stages[7].areaHalfH[3], k.mud);
        // Mud areas 0 and 1 grow in width while areas 2 and 3 grow in height. The other side of
        // each keeps its table value, for example half height 180 and half width 240.
        EXPECT_EQ(g_stages[7].areaHalfH[0], 180);
        EXPECT_EQ(g_stages[7].areaHalfW[2], 240);
    }
}

TEST_F(StageGimmicks, StageSixThrowShortensAsTheMatchGoesOn) {
    // A character on the left warp wall is thrown right by the shift, one on
    // the right wall left by it.
    struct Case {
        int frame, shift;
    };
    const Case cases[] = {{0, 460},  {1, 459},  {5, 459},  {6, 458}, {55, 449},
                          {56, 448}, {64, 448}, {65, 447}, {1860, 88}};
    // Two characters cover both walls in one step. Their y coordinates must stay put, so the throw
    // is purely horizontal.
    g_characterCount = 2;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        // The characters are placed again for each case, because the previous step has already
        // thrown them.
        Put(0, 100, 240);
        Put(1, 600, 100);
        RunAt(6, k.frame);
        // Frame 0 gives a shift of 460, so 100 becomes 560 and 600 becomes 140. Across the listed
        // frames the shift only ever falls, down to 88 at frame 1860.
        EXPECT_EQ(g_characters[0].x, 100 + k.shift);
        EXPECT_EQ(g_characters[0].y, 240);
        EXPECT_EQ(g_characters[1].x, 600 - k.shift);
        EXPECT_EQ(g_characters[1].y, 100);
    }
}

// The stage 8 and 9 colours change by one channel unit at a time as the frame grows. The case
// frames sit just before a step and on it. For example, stage 9's arena stays at 128 through frame
// 89 and drops to 127 at frame 90.
TEST_F(StageGimmicks, StageEightAndNineFadeTheirColours) {
    struct Case {
        int stage, frame;
        std::vector<int> arena, outer;
    };
    const Case cases[] = {
        {8, 0, {255, 255, 255}, {0, 128, 255}},
        {8, 30, {255, 255, 255}, {0, 128, 255}},
        {8, 60, {255, 255, 255}, {0, 128, 255}},
        {8, 67, {255, 255, 255}, {0, 128, 255}},
        {8, 68, {255, 255, 255}, {1, 128, 254}},
        {8, 74, {255, 255, 255}, {1, 128, 254}},
        {8, 75, {255, 255, 254}, {1, 128, 254}},
        {8, 1860, {255, 255, 135}, {225, 128, 30}},
        {9, 0, {128, 128, 128}, {0, 64, 128}},
        {9, 30, {128, 128, 128}, {0, 64, 128}},
        {9, 60, {128, 128, 128}, {0, 64, 128}},
        {9, 74, {128, 128, 128}, {0, 64, 128}},
        {9, 75, {128, 128, 128}, {0, 64, 127}},
        {9, 89, {128, 128, 128}, {0, 64, 127}},
        {9, 90, {127, 127, 127}, {0, 63, 126}},
        {9, 1860, {68, 68, 68}, {0, 4, 8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << k.stage << " frame " << k.frame);
        // The record is cleared for each case, because each RunAt makes its two Color calls even
        // when the colours have not changed yet, as frame 0 shows.
        plat().calls.clear();
        RunAt(k.stage, k.frame);
        // Made in this order, arena first; nothing else needs a colour.
        EXPECT_EQ(Colors(), (std::vector<std::vector<int>>{k.arena, k.outer}));
        // The stored colours are the values that the fake's Color returned, so Rgb must pack them
        // the same way for the comparison to hold.
        EXPECT_EQ(g_stages[k.stage].arenaColor, Rgb(k.arena[0], k.arena[1], k.arena[2]));
        EXPECT_EQ(g_stages[k.stage].outerColor, Rgb(k.outer[0], k.outer[1], k.outer[2]));
    }
}

// The character sits 100 straight above the area centre, so only vy changes. A positive strength
// pushes it away upward (vy 1 becomes 0.5) and a negative one pulls it toward the centre (1.5);
// either way the strength is added to g_forceSum. Stage 13 turns every 60 frames: an even frame /
// 60 pushes with the pale colour and an odd one pulls with the dark colour, so frame 1860 (31)
// pulls.
TEST_F(StageGimmicks, PointAreasPushOrPullFromTheirCurrentCentre) {
    struct Case {
        int stage, frame, area;
        float strength;
        int color;  // stage 13's point area changes colour with its turn; 0: not checked
    };
    const Case cases[] = {
        {8, 1, 0, 2.0f, 0},    {9, 1, 0, -2.0f, 0},   {10, 1, 4, -2.0f, 0},
        {11, 1, 0, -2.0f, 0},  {12, 1, 0, 2.0f, 0},
        {13, 0, 0, 2.0f, Rgb(255, 192, 160)},   {13, 59, 0, 2.0f, Rgb(255, 192, 160)},
        {13, 60, 0, -2.0f, Rgb(64, 64, 64)},    {13, 119, 0, -2.0f, Rgb(64, 64, 64)},
        {13, 120, 0, 2.0f, Rgb(255, 192, 160)}, {13, 180, 0, -2.0f, Rgb(64, 64, 64)},
        {13, 1860, 0, -2.0f, Rgb(64, 64, 64)},
    };
    g_characterCount = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << k.stage << " frame " << k.frame);
        // The point area moved away from the screen centre, with nothing else there.
        Stage& st = g_stages[k.stage];
        // The centre is moved first, which checks that the force uses the area's current position.
        // Stage 10's point area is area 4.
        st.areaX[k.area] = 100;
        st.areaY[k.area] = 400;
        Put(0, 100, 300, 1.0f, 1.0f);
        // Starting the sum at 1 shows that the stage adds to it instead of overwriting it.
        g_forceSum = 1.0f;

        RunAt(k.stage, k.frame);

        EXPECT_NEAR(g_characters[0].vx, 1.0f, 1e-6f);
        EXPECT_NEAR(g_characters[0].vy, 1.0f - 0.25f * k.strength, 1e-6f);
        EXPECT_FLOAT_EQ(g_forceSum, 1.0f + k.strength);
        if (k.color != 0) {
            EXPECT_EQ(st.areaColor[0], k.color);
        }
    }
}

// A character on each block centre, moving down at vy 1, ends at areaY + areaHalfH + 17, with one
// hit sound per block. Characters on the listed non-block areas of the same stage must add no hit,
// so the hit count equals end - first.
TEST_F(StageGimmicks, EachStageHandsItsBlocksToTheBounce) {
    struct Case {
        int stage, frame, first, end;
        std::vector<int> others;  // non-block areas, a character on each centre
    };
    // Stage 10 runs at frame 0 because its areas travel; the centres read from the table are
    // correct only on that frame.
    const Case cases[] = {
        {1, 1, 0, 5, {}},        {3, 1, 0, 2, {}},         {5, 1, 0, 9, {}},
        {10, 0, 2, 4, {0, 1, 4}}, {11, 1, 1, 5, {0}},      {13, 1, 9, 13, {0}},
        {14, 1, 0, 1, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stage);
        const Stage& st = g_stages[k.stage];
        int n = 0;
        // Block characters are placed first, so character a - first belongs to block a in the
        // checks below.
        for (int a = k.first; a < k.end; ++a) Put(n++, st.areaX[a], st.areaY[a], 0, 1);
        for (int a : k.others) Put(n++, st.areaX[a], st.areaY[a], 0, 1);
        g_characterCount = n;
        plat().calls.clear();

        RunAt(k.stage, k.frame);

        for (int a = k.first; a < k.end; ++a) {
            const Character& c = g_characters[a - k.first];
            EXPECT_EQ(c.x, st.areaX[a]) << "area " << a;
            EXPECT_EQ(c.y, st.areaY[a] + st.areaHalfH[a] + 17) << "area " << a;
        }
        EXPECT_EQ(Plays(g_seHit), k.end - k.first);
    }
}

// Friction starts at 3 so every case shows a write: ice gives 0.5, mud gives 2.0 and any other
// spot gives 1.0. Area edges are exclusive. Stage 2's ice spans 320 ± 120, so x = 440 is outside
// at frame 89 and inside at frame 90, when the half width is 121. Stage 7's mud at 80 ± 32 reaches
// x = 112 only at frame 70.
TEST_F(StageGimmicks, EachStageHandsItsIceAndMudToTheZones) {
    struct Case {
        int stage, frame, x, y;
        float friction;
    };
    const Case cases[] = {
        {2, 1, 320, 240, 0.5f},  {2, 89, 440, 240, 1.0f}, {2, 90, 440, 240, 0.5f},
        {7, 1, 80, 240, 2.0f},   {7, 1, 560, 240, 2.0f},  {7, 1, 320, 60, 2.0f},
        {7, 1, 320, 420, 2.0f},  {7, 69, 112, 240, 1.0f}, {7, 70, 112, 240, 2.0f},
        {7, 1, 320, 240, 1.0f},
        {13, 1, 200, 200, 0.5f}, {13, 1, 440, 280, 0.5f}, {13, 1, 250, 150, 2.0f},
        {13, 1, 390, 330, 2.0f}, {13, 1, 280, 240, 1.0f},
    };
    g_characterCount = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << k.stage << " frame " << k.frame
                                        << " (" << k.x << ", " << k.y << ")");
        Put(0, k.x, k.y).friction = 3.0f;  // whatever the last step left

        RunAt(k.stage, k.frame);

        EXPECT_FLOAT_EQ(g_characters[0].friction, k.friction);
        EXPECT_EQ(g_characters[0].inZone, 0);  // the step ends with the reset
    }
}

// A character on a warp area's centre is moved to its partner area, flagged inWarp and given one
// warp sound. When its position is unchanged, none of these happen. Stage 10's targets are its
// moving areas at the given frame: at frame 1860 area 0 is at (240, 280) and area 1 at (400, 200),
// so a character at (240, 280) lands on (400, 200).
TEST_F(StageGimmicks, EachStageHandsItsWarpAreasToTheWarp) {
    struct Case {
        int stage, frame;
        int x, y, ex, ey;
    };
    const Case cases[] = {
        {4, 1, 200, 150, 440, 330},   {4, 1, 440, 330, 200, 150},
        {12, 1, 240, 180, 400, 300},  {12, 1, 400, 300, 240, 180},
        {12, 1, 320, 240, 320, 240},  // the point area is no warp
        {13, 1, 200, 150, 360, 270},  // lands between the warp areas
        {13, 1, 440, 330, 280, 210},
        // Stage 10's warps move first; the shifts are the distances between them.
        {10, 80, 320, 300, 320, 180},     // b = 80: no horizontal shift
        {10, 220, 240, 240, 400, 240},    // b = 220: no vertical shift
        {10, 1860, 240, 280, 400, 200},   // shifts 160 and 80
        {10, 0, 400, 300, 240, 180},
    };
    g_characterCount = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << k.stage << " frame " << k.frame
                                        << " (" << k.x << ", " << k.y << ")");
        Put(0, k.x, k.y);
        // Cleared so that Plays counts only the warp sound from this step.
        plat().calls.clear();

        RunAt(k.stage, k.frame);

        EXPECT_EQ(g_characters[0].x, k.ex);
        EXPECT_EQ(g_characters[0].y, k.ey);
        const bool moved = k.ex != k.x || k.ey != k.y;
        EXPECT_EQ(Plays(g_seWarp), moved ? 1 : 0);
        EXPECT_EQ(g_characters[0].inWarp, moved ? 1 : 0);
    }
}

// At frame 5 each stage's warp areas carry the light colour (192, 192, 255), and every other area
// keeps its colour. The exception is stage 13's area 0, whose colour the point turn sets on each
// step.
TEST_F(StageGimmicks, WarpAreasOfEachStageBlink) {
    struct Case {
        int stage, first, end;
    };
    const Case cases[] = {{4, 0, 4}, {6, 0, 2}, {10, 0, 2}, {12, 1, 5}, {13, 1, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stage);
        // A copy taken before the step, so the non-warp areas can be compared with their earlier
        // colours.
        const Stage before = g_stages[k.stage];

        RunAt(k.stage, 5);

        for (int a = 0; a < MaxAreas; ++a) {
            const bool warp = a >= k.first && a < k.end;
            if (warp) {
                EXPECT_EQ(g_stages[k.stage].areaColor[a], Rgb(192, 192, 255)) << "area " << a;
            } else if (k.stage != 13 || a != 0) {
                EXPECT_EQ(g_stages[k.stage].areaColor[a], before.areaColor[a]) << "area " << a;
            }
        }
    }
}

// Area 4 stays at the screen centre while areas 0 to 3 travel. Frames 0 and 560 give identical
// centres, and so do frames 279 and 559 for areas 0 and 1. At frame 280, areas 0 and 1 are back at
// their frame-0 places but areas 2 and 3 are not.
TEST_F(StageGimmicks, StageTenAreasTravelRound) {
    struct Case {
        int frame;
        int p[4][2];  // centres of areas 0 to 3
    };
    const Case cases[] = {
        {0, {{400, 300}, {240, 180}, {160, 360}, {480, 120}}},
        {80, {{320, 300}, {320, 180}, {160, 280}, {480, 200}}},
        {160, {{240, 300}, {400, 180}, {160, 200}, {480, 280}}},
        {220, {{240, 240}, {400, 240}, {160, 140}, {480, 340}}},
        {239, {{240, 221}, {400, 259}, {160, 121}, {480, 359}}},
        {240, {{240, 220}, {400, 260}, {160, 120}, {480, 360}}},
        {279, {{240, 181}, {400, 299}, {199, 120}, {441, 360}}},
        {280, {{400, 300}, {240, 180}, {200, 120}, {440, 360}}},
        {559, {{240, 181}, {400, 299}, {479, 120}, {161, 360}}},
        {560, {{400, 300}, {240, 180}, {160, 360}, {480, 120}}},
        {1860, {{240, 280}, {400, 200}, {160, 180}, {480, 300}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        RunAt(10, k.frame);
        for (int a = 0; a < 4; ++a) {
            EXPECT_EQ(g_stages[10].areaX[a], k.p[a][0]) << "area " << a;
            EXPECT_EQ(g_stages[10].areaY[a], k.p[a][1]) << "area " << a;
        }
        EXPECT_EQ(g_stages[10].areaX[4], 320);
        EXPECT_EQ(g_stages[10].areaY[4], 240);
    }
}

TEST_F(StageGimmicks, StageTenBlocksBounceWhereTheyHaveMovedTo) {
    g_characterCount = 1;
    // The block bounce reads the moved area. At frame 220, area 2 is centred at (160, 140), and
    // the character moving down there ends at y 173 with one hit.
    Put(0, 160, 140, 0, 2);  // area 2's centre at frame 220, not at frame 0

    RunAt(10, 220);

    EXPECT_EQ(g_characters[0].y, 173);
    EXPECT_EQ(Plays(g_seHit), 1);
}

// Within one step, stage 13 runs its warp, then its blocks, then its point force, then ice and
// mud, then the zone reset. The record shows four colour writes, the warp sound, two hits, and the
// point area's colour last.
TEST_F(StageGimmicks, StageThirteenRunsWarpBlocksPointThenIceMudAndReset) {
    Stage& st = g_stages[13];
    // Block 9 is moved to where a warp from area 1 lands, and mud 7 onto ice 5.
    st.areaX[9] = 360;
    st.areaY[9] = 270;
    st.areaX[7] = 200;
    st.areaY[7] = 200;
    g_characterCount = 4;
    Put(0, 200, 150);            // warps to (360, 270), then block 9 bounces it
    // With vx 2, the character moves right into the left side of block 12.
    Put(1, 408, 240, 2.0f, 0);   // hits block 12 on its left side, then is pushed
    Put(2, 200, 200);            // ice 5 and the moved mud 7: ice comes first
    Put(3, 390, 330).friction = 0.5f;  // mud 8, clear of block 10

    RunAt(13, 0);

    EXPECT_EQ(plat().OpNames(), (std::vector<std::string>{"Color", "Color", "Color", "Color",
                                                          "PlaySound", "PlaySound", "PlaySound",
                                                          "Color"}));
    const auto plays = plat().Ops("PlaySound");
    EXPECT_EQ(plays[0].args[0], g_seWarp);
    EXPECT_EQ(plays[1].args[0], g_seHit);
    EXPECT_EQ(plays[2].args[0], g_seHit);
    EXPECT_EQ(Colors().back(), (std::vector<int>{255, 192, 160}));

    // Character 0 went from (200, 150) to (360, 270) by the warp, and block 9 then put it at y
    // 303.
    EXPECT_EQ(g_characters[0].x, 360);
    EXPECT_EQ(g_characters[0].y, 303);
    // Bounced (2 -> -3) before the push from (320, 240) adds 0.5.
    EXPECT_EQ(g_characters[1].x, 407);
    EXPECT_NEAR(g_characters[1].vx, -2.5f, 1e-6f);
    // Where ice 5 and the moved mud 7 overlap, the result is the ice's 0.5.
    EXPECT_FLOAT_EQ(g_characters[2].friction, 0.5f);
    // Character 3 started at 0.5 and mud 8 sets 2.0, so friction left over from an earlier step is
    // overwritten.
    EXPECT_FLOAT_EQ(g_characters[3].friction, 2.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_characters[i].inZone, 0);
}

// ---- the return to the menu -----------------------------------------------------------

TEST_F(StageGimmicks, ReturnToMenuPutsEveryStageBackToItsFrameZeroState) {
    // A copy of the whole table as start-up left it, taken before any gimmick runs.
    Stage filled[StageCount];
    std::memcpy(filled, g_stages, sizeof filled);
    // Stage 8's start-up outer colour differs from (0, 128, 255). That colour is what the stage 8
    // fade writes at frame 0, and it is the state a return to the menu puts back.
    EXPECT_EQ(filled[8].outerColor, Rgb(0, 160, 255));

    for (int stage = 0; stage < StageCount; ++stage) {
        SCOPED_TRACE(stage);
        // Late in a match: grown, moved, faded, warp areas light, stage 13 pulling.
        RunAt(stage, 1795);
        ReturnToMenu();
        ASSERT_EQ(g_matchFrame, 0);

        // Apart from stage 8's outer colour, the frame-0 state equals the start-up table byte for
        // byte.
        Stage expected = filled[stage];
        if (stage == 8) expected.outerColor = Rgb(0, 128, 255);
        EXPECT_EQ(std::memcmp(&expected, &g_stages[stage], sizeof expected), 0);
    }

    // The fields that the gimmicks rewrite, at their stage-table values.
    EXPECT_EQ(g_stages[2].areaHalfW[0], 120);
    EXPECT_EQ(g_stages[2].areaHalfH[0], 90);
    EXPECT_EQ(g_stages[3].areaHalfW[1], 192);
    EXPECT_EQ(g_stages[6].areaHalfW[0], 112);
    EXPECT_EQ(g_stages[6].areaColor[1], Rgb(64, 64, 255));
    EXPECT_EQ(g_stages[7].areaHalfW[1], 32);
    EXPECT_EQ(g_stages[7].areaHalfH[3], 32);
    EXPECT_EQ(g_stages[8].arenaColor, Rgb(255, 255, 255));
    EXPECT_EQ(g_stages[9].arenaColor, Rgb(128, 128, 128));
    EXPECT_EQ(g_stages[9].outerColor, Rgb(0, 64, 128));
    EXPECT_EQ(g_stages[10].areaX[2], 160);
    EXPECT_EQ(g_stages[10].areaY[2], 360);
    EXPECT_EQ(g_stages[10].areaColor[0], Rgb(64, 64, 255));
    EXPECT_EQ(g_stages[12].areaColor[4], Rgb(64, 64, 255));
    EXPECT_EQ(g_stages[13].areaColor[0], Rgb(255, 192, 160));
}

// ReturnToMenu still applies stage 1's block to alive characters. The one moving down at (320,
// 240) on frame 900 is bounced to y 273, and its vy goes from 1 to -1.5. The dead character is
// skipped.
TEST_F(StageGimmicks, ReturnToMenuBouncesAnAliveCharacterOffABlock) {
    g_stageIndex = 1;
    g_matchFrame = 900;
    g_characterCount = 2;
    Put(0, 320, 240, 0, 1);
    Put(1, 200, 150).alive = 0;  // out of the match: stays

    ReturnToMenu();

    EXPECT_EQ(g_characters[0].y, 273);
    EXPECT_FLOAT_EQ(g_characters[0].vy, -1.5f);
    EXPECT_EQ(g_characters[1].y, 150);
    // The bounce's sound comes before the music is stopped.
    const std::vector<std::string> ops = plat().OpNames();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0], "PlaySound");
    // The hit is played once, at the top of its buffer.
    EXPECT_EQ(plat().calls[0].args, (std::vector<int>{g_seHit, PLAT_PLAY_ONCE, 1}));
    EXPECT_EQ(Plays(g_seHit), 1);
}

}  // namespace
