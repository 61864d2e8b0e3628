// Character movement: acceleration, damping, the position step and the cap,
// the diamond's charge, the star's dash, and when the mouse and the computer
// steering are consulted.
#include "fixture.h"
#include "platform.h"

#include <deque>
#include <string>
#include <vector>

namespace {

// Helpers that place one character and run MoveCharacter on it, while the fake platform records
// the input and random calls made.
class MovementTest : public GameTest {
protected:
    // The player's character of the given kind at (x, y), at rest.
    Character& Player(int kind, int x, int y) {
        Character& c = Put(0, x, y);
        c.kind = kind;
        return c;
    }

    // A computer character at the centre, where no edge turns its aim; the
    // arena is past its countdown.
    Character& Computer(int i, int kind, float aimX = 0.0f, float aimY = 0.0f) {
        Character& c = Put(i, 320, 240);
        c.kind = kind;
        c.aimX = aimX;
        c.aimY = aimY;
        g_matchFrame = 100;
        return c;
    }

    void Pointer(int x, int y, int buttons = 0) {
        plat().mouseX = x;
        plat().mouseY = y;
        plat().buttons = buttons;
    }

    // The input and steering operations of one MoveCharacter call, in order.
    std::vector<std::string> InputOps(int i) {
        // Clears the recorded calls so only this MoveCharacter call's operations are listed.
        plat().calls.clear();
        MoveCharacter(i);
        std::vector<std::string> out;
        for (const fake::Call& call : plat().calls) {
            if (call.op == "MousePos" || call.op == "MouseButtons") out.push_back(call.op);
            // A Random call whose first argument is 15 is logged as Steer; all other Random calls
            // are left out.
            if (call.op == "Random" && call.args[0] == 15) out.push_back("Steer");
        }
        return out;
    }

