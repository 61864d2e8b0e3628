// Solid blocks (BounceOffBlocks) and point forces (PushFromPoint).
#include "fixture.h"
#include "platform.h"

#include <vector>

namespace {

// Stage 1's area 0: a block centred at (320, 240) with half sizes 16 and 16,
// drawn over x 304 ... 335, y 224 ... 255.
class BlockBounce : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        g_stageIndex = 1;
        g_characterCount = 1;
    }

    Stage& stage() { return g_stages[1]; }
};

struct BounceCase {
    const char* what;
    int w, h;          // half sizes of the block at (320, 240)
    int x, y;          // before
    float vx, vy;
    bool hit;
    int ex, ey;        // after
    float evx, evy;
};

const BounceCase kBounceCases[] = {
    {"left side", 16, 16, 288, 240, 3, 0, true, 287, 240, -4.5f, 0},
    {"one pixel left of the hit zone", 16, 16, 287, 240, 3, 0, false, 287, 240, 3, 0},
    {"right side", 16, 16, 351, 240, -3, 0, true, 353, 240, 4.5f, 0},
    {"one pixel right of the hit zone", 16, 16, 352, 240, -3, 0, false, 352, 240, -3, 0},
    {"top", 16, 16, 320, 208, 0, 2, true, 320, 207, 0, -3},
    {"one pixel above the hit zone", 16, 16, 320, 207, 0, 2, false, 320, 207, 0, 2},
    {"bottom", 16, 16, 320, 271, 0, -2, true, 320, 273, 0, 3},
    {"one pixel below the hit zone", 16, 16, 320, 272, 0, -2, false, 320, 272, 0, -2},
    {"corner tie goes to the bottom", 16, 16, 336, 256, 1, 1, true, 336, 273, 1, -1.5f},
    {"just past the corner goes right", 16, 16, 337, 256, 1, 1, true, 353, 256, -1.5f, 1},
    {"top-left corner of the hit zone, tie to the top", 16, 16, 288, 208, 1, 1, true, 288, 207, 1, -1.5f},
    {"bottom-right corner of the hit zone, tie to the bottom", 16, 16, 351, 271, 1, 1, true, 351, 273, 1, -1.5f},
    {"on the centre counts as the bottom", 16, 16, 320, 240, 1, 1, true, 320, 273, 1, -1.5f},
    {"moving away is turned back", 16, 16, 320, 271, 0, 2, true, 320, 273, 0, -3},
    // A wide block: h = 20*16 = 320 against v = 12*32 = 384, so the bottom.
    {"wide block weighs the offsets by the other half size", 32, 16, 340, 252, 1, 1, true, 340, 273, 1, -1.5f},
    {"wide block, right side", 32, 16, 360, 244, 1, 1, true, 369, 244, -1.5f, 1},
};

TEST_F(BlockBounce, EachSideAndTheEdgesOfTheHitZone) {
    for (const BounceCase& k : kBounceCases) {
        SCOPED_TRACE(k.what);
        stage().areaHalfW[0] = k.w;
        stage().areaHalfH[0] = k.h;
        Put(0, k.x, k.y, k.vx, k.vy);
        plat().calls.clear();

        BounceOffBlocks(0, 1);

        const Character& c = g_characters[0];
        EXPECT_EQ(c.x, k.ex);
        EXPECT_EQ(c.y, k.ey);
        EXPECT_FLOAT_EQ(c.vx, k.evx);
        EXPECT_FLOAT_EQ(c.vy, k.evy);
        if (k.hit) {
            ASSERT_EQ(plat().OpNames(), std::vector<std::string>{"PlaySound"});
            EXPECT_EQ(Plays(g_seHit), 1);
        } else {
            EXPECT_TRUE(plat().calls.empty());
        }
    }
}

TEST_F(BlockBounce, OnlyTheLowestHoldingAreaActsOncePerCharacter) {
    // Area 1 overlaps area 0 to the right: (336, 240) lies in both hit zones
    // and stays in area 1's after area 0 puts it at x = 353.
    stage().areaX[1] = 330;
    stage().areaY[1] = 240;
    Put(0, 336, 240, 2, 0);

    BounceOffBlocks(0, 2);

    EXPECT_EQ(g_characters[0].x, 353);  // area 1 alone would give 363
    EXPECT_FLOAT_EQ(g_characters[0].vx, -3.0f);
    EXPECT_EQ(Plays(g_seHit), 1);
}

TEST_F(BlockBounce, ABounceIntoAnotherAreaOfTheRangeIsNotBouncedAgain) {
    // Area 0 puts a centred character at (320, 273), inside area 1's hit zone.
    stage().areaX[1] = 320;
    stage().areaY[1] = 290;
    Put(0, 320, 240, 0, 1);

    BounceOffBlocks(0, 2);

    EXPECT_EQ(g_characters[0].y, 273);
    EXPECT_FLOAT_EQ(g_characters[0].vy, -1.5f);
    EXPECT_EQ(Plays(g_seHit), 1);
}

