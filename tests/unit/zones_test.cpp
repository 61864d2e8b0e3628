// Ice, mud and warp areas.
#include "fixture.h"
#include "platform.h"

#include <string>
#include <vector>

namespace {

// ---- ice and mud ------------------------------------------------------------------

// Stage 2's ice: area 0 centred at (320, 240), half sizes 120 and 90, so it
// holds x 200 ... 439, y 150 ... 329.
class FrictionZones : public GameTest {
protected:
    // Stage 2 with a single character, so the per-character passes touch only slot 0.
    void SetUp() override {
        GameTest::SetUp();
        g_stageIndex = 2;
        g_characterCount = 1;
    }
};

struct EdgeCase {
    int x, y;
    bool inside;
};

// An area spans from its centre minus the half size up to, but not including, the centre plus the
// half size: 320 ± 120 gives x 200 … 439 and 240 ± 90 gives y 150 … 329. The last row puts the far
// corner outside on both axes.
const EdgeCase kEdgeCases[] = {
    {200, 240, true},  {199, 240, false},  // left edge belongs to the area
    {439, 240, true},  {440, 240, false},  // right edge does not
    {320, 150, true},  {320, 149, false},  // top edge belongs
    {320, 329, true},  {320, 330, false},  // bottom edge does not
    {200, 150, true},  {439, 329, true},   {440, 330, false},
};

TEST_F(FrictionZones, ContainmentTakesTheLeftAndTopEdgesOnly) {
    for (const EdgeCase& k : kEdgeCases) {
        SCOPED_TRACE(testing::Message() << "(" << k.x << ", " << k.y << ")");
        Put(0, k.x, k.y);
        // The range (0, 1) covers area 0 alone. Inside it, ice sets friction 0.5 and marks inZone.
        ApplyIceZones(0, 1);
        EXPECT_FLOAT_EQ(g_characters[0].friction, k.inside ? 0.5f : 1.0f);
        EXPECT_EQ(g_characters[0].inZone, k.inside ? 1 : 0);

        // The warp areas take the same pixels.
        Put(0, k.x, k.y);
        // With both shifts at 0 a warp leaves the character where it stands, so only the latch
        // shows whether it was inside.
        ApplyWarpZones(0, 1, 0, 0);
        EXPECT_EQ(g_characters[0].inWarp, k.inside ? 1 : 0);
    }
}

TEST_F(FrictionZones, AnAreaWithoutWidthOrHeightHoldsNobody) {
    for (int zeroW = 0; zeroW < 2; ++zeroW) {
        // The first pass gives the area zero height and the second zero width. Either way the
        // span, such as 320 … 319, is empty.
        g_stages[2].areaHalfW[0] = zeroW ? 0 : 120;
        g_stages[2].areaHalfH[0] = zeroW ? 90 : 0;
        Put(0, 320, 240);
        ApplyMudZones(0, 1);
        EXPECT_FLOAT_EQ(g_characters[0].friction, 1.0f);
        EXPECT_EQ(g_characters[0].inZone, 0);
    }
}

// Ice areas 5 and 6 are covered by the range (5, 7), and mud areas 7 and 8 by (7, 9).
TEST_F(FrictionZones, IceThenMudKeepsTheIceAndResetTakesEveryoneElseBack) {
    // Stage 13: ice 5 and 6, mud 7 and 8. Mud 7 is moved onto ice 5's centre.
    g_stageIndex = 13;
    Stage& st = g_stages[13];
    st.areaX[7] = 200;
    st.areaY[7] = 240;
    g_characterCount = 5;
    Put(0, 200, 240);                      // ice 5 and mud 7
    Put(1, 320, 330);                      // mud 8 only
    Put(2, 440, 240);                      // ice 6 only
    // Neither pass resets an unheld character's friction, so character 3 keeps last step's 0.5
    // until ResetZoneFriction.
    Put(3, 50, 50).friction = 0.5f;        // nowhere, still on last step's ice
    Put(4, 320, 330).alive = 0;            // dead, in mud
    g_characters[4].friction = 2.0f;

    ApplyIceZones(5, 7);
    // Mud runs after ice, yet character 0, which ice 5 already holds, keeps 0.5. The mud pass
    // leaves an already held character alone.
    ApplyMudZones(7, 9);

    EXPECT_FLOAT_EQ(g_characters[0].friction, 0.5f);
    EXPECT_FLOAT_EQ(g_characters[1].friction, 2.0f);
    EXPECT_FLOAT_EQ(g_characters[2].friction, 0.5f);
    EXPECT_FLOAT_EQ(g_characters[3].friction, 0.5f);
    EXPECT_EQ(g_characters[4].inZone, 0);
    // The three alive characters on some area are all marked; the dead one in mud is not.
    EXPECT_EQ(g_characters[0].inZone + g_characters[1].inZone + g_characters[2].inZone, 3);
    EXPECT_EQ(g_characters[3].inZone, 0);

    // Held characters keep their friction and lose the mark. Every other character up to
    // g_characterCount goes back to 1.0, the dead one from mud included.
    ResetZoneFriction();

    const float expected[5] = {0.5f, 2.0f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(g_characters[i].friction, expected[i]);
        EXPECT_EQ(g_characters[i].inZone, 0);
    }
    // Neither the zone passes nor the reset make any platform call.
    EXPECT_TRUE(plat().calls.empty());
}

TEST_F(FrictionZones, EmptyRangesAndDeadCharactersChangeNothing) {
    g_characterCount = 2;
    Put(0, 320, 240);
    Put(1, 320, 240).alive = 0;

    // The ranges (0, 0) and (1, 0) cover no area, so nothing changes.
    ApplyIceZones(0, 0);
    ApplyMudZones(1, 0);
    EXPECT_FLOAT_EQ(g_characters[0].friction, 1.0f);
    EXPECT_EQ(g_characters[0].inZone, 0);

    // Only the alive character in area 0 takes mud's 2.0.
    ApplyMudZones(0, 1);
    EXPECT_FLOAT_EQ(g_characters[0].friction, 2.0f);
    EXPECT_FLOAT_EQ(g_characters[1].friction, 1.0f);
    EXPECT_EQ(g_characters[1].inZone, 0);
}

TEST_F(FrictionZones, ResetTouchesOnlyTheMatchsCharacters) {
    g_characterCount = 2;
    Put(0, 0, 0).friction = 2.0f;
    // A held character keeps its friction through the reset even when it is dead.
    g_characters[0].inZone = 1;                // held: keeps 2.0, alive or not
    g_characters[0].alive = 0;
    Put(1, 0, 0).friction = 0.5f;              // not held: back to 1.0
    // Slot 2 lies beyond g_characterCount, so the reset leaves both its friction and its mark
    // alone.
    Put(2, 0, 0).friction = 0.5f;              // beyond the match: untouched
    g_characters[2].inZone = 1;

    ResetZoneFriction();

    EXPECT_FLOAT_EQ(g_characters[0].friction, 2.0f);
    EXPECT_EQ(g_characters[0].inZone, 0);
    EXPECT_FLOAT_EQ(g_characters[1].friction, 1.0f);
    EXPECT_FLOAT_EQ(g_characters[2].friction, 0.5f);
    EXPECT_EQ(g_characters[2].inZone, 1);
}

// ---- warp areas ----------------------------------------------------------------------

// Stage 4: warp areas 0 to 3 at (440, 330), (200, 150), (200, 330), (440, 150),
// half sizes 16; the stage throws by 240 and 180, from one area onto another.
class WarpZones : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        g_stageIndex = 4;
        g_characterCount = 1;
        // Frame 1 is not a multiple of 5, so no area colours change and no Color calls mix into
        // the call counts.
        g_matchFrame = 1;  // no blink
    }

    Stage& stage() { return g_stages[4]; }
};