    bool Steered(int i) {
        for (const std::string& op : InputOps(i)) {
            if (op == "Steer") return true;
        }
        return false;
    }
};

// ---- acceleration and damping ------------------------------------------------------

TEST_F(MovementTest, SteadyPullApproachesTheKindsTerminalSpeed) {
    struct Row { int kind; float terminal; };
    // A steady pull makes v = (v + a) * factor converge to a * factor / (1 - factor). For the
    // circle, a = 3 and factor = 0.85 give 17, the same a and factor the cap test traces.
    const Row rows[] = {{KindCircle, 17.0f}, {KindTriangle, 66.5f}, {KindSquare, 10.0f},
                        {KindOmega, 22.5f}, {KindRing, 12.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        Character& c = Player(r.kind, 100, 240);
        Pointer(100000, 240);  // straight to the right for the whole run
        // 400 frames are enough for the speed to settle within 1e-3 of its limit.
        for (int f = 0; f < 400; ++f) MoveCharacter(0);
        EXPECT_NEAR(c.vx, r.terminal, 1e-3);
        EXPECT_EQ(c.vy, 0.0f);
        EXPECT_EQ(c.y, 240);
    }
}

TEST_F(MovementTest, TriangleOnIceIsHeldAtTheCapAfterMovingByItsWholeSpeed) {
    Character& c = Player(KindTriangle, 100, 240);
    c.friction = 0.5f;
    Pointer(100000, 240);
    for (int f = 0; f < 399; ++f) MoveCharacter(0);
    // By now the triangle is already held at the cap of 100.
    ASSERT_EQ(c.vx, 100.0f);
    const int before = c.x;
    MoveCharacter(0);  // (100 + 3.5) * 0.975 = 100.9125 moves 100, then the cap
    EXPECT_EQ(c.x - before, 100);
    EXPECT_EQ(c.vx, 100.0f);
}

TEST_F(MovementTest, DirectionGoesFromTheCentreTowardThePointerOrTheAim) {
    // One frame from rest for a circle gives 3 * 0.85 = 2.55 along the unit direction. A (3, 4)
    // offset gives (0.6, 0.8) * 2.55 = (1.53, 2.04).
    struct Row { bool player; int px, py; float aimX, aimY; float vx, vy; };
    const Row rows[] = {
        {true, 100, 100, 0, 0, 2.55f, 0.0f},        // pointer on the centre: +x
        {true, 103, 104, 0, 0, 1.53f, 2.04f},
        {true, 97, 96, 0, 0, -1.53f, -2.04f},
        {true, 100, 50, 0, 0, 0.0f, -2.55f},
        {true, -5000, 100, 0, 0, -2.55f, 0.0f},     // outside the window still steers
        {false, 0, 0, 0.0f, 0.0f, 2.55f, 0.0f},     // a zero aim: +x
        {false, 0, 0, 30.0f, -40.0f, 1.53f, -2.04f},
        {false, 0, 0, -100.0f, 0.0f, -2.55f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.player << " " << r.px << "," << r.py << " aim "
                                        << r.aimX << "," << r.aimY);
        Character* c;
        if (r.player) {
            c = &Player(KindCircle, 100, 100);
            Pointer(r.px, r.py);
        } else {
            c = &Computer(1, KindCircle, r.aimX, r.aimY);
            plat().scriptedRandom = {1};  // no re-aim
        }
        MoveCharacter(r.player ? 0 : 1);
        EXPECT_NEAR(c->vx, r.vx, 1e-5);
        EXPECT_NEAR(c->vy, r.vy, 1e-5);
        if (r.player) {
            EXPECT_EQ(g_mouseX, r.px);
            EXPECT_EQ(g_mouseY, r.py);
        }
    }
}

// ---- position step and cap -------------------------------------------------------------

TEST_F(MovementTest, PositionTakesOnlyTheTruncatedVelocityEachFrame) {
    // A star that never dashes only glides; friction 0 keeps its velocity as
    // it is, so the position step shows alone.
    const struct { float v; int perFrame; } rows[] = {
        {0.9f, 0}, {-0.9f, 0}, {-1.5f, -1}, {1.5f, 1}, {-2.99f, -2}};
    // The step truncates toward zero, not down: -0.9 gives 0 and -2.99 gives -2.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v);
        Character& c = Player(KindStar, 300, 200);
        c.friction = 0.0f;
        // A timer of 100 keeps the star from dashing in these 10 frames, so only the glide acts.
        c.timer = 100;
        c.vx = r.v;
        c.vy = r.v;
        for (int f = 0; f < 10; ++f) MoveCharacter(0);
        EXPECT_EQ(c.x, 300 + 10 * r.perFrame);
        EXPECT_EQ(c.y, 200 + 10 * r.perFrame);
        EXPECT_EQ(c.vx, r.v);
    }
}

// Velocity is damped first, then the position moves by its whole truncated value, then the
// velocity is clamped to ±100. With vy = 120: 120 * 0.85 = 102 moves 102, then becomes 100.
TEST_F(MovementTest, FastVelocityMovesByItsWholeValueBeforeTheCap) {
    struct Row { float vx0, vy0; int dx, dy; float vx, vy; };
    const Row rows[] = {
        {150.0f, 120.0f, 130, 102, 100.0f, 100.0f},       // (150 + 3) * 0.85 = 130.05
        {-150.0f, -120.0f, -124, -102, -100.0f, -100.0f}, // (-150 + 3) * 0.85 = -124.95
        {110.0f, 0.0f, 96, 0, 96.05f, 0.0f},              // damped below the cap: kept
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.vx0);
        Character& c = Player(KindCircle, 300, 200);
        Pointer(100000, 200);
        c.vx = r.vx0;
        c.vy = r.vy0;
        MoveCharacter(0);
        EXPECT_EQ(c.x, 300 + r.dx);
        EXPECT_EQ(c.y, 200 + r.dy);
        EXPECT_FLOAT_EQ(c.vx, r.vx);
        EXPECT_FLOAT_EQ(c.vy, r.vy);
    }
}

// ---- diamond: charge and boost ------------------------------------------------------------

TEST_F(MovementTest, DiamondPlayerHoldingChargesToSixtyThenBoostsDown) {
    // While the button is held the charge rises by 1 per frame up to 60. A full charge starts a
    // boost: timer and charge count down together from 60, then charging starts again while held.
    Character& c = Player(KindDiamond, 300, 240);
    Pointer(100000, 240, PLAT_MOUSE_LEFT);
    for (int f = 1; f <= 125; ++f) {
        SCOPED_TRACE(f);
        // Zeroing vx each frame makes vx show only this frame's acceleration times 0.85.
        c.vx = 0.0f;
        MoveCharacter(0);
        int charge, timer;
        if (f <= 60) {
            charge = f, timer = 0;
        } else if (f <= 120) {
            charge = 121 - f, timer = 121 - f;  // boost: 60, 59, ..., 1
        } else {
            charge = f - 120, timer = 0;        // charging again at once
        }
        ASSERT_EQ(c.charge, charge);
        ASSERT_EQ(c.timer, timer);
        // The acceleration follows the charge of this frame: 1.5 + charge / 20.
        ASSERT_NEAR(c.vx, (1.5 + 0.05 * charge) * 0.85, 1e-5);
    }
}

