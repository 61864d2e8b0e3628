// Contact between characters: the contact test, the separation along the
// line between the centres, the velocity exchange with its hit sound, the
// ghosts of the last stage, and the pair order within one call.
#include "fixture.h"
#include "platform.h"

#include <vector>

namespace {

class ContactTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        g_characterCount = 2;
        g_stageIndex = 0;
        g_matchFrame = 100;
    }
};

struct Body { int x, y; float vx, vy; };

TEST_F(ContactTest, PairWithinThirtyPixelsIsPushedApartAlongTheLine) {
    struct Row { Body i, j; int ix, iy, jx, jy; bool contact; };
    const Row rows[] = {
        {{100, 100, 0, 0}, {110, 100, 0, 0}, 89, 100, 121, 100, true},
        {{100, 100, 0, 0}, {107, 100, 0, 0}, 87, 100, 119, 100, true},
        {{107, 100, 0, 0}, {100, 100, 0, 0}, 120, 100, 88, 100, true},  // midpoint nearer i
        {{100, 100, 0, 0}, {110, 110, 0, 0}, 94, 94, 116, 116, true},
        {{100, 100, 0, 0}, {130, 100, 0, 0}, 99, 100, 131, 100, true},  // exactly 30 apart
        {{100, 100, 0, 0}, {131, 100, 0, 0}, 100, 100, 131, 100, false},
        {{100, 100, 0, 0}, {130, 101, 0, 0}, 100, 100, 130, 101, false},  // squared 901
        {{100, 100, 0, 0}, {122, 121, 0, 0}, 100, 100, 122, 121, false},
        // in contact, yet the truncated push leaves both where they are
        {{100, 100, 0, 0}, {118, 124, 0, 0}, 100, 100, 118, 124, true},
        {{100, 100, 0, 0}, {120, 122, 0, 0}, 100, 100, 120, 122, true},
        {{100, 100, 0, 0}, {125, 114, 0, 0}, 99, 100, 125, 114, true},
        // on one point the velocity difference, truncated, gives the line
        {{200, 200, 1, 1}, {200, 200, 1, 1}, 184, 200, 216, 200, true},
        {{200, 200, 1.0f, 0}, {200, 200, 0, 0}, 216, 200, 184, 200, true},
        {{200, 200, 0.5f, 0}, {200, 200, 0, 0}, 184, 200, 216, 200, true},
        {{200, 200, 0, 0.5f}, {200, 200, 0, -0.7f}, 200, 216, 200, 184, true},
    };
    for (const Row& r : rows) {
        // Frames 1 to 4 only separate; from frame 5 on the pair also trades
        // speed and plays the hit sound, with the same separation.
        for (int frame : {1, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << ": (" << r.i.x << "," << r.i.y
                                            << ") (" << r.j.x << "," << r.j.y << ")");
            Character& a = Put(0, r.i.x, r.i.y, r.i.vx, r.i.vy);
            Character& b = Put(1, r.j.x, r.j.y, r.j.vx, r.j.vy);
            g_matchFrame = frame;
            plat().calls.clear();
            ResolveContacts();
            EXPECT_EQ(a.x, r.ix);
            EXPECT_EQ(a.y, r.iy);
            EXPECT_EQ(b.x, r.jx);
            EXPECT_EQ(b.y, r.jy);
            EXPECT_EQ(Plays(g_seHit), frame >= 5 && r.contact ? 1 : 0);
            if (frame <= 4 || !r.contact) {
                EXPECT_EQ(a.vx, r.i.vx);
                EXPECT_EQ(a.vy, r.i.vy);
                EXPECT_EQ(b.vx, r.j.vx);
                EXPECT_EQ(b.vy, r.j.vy);
            }
        }
    }
}