// With latch 0 on an area, the character is thrown and latched, and the sound plays once. With
// latch 1 on an area, nothing moves. Off every area the latch is cleared. Velocity and friction
// are never touched.
TEST_F(WarpZones, TheLatchTable) {
    struct Case {
        int latchBefore;
        int x, y;  // (200, 150) is in area 1; (320, 240) in none
        int ex, ey;
        int sounds;
        int latchAfter;
    };
    const Case cases[] = {
        {0, 200, 150, 440, 330, 1, 1},  // warps onto area 0 and stays latched
        {0, 320, 240, 320, 240, 0, 0},
        {1, 200, 150, 200, 150, 0, 1},
        {1, 320, 240, 320, 240, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.latchBefore << " at (" << k.x << ", " << k.y << ")");
        Put(0, k.x, k.y, 1.5f, -2.0f).inWarp = k.latchBefore;
        g_characters[0].friction = 0.5f;
        plat().calls.clear();

        // (200, 150) lies left of and above the screen centre (320, 240), so both shifts are
        // added: (440, 330), which is area 0.
        ApplyWarpZones(0, 4, 240, 180);

        const Character& c = g_characters[0];
        EXPECT_EQ(c.x, k.ex);
        EXPECT_EQ(c.y, k.ey);
        EXPECT_EQ(c.inWarp, k.latchAfter);
        EXPECT_EQ(Plays(g_seWarp), k.sounds);
        // Matching the PlaySound count shows the warp sound is the only sound played.
        EXPECT_EQ(plat().Count("PlaySound"), k.sounds);
        EXPECT_FLOAT_EQ(c.vx, 1.5f);
        EXPECT_FLOAT_EQ(c.vy, -2.0f);
        EXPECT_FLOAT_EQ(c.friction, 0.5f);
    }
}