TEST_F(BlockBounce, EveryCharacterOfTheMatchBouncesWithItsOwnSound) {
    g_characterCount = 3;
    Put(0, 320, 240, 0, 1);   // area 0, bottom
    Put(1, 200, 130, 0, 1);   // area 1 at (200, 150), top
    Put(2, 440, 350, 0, -1);  // area 4 at (440, 330), bottom
    Put(3, 320, 240, 0, 1);   // beyond the match's characters

    BounceOffBlocks(0, 5);

    EXPECT_EQ(g_characters[0].y, 273);
    EXPECT_EQ(g_characters[1].y, 117);
    EXPECT_EQ(g_characters[2].y, 363);
    EXPECT_EQ(g_characters[3].y, 240);
    EXPECT_FLOAT_EQ(g_characters[3].vy, 1.0f);
    EXPECT_EQ(Plays(g_seHit), 3);
}

TEST_F(BlockBounce, EmptyRangesAndDeadCharactersAreLeftAlone) {
    g_characterCount = 2;
    Put(0, 320, 240, 1, 1);
    Put(1, 320, 240, 1, 1).alive = 0;  // a stage-14 ghost, say

    BounceOffBlocks(0, 0);
    BounceOffBlocks(1, 0);
    BounceOffBlocks(1, 5);  // the other blocks, none near the centre
    // The dead one stands on the block for a full-range call too.
    g_characters[0].alive = 0;
    BounceOffBlocks(0, 5);

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(g_characters[i].x, 320);
        EXPECT_EQ(g_characters[i].y, 240);
        EXPECT_FLOAT_EQ(g_characters[i].vy, 1.0f);
    }
    EXPECT_TRUE(plat().calls.empty());
}

TEST_F(BlockBounce, AFailedHitSoundStillBounces) {
    g_seHit = -1;
    Put(0, 288, 240, 3, 0);

    BounceOffBlocks(0, 1);

    EXPECT_EQ(g_characters[0].x, 287);
    EXPECT_FLOAT_EQ(g_characters[0].vx, -4.5f);
}

// ---- point forces ---------------------------------------------------------------

class PointForce : public GameTest {};

TEST_F(PointForce, KicksAQuarterOfTheStrengthAwayWithoutFallOff) {
    struct Case {
        int x, y;
        float dvx, dvy;
    };
    const Case cases[] = {
        {420, 240, 0.5f, 0.0f},
        {220, 240, -0.5f, 0.0f},
        {320, 140, 0.0f, -0.5f},
        {320, 400, 0.0f, 0.5f},
        {700, 240, 0.5f, 0.0f},  // far away, as strong as near
        {320, 240, 0.5f, 0.0f},  // on the point: along +x
        {420, 340, 0.35355339f, 0.35355339f},
    };
    const int n = sizeof cases / sizeof cases[0];
    g_characterCount = n + 1;
    for (int i = 0; i < n; ++i) Put(i, cases[i].x, cases[i].y, 1.0f, -1.0f);
    Put(n, 420, 240, 1.0f, -1.0f).alive = 0;
    g_forceSum = 0.75f;

    PushFromPoint(320, 240, 2.0f, -1);

    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(g_characters[i].vx, 1.0f + cases[i].dvx, 1e-6f);
        EXPECT_NEAR(g_characters[i].vy, -1.0f + cases[i].dvy, 1e-6f);
    }
    EXPECT_FLOAT_EQ(g_characters[n].vx, 1.0f);
    EXPECT_FLOAT_EQ(g_characters[n].vy, -1.0f);
    EXPECT_FLOAT_EQ(g_forceSum, 2.75f);
    EXPECT_TRUE(plat().calls.empty());
}

TEST_F(PointForce, NegativeStrengthPullsAndTheExcludedOneIsLeftOut) {
    g_characterCount = 3;
    Put(0, 320, 240);
    Put(1, 420, 240);
    Put(2, 320, 240);  // on the point too, not excluded: pulled along -x

    PushFromPoint(320, 240, -1.0f, 0);

    EXPECT_EQ(g_characters[0].vx, 0.0f);
    EXPECT_EQ(g_characters[0].vy, 0.0f);
    EXPECT_NEAR(g_characters[1].vx, -0.25f, 1e-6f);
    EXPECT_NEAR(g_characters[1].vy, 0.0f, 1e-6f);
    EXPECT_NEAR(g_characters[2].vx, -0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(g_forceSum, -1.0f);
}

TEST_F(PointForce, WithNobodyElseAliveOnlyTheSumChanges) {
    g_characterCount = 3;
    Put(0, 400, 240);
    Put(1, 500, 240).alive = 0;
    Put(2, 320, 100).alive = 0;
    Put(3, 420, 240);  // beyond the match's characters
    const Character before[4] = {g_characters[0], g_characters[1], g_characters[2], g_characters[3]};

    PushFromPoint(320, 240, 2.0f, 0);

    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_characters[i].vx, before[i].vx);
        EXPECT_EQ(g_characters[i].vy, before[i].vy);
    }
    EXPECT_FLOAT_EQ(g_forceSum, 2.0f);
}

}  // namespace