TEST_F(MovementTest, DiamondReleaseBoostsForTheChargeAndIgnoresPressesDuringIt) {
    struct Frame { int charge, timer; };
    // The button is held for frames 1..20 and released at frame 21, which starts a 20-frame boost.
    // With pressDuringBoost, the button is also held in frames 22..40, and the results must not
    // change.
    auto run = [&](bool pressDuringBoost) {
        // Each run starts from a clean fake platform so its pointer and calls don't carry over.
        fake::Reset();
        Character& c = Player(KindDiamond, 300, 240);
        std::vector<Frame> out;
        for (int f = 1; f <= 45; ++f) {
            const bool held = f <= 20 || (pressDuringBoost && f >= 22 && f <= 40);
            Pointer(100000, 240, held ? PLAT_MOUSE_LEFT : 0);
            MoveCharacter(0);
            out.push_back({c.charge, c.timer});
        }
        return out;
    };
    for (bool press : {false, true}) {
        SCOPED_TRACE(press);
        const std::vector<Frame> frames = run(press);
        EXPECT_EQ(frames[19].charge, 20);
        EXPECT_EQ(frames[19].timer, 0);
        for (int f = 21; f <= 40; ++f) {  // the boost: 20 frames, charge 20 down to 1
            EXPECT_EQ(frames[f - 1].charge, 41 - f) << f;
            EXPECT_EQ(frames[f - 1].timer, 41 - f) << f;
        }
        for (int f = 41; f <= 45; ++f) {
            EXPECT_EQ(frames[f - 1].charge, 0) << f;
            EXPECT_EQ(frames[f - 1].timer, 0) << f;
        }
    }
}

TEST_F(MovementTest, DiamondComputerChargesInAPeriodOf120AfterItsStartTimer) {
    // 1, 2, ..., 60, 60, 59, ..., 1
    std::vector<int> cycle;
    for (int k = 1; k <= 60; ++k) cycle.push_back(k);
    for (int k = 60; k >= 1; --k) cycle.push_back(k);

    for (int start : {0, 1, 5, 59}) {
        SCOPED_TRACE(start);
        fake::Reset();
        // The character is recentred after every frame so only its charge cycle is measured.
        Character& c = Computer(1, KindDiamond, 10.0f, 0.0f);
        c.timer = start;
        const int first = start > 0 ? start : 1;  // the frame in which the timer reaches 0
        for (int f = 1; f <= first + 250; ++f) {
            MoveCharacter(1);
            c.x = 320;  // keep it off the edges
            c.y = 240;
            // At f = first the charge is cycle[0] = 1. It then repeats every 120 frames.
            const int want = f < first ? 0 : cycle[(f - first) % 120];
            ASSERT_EQ(c.charge, want) << "frame " << f;
        }
    }
}

// ---- star: dash -------------------------------------------------------------------------------

TEST_F(MovementTest, StarPlayerWithoutButtonOnlyGlides) {
    // The rows fit factor = 1 - 0.3 * friction: 1.0 gives 0.7, 0.5 gives 0.85 and 2.0 gives 0.4.
    const struct { float friction, factor; } rows[] = {{1.0f, 0.7f}, {0.5f, 0.85f}, {2.0f, 0.4f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.friction);
        Character& c = Player(KindStar, 300, 200);
        c.friction = r.friction;
        c.vx = 10.0f;
        c.vy = -20.0f;
        // A value the fake pointer never reports shows that a star with the button up leaves the
        // pointer unread.
        g_mouseX = -7;
        Pointer(100000, 200, 0);
        plat().calls.clear();
        MoveCharacter(0);
        EXPECT_NEAR(c.vx, 10.0f * r.factor, 1e-5);
        EXPECT_NEAR(c.vy, -20.0f * r.factor, 1e-5);
        EXPECT_EQ(c.timer, 0);
        EXPECT_EQ(plat().Count("MousePos"), 0);
        EXPECT_EQ(g_mouseX, -7);
    }
}

