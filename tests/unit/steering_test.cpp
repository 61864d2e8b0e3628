// Computer steering: the edge margin, the random re-aim, the inward aims near
// the shrinking arena's edges, and the order of the random draws.
#include "fixture.h"

#include <deque>
#include <vector>

namespace {

class SteeringTest : public GameTest {
protected:
    // Computer 1 at (x, y) with the aim (-33, 44); the random answers come
    // from the script: `reaim` for the 1-in-16 roll, then 7 and 9.
    Character& Steer(int x, int y, int radius, int frame, int reaim = 1,
                     std::deque<int> more = {7, 9}) {
        Character& c = Put(1, x, y);
        c.aimX = -33.0f;
        c.aimY = 44.0f;
        g_matchFrame = frame;
        plat().calls.clear();
        plat().scriptedRandom = more;
        plat().scriptedRandom.push_front(reaim);
        SteerComputer(1, radius);
        return c;
    }

    // The n of every random draw, in order.
    std::vector<int> Draws() {
        std::vector<int> out;
        for (const fake::Call& call : plat().Ops("Random")) out.push_back(call.args[0]);
        return out;
    }
};

// The first inward draw answers 7 (58 right or down, -93 left or up), the
// second 9 (60 or -91); -33 and 44 mean the aim was left alone.
TEST_F(SteeringTest, InwardAimFollowsTheShrinkingEdge) {
    struct Row { int frame, x, y; float aimX, aimY; };
    const Row rows[] = {
        // countdown, shrink -5: the left margin ends at 80 - 5 + 80
        {5, 154, 240, 58.0f, 44.0f},
        {5, 155, 240, -33.0f, 44.0f},
        // frames 50 and 59: the shrink is -1, then 0 (the division truncates toward zero)
        {50, 159, 240, -33.0f, 44.0f},
        {59, 159, 240, 58.0f, 44.0f},
        // shrink 1
        {70, 160, 240, 58.0f, 44.0f},
        {70, 161, 240, -33.0f, 44.0f},
        {70, 480, 240, -93.0f, 44.0f},
        {70, 479, 240, -33.0f, 44.0f},
        {70, 320, 140, -33.0f, 58.0f},
        {70, 320, 141, -33.0f, 44.0f},
        {70, 320, 340, -33.0f, -93.0f},
        {70, 320, 339, -33.0f, 44.0f},
        // both axes at once: x takes the first draw, y the second
        {70, 100, 400, 58.0f, -91.0f},
        // the last frame, shrink 180: every side of the centre lines turns inward
        {1860, 319, 239, 58.0f, 60.0f},
        {1860, 321, 241, -93.0f, -91.0f},
        {1860, 320, 240, -33.0f, 44.0f},
        {1860, 320, 100, -33.0f, 58.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "frame " << r.frame << " at " << r.x << "," << r.y);
        const Character& c = Steer(r.x, r.y, 80, r.frame);
        EXPECT_EQ(c.aimX, r.aimX);
        EXPECT_EQ(c.aimY, r.aimY);
        EXPECT_EQ(c.x, r.x);  // steering never moves the character
        EXPECT_EQ(c.y, r.y);
    }
}

TEST_F(SteeringTest, MarginWidensOnIceAndUnderPushNarrowsInMud) {
    // In frame 1 (shrink -5) a margin m turns the aim right for x < 75 + m and
    // left for x > 565 - m.
    struct Row { int radius; float friction, forceSum; int margin; };
    const Row rows[] = {
        {80, 1.0f, 0.0f, 80},   {80, 1.0f, 1.0f, 100}, {80, 1.0f, 2.0f, 120},
        {60, 2.0f, 0.0f, 30},   {120, 0.5f, 0.0f, 240},
        {60, 2.0f, 1.0f, 37},   // 30 + trunc(7.5): widened from the mud's margin
        {100, 1.0f, 3.0f, 175},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "radius " << r.radius << " friction " << r.friction
                                        << " push " << r.forceSum);
        g_forceSum = r.forceSum;
        const struct { int x; float aimX; } probes[] = {
            {74 + r.margin, 58.0f}, {75 + r.margin, -33.0f},
            {566 - r.margin, -93.0f}, {565 - r.margin, -33.0f}};
        for (const auto& p : probes) {
            SCOPED_TRACE(p.x);
            Character& c = Put(1, p.x, 240);
            c.friction = r.friction;
            c.aimX = -33.0f;
            plat().scriptedRandom = {1, 7};
            g_matchFrame = 1;
            SteerComputer(1, r.radius);
            EXPECT_EQ(c.aimX, p.aimX);
            plat().scriptedRandom.clear();
        }
    }
}

TEST_F(SteeringTest, StarOnIceTurnsInwardOnBothAxesWhereverItStands) {
    // Margin 240 from frame 51 on: every position off the centre lines.
    for (int frame : {51, 300, 1860}) {
        for (int x : {81, 200, 319, 321, 500, 559}) {
            for (int y : {61, 150, 239, 241, 330, 419}) {
                SCOPED_TRACE(testing::Message() << frame << " " << x << "," << y);
                Character& c = Put(1, x, y);
                c.friction = 0.5f;
                g_matchFrame = frame;
                plat().scriptedRandom = {1, 0, 0};
                SteerComputer(1, 120);
                EXPECT_EQ(c.aimX, x < 320 ? 51.0f : -100.0f);
                EXPECT_EQ(c.aimY, y < 240 ? 51.0f : -100.0f);
            }
        }
    }
}

TEST_F(SteeringTest, RandomDrawsComeInStepOrderAndEdgesOverwriteOnlyTheirAxis) {
    // Re-aim answers 150 and 20 give (50, -80); the inward answers 7 and 9.
    using V = std::vector<int>;
    struct Row { int x, y, reaim; V draws; float aimX, aimY; };
    const Row rows[] = {
        {320, 240, 1, V{15}, -33.0f, 44.0f},                   // nothing to do
        {320, 240, 0, V{15, 200, 200}, 50.0f, -80.0f},         // re-aim only
        {100, 240, 0, V{15, 200, 200, 49}, 58.0f, -80.0f},     // x overwritten, y kept
        {320, 400, 0, V{15, 200, 200, 49}, 50.0f, -93.0f},     // y overwritten, x kept
        {100, 400, 0, V{15, 200, 200, 49, 49}, 58.0f, -91.0f}, // both overwritten
        {540, 240, 1, V{15, 49}, -93.0f, 44.0f},               // no re-aim, x only
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " roll " << r.reaim);
        std::deque<int> more = {150, 20, 7, 9};
        if (r.reaim != 0) more = {7, 9};
        const Character& c = Steer(r.x, r.y, 80, 100, r.reaim, more);
        EXPECT_EQ(Draws(), r.draws);
        EXPECT_EQ(c.aimX, r.aimX);
        EXPECT_EQ(c.aimY, r.aimY);
    }
}

TEST_F(SteeringTest, InwardAimsSpanTheirWholeRange) {
    // random(49) answers 0 and 49 give the ends: 51 ... 100 inward, -100 ... -51.
    const struct { int x, y, answer; float aimX, aimY; } rows[] = {
        {100, 100, 0, 51.0f, 51.0f},
        {100, 100, 49, 100.0f, 100.0f},
        {540, 400, 0, -100.0f, -100.0f},
        {540, 400, 49, -51.0f, -51.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " answer " << r.answer);
        const Character& c = Steer(r.x, r.y, 80, 100, 1, {r.answer, r.answer});
        EXPECT_EQ(c.aimX, r.aimX);
        EXPECT_EQ(c.aimY, r.aimY);
    }
}

}  // namespace