TEST_F(ContactTest, ExchangeReversesAndDoublesTheDifferenceAlongTheLine) {
    struct Row { const char* what; Body i, j; Body iAfter, jAfter; };
    const Row rows[] = {
        {"head-on", {100, 100, 4, 0}, {120, 100, -2, 0}, {94, 100, -5, 0}, {126, 100, 7, 0}},
        {"one at rest", {100, 100, 3, 0}, {120, 100, 0, 0}, {94, 100, -1.5f, 0}, {126, 100, 4.5f, 0}},
        {"across kept", {100, 100, 3, 4}, {120, 100, 0, 0}, {94, 100, -1.5f, 4}, {126, 100, 4.5f, 0}},
        {"moving apart", {100, 100, -2, 0}, {120, 100, 2, 0}, {94, 100, 4, 0}, {126, 100, -4, 0}},
        {"diagonal", {100, 100, 2, 2}, {110, 110, -1, 0}, {94, 94, -1.75f, -1.75f},
         {116, 116, 2.75f, 3.75f}},
        {"j behind i", {120, 100, 0, 0}, {100, 100, 3, 0}, {126, 100, 4.5f, 0}, {94, 100, -1.5f, 0}},
        {"both at rest", {100, 100, 0, 0}, {120, 100, 0, 0}, {94, 100, 0, 0}, {126, 100, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Character& a = Put(0, r.i.x, r.i.y, r.i.vx, r.i.vy);
        Character& b = Put(1, r.j.x, r.j.y, r.j.vx, r.j.vy);
        plat().calls.clear();
        ResolveContacts();
        EXPECT_EQ(a.x, r.iAfter.x);
        EXPECT_EQ(a.y, r.iAfter.y);
        EXPECT_EQ(b.x, r.jAfter.x);
        EXPECT_EQ(b.y, r.jAfter.y);
        EXPECT_NEAR(a.vx, r.iAfter.vx, 1e-5);
        EXPECT_NEAR(a.vy, r.iAfter.vy, 1e-5);
        EXPECT_NEAR(b.vx, r.jAfter.vx, 1e-5);
        EXPECT_NEAR(b.vy, r.jAfter.vy, 1e-5);
        EXPECT_EQ(Plays(g_seHit), 1);
    }
}

TEST_F(ContactTest, KickOfTheSecondCharacterFollowsTheReversedAngle) {
    // Head-on along x: j's kick is taken along theta + pi in single precision,
    // whose sine is sin(3.1415927f) = -8.742278e-8 rather than 0, so a trace of
    // it lands across the line. The along-line parts come out exact.
    Character& a = Put(0, 100, 100, 4.0f, 0.0f);
    Character& b = Put(1, 120, 100, -2.0f, 0.0f);
    ResolveContacts();
    EXPECT_EQ(a.vx, -5.0f);
    EXPECT_EQ(b.vx, 7.0f);
    EXPECT_EQ(a.vy, -2.62268316e-07f);
    EXPECT_EQ(b.vy, 2.62268316e-07f);
}

TEST_F(ContactTest, ExchangeTakesPlaceEvenWithoutAHitSound) {
    g_seHit = -1;
    Character& a = Put(0, 100, 100, 4.0f, 0.0f);
    Character& b = Put(1, 120, 100, -2.0f, 0.0f);
    ResolveContacts();
    EXPECT_NEAR(a.vx, -5.0f, 1e-5);
    EXPECT_NEAR(b.vx, 7.0f, 1e-5);
}

TEST_F(ContactTest, GhostsTouchOnlyAliveCharactersAndOnlyOnTheLastStage) {
    struct Row { int stage; int iAlive, jAlive; bool contact; };
    const Row rows[] = {
        {14, 1, 1, true}, {14, 0, 1, true}, {14, 1, 0, true}, {14, 0, 0, false},
        {3, 1, 1, true},  {3, 0, 1, false}, {3, 1, 0, false}, {0, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "stage " << r.stage << " alive " << r.iAlive << r.jAlive);
        g_stageIndex = r.stage;
        Character& a = Put(0, 100, 100, 4.0f, 0.0f);
        Character& b = Put(1, 120, 100, -2.0f, 0.0f);
        a.alive = r.iAlive;
        b.alive = r.jAlive;
        plat().calls.clear();
        ResolveContacts();
        EXPECT_EQ(a.x, r.contact ? 94 : 100);
        EXPECT_EQ(b.x, r.contact ? 126 : 120);
        EXPECT_NEAR(a.vx, r.contact ? -5.0f : 4.0f, 1e-5);
        EXPECT_NEAR(b.vx, r.contact ? 7.0f : -2.0f, 1e-5);
        EXPECT_EQ(Plays(g_seHit), r.contact ? 1 : 0);
    }
}

TEST_F(ContactTest, LaterPairsStartFromWhatEarlierPairsLeft) {
    // 100, 110, 125: (0, 1) gives 89 and 121; (0, 2) is then 36 apart; (1, 2)
    // gives 107 and 139, leaving 0 and 1 in contact for the next frame.
    g_characterCount = 3;
    Put(0, 100, 100);
    Put(1, 110, 100);
    Put(2, 125, 100);
    ResolveContacts();
    EXPECT_EQ(g_characters[0].x, 89);
    EXPECT_EQ(g_characters[1].x, 107);
    EXPECT_EQ(g_characters[2].x, 139);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(g_characters[k].y, 100);
    EXPECT_EQ(Plays(g_seHit), 2);
}

TEST_F(ContactTest, DeadFirstCharacterSkipsItsRowButLaterPairsGoOn) {
    g_characterCount = 3;
    g_stageIndex = 3;
    Put(0, 100, 100).alive = 0;
    Put(1, 110, 100);
    Put(2, 125, 100);
    ResolveContacts();
    EXPECT_EQ(g_characters[0].x, 100);
    EXPECT_EQ(g_characters[1].x, 101);  // 110 + 7 - 16
    EXPECT_EQ(g_characters[2].x, 133);  // 110 + 7 + 16
}

TEST_F(ContactTest, OnlyTheCharactersOfTheMatchAreLookedAt) {
    Put(0, 100, 100);
    Put(1, 300, 300);
    Put(2, 105, 100);  // beyond the count of 2
    ResolveContacts();
    EXPECT_EQ(g_characters[0].x, 100);
    EXPECT_EQ(g_characters[2].x, 105);

    g_characterCount = 1;
    Put(1, 105, 100);
    ResolveContacts();
    EXPECT_EQ(g_characters[0].x, 100);
    EXPECT_EQ(g_characters[1].x, 105);
    EXPECT_EQ(plat().Count("PlaySound"), 0);
}

}  // namespace