TEST_F(WarpZones, NoChainingUntilFoundOffEveryArea) {
    Put(0, 200, 150);

    ApplyWarpZones(0, 4, 240, 180);  // to area 0
    // The character has landed on area 0 with its latch set, so this call neither throws it back
    // nor sounds.
    ApplyWarpZones(0, 4, 240, 180);  // latched there
    EXPECT_EQ(g_characters[0].x, 440);
    EXPECT_EQ(g_characters[0].y, 330);
    EXPECT_EQ(Plays(g_seWarp), 1);

    g_characters[0].x = 320;          // off every area: latch cleared
    ApplyWarpZones(0, 4, 240, 180);
    EXPECT_EQ(g_characters[0].inWarp, 0);
    // (440, 330) lies right of and below the centre, so both shifts are subtracted, giving (200,
    // 150) again.
    g_characters[0].x = 440;          // back on area 0: warps again
    ApplyWarpZones(0, 4, 240, 180);
    EXPECT_EQ(g_characters[0].x, 200);
    EXPECT_EQ(g_characters[0].y, 150);
    EXPECT_EQ(Plays(g_seWarp), 2);
}

// A coordinate on the centre line counts with the right or lower side. Then x ≥ 320 subtracts the
// shift and x < 320 adds it, and likewise y against 240. For example, (319, 239) goes to (419,
// 289).
TEST_F(WarpZones, TheSideOfTheScreenCentreChoosesTheDirection) {
    // An area over the screen centre holds x 304 ... 335, y 224 ... 255.
    stage().areaX[0] = 320;
    stage().areaY[0] = 240;
    struct Case {
        int x, y, ex, ey;
    };
    const Case cases[] = {
        {320, 240, 220, 190},
        {319, 240, 419, 190},
        {320, 239, 220, 289},
        {319, 239, 419, 289},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "(" << k.x << ", " << k.y << ")");
        Put(0, k.x, k.y);
        ApplyWarpZones(0, 1, 100, 50);
        EXPECT_EQ(g_characters[0].x, k.ex);
        EXPECT_EQ(g_characters[0].y, k.ey);
    }
}

TEST_F(WarpZones, AZeroShiftStillLatchesAndSounds) {
    Put(0, 200, 150);
    // A zero x shift still counts as a warp: (200, 150) goes to (200, 330), latched, with one
    // sound.
    ApplyWarpZones(0, 4, 0, 180);
    EXPECT_EQ(g_characters[0].x, 200);
    EXPECT_EQ(g_characters[0].y, 330);
    EXPECT_EQ(g_characters[0].inWarp, 1);
    EXPECT_EQ(Plays(g_seWarp), 1);

    Put(0, 200, 150);
    ApplyWarpZones(0, 4, 240, 0);
    EXPECT_EQ(g_characters[0].x, 440);
    EXPECT_EQ(g_characters[0].y, 150);

    Put(0, 200, 150);
    ApplyWarpZones(0, 4, 0, 0);
    // The second call finds the character latched on the area, so it stays silent. The total of 3
    // is one sound from the first call of each of the three cases.
    ApplyWarpZones(0, 4, 0, 0);  // stays on the area, latched, silent
    EXPECT_EQ(g_characters[0].x, 200);
    EXPECT_EQ(g_characters[0].y, 150);
    EXPECT_EQ(g_characters[0].inWarp, 1);
    EXPECT_EQ(Plays(g_seWarp), 3);
}