TEST_F(MovementTest, StarDashesEvery31FramesAfterItsTimerRunsOut) {
    struct Row { bool player; int start; };
    const Row rows[] = {{true, 0}, {false, 0}, {false, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.player ? "player " : "computer ") << r.start);
        fake::Reset();
        const int i = r.player ? 0 : 1;
        Character& c = r.player ? Player(KindStar, 300, 240) : Computer(1, KindStar, 50.0f, 0.0f);
        c.timer = r.start;
        Pointer(100000, 240, PLAT_MOUSE_LEFT);
        // Eight scripted ones, enough random values for the four dashes of the computer rows.
        plat().scriptedRandom = std::deque<int>(8, 1);  // never a re-aim
        std::vector<int> dashes, reads;
        for (int f = 1; f <= 100; ++f) {
            const float before = c.vx;
            plat().calls.clear();
            MoveCharacter(i);
            c.x = 320;
            c.y = 240;
            // A dash frame sets the timer to 30. Here both the pointer and the aim point along +x,
            // so the dash adds 50 to vx before the 0.7 damping.
            if (c.timer == 30) {
                dashes.push_back(f);
                EXPECT_NEAR(c.vx, (before + 50.0f) * 0.7f, 1e-4) << f;
            } else {
                EXPECT_FLOAT_EQ(c.vx, before * 0.7f) << f;
            }
            const bool read = r.player ? plat().Count("MousePos") > 0 : plat().Count("Random") > 0;
            if (read) reads.push_back(f);
        }
        // The timer counts 30 down to 0 between dashes, so they come 31 frames apart, starting one
        // frame after the starting timer runs out.
        const std::vector<int> want = {r.start + 1, r.start + 32, r.start + 63, r.start + 94};
        EXPECT_EQ(dashes, want);
        EXPECT_EQ(reads, want);  // the pointer or the steering only on a dash
    }
}

// ---- what is read, and when ----------------------------------------------------------------

TEST_F(MovementTest, PlayerReadsPointerAndButtonOnlyWhereItsKindNeedsThem) {
    using V = std::vector<std::string>;
    struct Row { int kind; int timer; int buttons; V ops; };
    // A circle or ring reads only the pointer, and a diamond reads the pointer and then the
    // button. A star reads the button first and the pointer only when pressed, and reads neither
    // while its timer runs.
    const Row rows[] = {
        {KindCircle, 0, PLAT_MOUSE_LEFT, V{"MousePos"}},
        {KindRing, 0, 0, V{"MousePos"}},
        {KindDiamond, 0, 0, V{"MousePos", "MouseButtons"}},
        {KindDiamond, 7, PLAT_MOUSE_LEFT, V{"MousePos", "MouseButtons"}},
        {KindStar, 0, PLAT_MOUSE_LEFT, V{"MouseButtons", "MousePos"}},
        {KindStar, 0, 0, V{"MouseButtons"}},
        {KindStar, 5, PLAT_MOUSE_LEFT, V{}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " timer " << r.timer << " buttons " << r.buttons);
        Character& c = Player(r.kind, 300, 200);
        c.timer = r.timer;
        // The diamond row with timer 7 also has charge 7, as during a boost. The button is still
        // read then.
        c.charge = r.timer;
        Pointer(400, 200, r.buttons);
        EXPECT_EQ(InputOps(0), r.ops);
    }
}

TEST_F(MovementTest, ComputerSteersEveryFrameExceptTheStarWhichSteersOnDashesOnly) {
    // Runs the check for every kind index from 0 to KindCount - 1.
    for (int kind = 0; kind < KindCount; ++kind) {
        SCOPED_TRACE(kind);
        fake::Reset();
        Character& c = Computer(1, kind, 40.0f, 10.0f);
        std::vector<int> frames;
        for (int f = 1; f <= 62; ++f) {
            if (Steered(1)) frames.push_back(f);
            c.x = 320;
            c.y = 240;
        }
        if (kind == KindStar) {
            // Starting from timer 0, a star steers only on its dash frames, 31 apart.
            EXPECT_EQ(frames, (std::vector<int>{1, 32}));
        } else {
            EXPECT_EQ(frames.size(), 62u);
        }
    }
}

TEST_F(MovementTest, ComputerSteersWithTheRadiusOfItsKind) {
    // One radius per kind index, in the order of the kind values.
    const int radius[KindCount] = {80, 100, 60, 80, 120, 80, 60};
    g_matchFrame = 60;  // no shrink: the left margin ends at 80 + radius
    for (int kind = 0; kind < KindCount; ++kind) {
        for (int inside : {1, 0}) {
            SCOPED_TRACE(testing::Message() << kind << (inside ? " inside" : " outside"));
            // With inside set, x = 80 + radius - 1 falls within the margin and the edge turns the
            // aim. At exactly 80 + radius it does not; for kind 0 that is x = 159 against 160.
            Character& c = Put(1, 80 + radius[kind] - inside, 240);
            c.kind = kind;
            c.aimX = -30.0f;
            plat().scriptedRandom = {1, 7};  // no re-aim; 7 for an inward aim
            MoveCharacter(1);
            // Inside the margin, the edge replaces the outward aim with a positive one; outside,
            // the aim stays at -30.
            EXPECT_EQ(c.aimX, inside ? 58.0f : -30.0f);
            // Drops any unused scripted values so the next case starts fresh.
            plat().scriptedRandom.clear();
        }
    }
}

}  // namespace