TEST_F(WarpZones, SeveralWarpsInAFrameSoundOnceEachAfterTheBlink) {
    // Frame 20 is a multiple of 5, so the four areas blink as well.
    g_matchFrame = 20;
    g_characterCount = 5;
    Put(0, 440, 330);                  // area 0
    Put(1, 200, 150).inWarp = 1;       // area 1, latched: stays
    Put(2, 200, 330);                  // area 2
    Put(3, 440, 150).alive = 0;        // dead on area 3: stays, latch kept
    g_characters[3].inWarp = 1;
    Put(4, 440, 150);                  // area 3

    ApplyWarpZones(0, 4, 240, 180);

    // The four Color calls, one per area in the range 0 … 3, all come before any sound. Each of
    // the three warps sounds once, after the characters have been handled.
    const std::vector<std::string> expected = {"Color", "Color", "Color", "Color",
                                               "PlaySound", "PlaySound", "PlaySound"};
    EXPECT_EQ(plat().OpNames(), expected);
    EXPECT_EQ(Plays(g_seWarp), 3);
    // Character 2 at (200, 330) gains 240 on x and loses 180 on y, ending at (440, 150). Character
    // 4 at (440, 150) goes the other way to (200, 330). The dead character 3 stays where it was.
    const int ex[5] = {200, 200, 440, 440, 200};
    const int ey[5] = {150, 150, 150, 150, 330};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_characters[i].x, ex[i]);
        EXPECT_EQ(g_characters[i].y, ey[i]);
        EXPECT_EQ(g_characters[i].inWarp, 1);
    }
}

TEST_F(WarpZones, AnEmptyRangeBlinksNothingAndClearsTheLatches) {
    g_matchFrame = 0;
    g_characterCount = 3;
    Put(0, 200, 150).inWarp = 1;       // on area 1, but the range is empty
    Put(1, 320, 240).inWarp = 1;
    Put(2, 200, 150).alive = 0;
    g_characters[2].inWarp = 1;

    // The range (2, 2) covers no area, so even on frame 0 nothing blinks. Each alive character
    // counts as off every area and loses its latch, while the dead one keeps its latch.
    ApplyWarpZones(2, 2, 240, 180);

    EXPECT_EQ(g_characters[0].inWarp, 0);
    EXPECT_EQ(g_characters[1].inWarp, 0);
    EXPECT_EQ(g_characters[2].inWarp, 1);
    EXPECT_EQ(g_characters[0].x, 200);
    EXPECT_TRUE(plat().calls.empty());
}

TEST_F(WarpZones, AreasBlinkEveryFiveFrames) {
    g_characterCount = 0;
    const int sentinel = Rgb(1, 2, 3);
    struct Case {
        int frame;
        int color;  // -1: left as it was
    };
    // Frames 0, 10 and 1860 are multiples of 10 and take the first colour. Frames 5, 15 and 1855
    // are 5 beyond one and take the second. Other frames leave the colours alone.
    const Case cases[] = {
        {0, Rgb(64, 64, 255)},   {10, Rgb(64, 64, 255)},   {1860, Rgb(64, 64, 255)},
        {5, Rgb(192, 192, 255)}, {15, Rgb(192, 192, 255)}, {1855, Rgb(192, 192, 255)},
        {1, -1}, {4, -1}, {6, -1}, {9, -1}, {11, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        // Every area is reset to the sentinel before each case, so any area the call leaves
        // untouched shows up as unchanged.
        for (int a = 0; a < MaxAreas; ++a) stage().areaColor[a] = sentinel;
        g_matchFrame = k.frame;
        plat().calls.clear();

        ApplyWarpZones(1, 3, 240, 180);

        for (int a = 0; a < MaxAreas; ++a) {
            const bool blinks = (a == 1 || a == 2) && k.color != -1;
            EXPECT_EQ(stage().areaColor[a], blinks ? k.color : sentinel) << "area " << a;
        }
        // Only areas 1 and 2 lie in the range (1, 3), so a blinking frame makes exactly two Color
        // calls.
        EXPECT_EQ(plat().Count("Color"), k.color != -1 ? 2 : 0);
    }
}

}  // namespace
