// Match set-up and the match frame: random placement, the stage music, the
// order of a frame's steps, the countdown clamp, elimination, the end of a
// match, stage 14's ghosts and Escape.
#include "fixture.h"
#include "platform.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Args = std::vector<int>;

// Compares two records byte for byte, so every field counts, including fields StartMatch is
// expected to leave alone.
bool SameRecord(const Character& a, const Character& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A record with every field set to something StartMatch never writes.
Character Junk(int i) {
    // The coordinates are negative and differ for each i, so a record that StartMatch rewrote, or
    // one copied from another entry, no longer matches Junk(i).
    Character c;
    c.kind = 4;
    c.x = -1000 - i;
    c.y = -2000 - i;
    c.alive = 7;
    c.timer = 99;
    c.inWarp = 5;
    c.charge = 33;
    c.inZone = 6;
    c.vx = 1.25f;
    c.vy = -2.5f;
    c.aimX = 7.5f;
    c.aimY = -8.5f;
    c.friction = 2.0f;
    return c;
}

// Drives whole match frames through UpdateMatch. The helpers build a quiet four-character match
// and read the sound and Random calls back from the record.
class MatchTest : public GameTest {
protected:
    // A character that keeps still: a star at rest whose cooldown outlasts
    // any test (the player's star never dashes while the button is up).
    Character& Still(int i, int x, int y, int alive = 1) {
        Character& c = Put(i, x, y);
        c.kind = KindStar;
        // Character 0 is the player, and it dashes only when the button is down, so its timer is
        // 0. The computers get a cooldown of 100000 frames, so none of them moves by itself.
        c.timer = (i == 0) ? 0 : 100000;
        c.alive = alive;
        return c;
    }

    // Four still characters, far apart, on stage 0, in Play.
    void QuietMatch(int stage = 0) {
        g_stageIndex = stage;
        g_characterCount = 4;
        for (int i = 0; i < 4; ++i) Still(i, 160 + 100 * i, 240);
        g_survivors = 4;
        g_state = Play;
        // Handle 8 is what the fake's first successful LoadSound returns in these tests, so the
        // music calls carry 8 just as if StartMatch had loaded it.
        g_stageBgm = 8;
    }

    // Runs the frame numbered `frame`.
    void RunFrame(int frame) {
        // UpdateMatch raises the counter first, so setting frame - 1 makes the pass run as
        // `frame`. Earlier frames are not run, which is why a case can start directly at 1860.
        g_matchFrame = frame - 1;
        UpdateMatch();
    }

    // The sound calls in order, as "op handle".
    std::vector<std::string> SoundOps() const {
        std::vector<std::string> out;
        for (const fake::Call& c : fake::g_platform.calls) {
            if (c.op == "PlaySound" || c.op == "StopSound" || c.op == "ReleaseSound" ||
                c.op == "LoadSound" || c.op == "SetSoundVolume") {
                // SetSoundVolume and LoadSound carry the handle as their second argument, after
                // the volume or the buffer count. The other ops carry it first.
                const int handle = (c.op == "SetSoundVolume" || c.op == "LoadSound") ? c.args[1] : c.args[0];
                out.push_back(c.op + " " + std::to_string(handle));
            }
        }
        return out;
    }

    // The limit of each Random call, in call order, which lets a test check the order of the
    // draws.
    std::vector<int> RandomLimits() const {
        std::vector<int> out;
        for (const fake::Call& c : fake::g_platform.Ops("Random")) out.push_back(c.args[0]);
        return out;
    }
};

// ---- StartMatch ----------------------------------------------------------------------

TEST_F(MatchTest, SetUpTakesItsDrawsInOrderAndWritesEveryField) {
    // Every entry starts as junk, so any field that StartMatch fails to write stays visible.
    for (int i = 0; i < MaxCharacters; ++i) g_characters[i] = Junk(i);
    g_characters[0].kind = KindRing;  // the menu's choice
    g_characterCount = 4;
    g_forceSum = 2.5f;
    // Per character x, y; per computer then kind, timer, aimX, aimY.
    plat().scriptedRandom = {10, 20,                    //
                             30, 40, 3, 7, 0, 200,      //
                             320, 240, 6, 59, 100, 1,   //
                             0, 0, 0, 0, 150, 199};
    StartMatch();

    // Each character takes two position draws (x with limit 320, y with limit 240). Each computer
    // then draws its kind (6), timer (59), aimX and aimY (200 each). The player takes only the
    // position draws.
    const Args limits = {320, 240, 320, 240, 6, 59, 200, 200, 320, 240, 6, 59, 200, 200,
                         320, 240, 6, 59, 200, 200};
    EXPECT_EQ(RandomLimits(), limits);

    struct Want {
        int kind, x, y, timer;
        float aimX, aimY;
    };
    // Positions add 160 and 120 to the draws (10, 20 gives 170, 140; 320, 240 gives 480, 360).
    // Aims subtract 100 from the draws (0 gives -100, 200 gives 100, 1 gives -99).
    const Want want[] = {
        {KindRing, 170, 140, 0, 7.5f, -8.5f},  // the player keeps kind and aim
        {3, 190, 160, 7, -100.0f, 100.0f},
        {6, 480, 360, 59, 0.0f, -99.0f},
        {0, 160, 120, 0, 50.0f, 99.0f},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Character& c = g_characters[i];
        EXPECT_EQ(c.kind, want[i].kind);
        EXPECT_EQ(c.x, want[i].x);
        EXPECT_EQ(c.y, want[i].y);
        EXPECT_EQ(c.timer, want[i].timer);
        EXPECT_EQ(c.aimX, want[i].aimX);
        EXPECT_EQ(c.aimY, want[i].aimY);
        EXPECT_EQ(c.alive, 1);
        EXPECT_EQ(c.inWarp, 0);
        EXPECT_EQ(c.charge, 0);
        EXPECT_EQ(c.inZone, 0);
        EXPECT_EQ(c.vx, 0.0f);
        EXPECT_EQ(c.vy, 0.0f);
        EXPECT_EQ(c.friction, 1.0f);
    }
    EXPECT_EQ(g_survivors, 4);
    EXPECT_EQ(g_forceSum, 0.0f);
    EXPECT_EQ(g_state, Play);
}

TEST_F(MatchTest, SetUpLeavesTheEntriesBeyondTheCountAlone) {
    for (int count : {4, 9, 16}) {
        SCOPED_TRACE(count);
        for (int i = 0; i < MaxCharacters; ++i) g_characters[i] = Junk(i);
        g_characterCount = count;
        plat().calls.clear();
        StartMatch();
        // The player makes two position draws and each computer makes six, so four characters give
        // 2 + 6 * 3 = 20.
        EXPECT_EQ(plat().Count("Random"), 2 + 6 * (count - 1));
        EXPECT_EQ(g_survivors, count);
        for (int i = 0; i < MaxCharacters; ++i) {
            SCOPED_TRACE(i);
            if (i < count) {
                EXPECT_EQ(g_characters[i].alive, 1);
                // The placement range includes both ends, as the scripted extremes above show by
                // giving 160 and 480.
                EXPECT_GE(g_characters[i].x, 160);
                EXPECT_LE(g_characters[i].x, 480);
                EXPECT_GE(g_characters[i].y, 120);
                EXPECT_LE(g_characters[i].y, 360);
            } else {
                EXPECT_TRUE(SameRecord(g_characters[i], Junk(i)));
            }
        }
    }
}

// Starting from the menu with no stage music loaded, set-up stops the menu music and releases the
// previous stage handle (-1). It loads stage 5's track with 3 play buffers, then sets music volume
// 200 on the stage track and both jingles and effect volume 50 on the three effects.
TEST_F(MatchTest, SetUpSwitchesTheMusicAndHandsOutTheVolumesInOrder) {
    g_stageIndex = 5;
    g_bgmVolume = 200;
    g_seVolume = 50;
    StartMatch();
    const std::vector<std::string> want = {
        "StopSound " + std::to_string(g_menuBgm),
        "ReleaseSound -1",
        "LoadSound 8",
        "SetSoundVolume 8",
        "SetSoundVolume " + std::to_string(g_jingleWin),
        "SetSoundVolume " + std::to_string(g_jingleLose),
        "SetSoundVolume " + std::to_string(g_seFall),
        "SetSoundVolume " + std::to_string(g_seHit),
        "SetSoundVolume " + std::to_string(g_seWarp),
    };
    EXPECT_EQ(SoundOps(), want);
    const std::vector<fake::Call> load = plat().Ops("LoadSound");
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0].text, g_stages[5].musicPath);
    EXPECT_EQ(load[0].args[0], 3);  // play buffers
    EXPECT_EQ(g_stageBgm, 8);
    const std::vector<fake::Call> vol = plat().Ops("SetSoundVolume");
    ASSERT_EQ(vol.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(vol[k].args[0], k < 3 ? 200 : 50) << k;
    // Nothing plays at set-up; the stage music starts at frame 60.
    EXPECT_EQ(plat().Count("PlaySound"), 0);
}

// The fake hands out handles from 8 upward, and only for successful loads. Stage 2's load fails
// and gives -1, so the next handles are 9, 10 and 11. Each match releases whatever the previous
// match held, -1 included, and loads again even when the stage repeats.
TEST_F(MatchTest, EachMatchReleasesThePreviousStageMusicAndLoadsItsOwn) {
    plat().failLoads.insert(g_stages[2].musicPath);
    std::vector<int> handles;
    int held = 0;
    for (int stage : {1, 2, 3, 3, 0}) {
        SCOPED_TRACE(stage);
        g_stageIndex = stage;
        const int previous = g_stageBgm;
        plat().calls.clear();
        StartMatch();
        const std::vector<fake::Call> rel = plat().Ops("ReleaseSound");
        ASSERT_EQ(rel.size(), 1u);
        EXPECT_EQ(rel[0].args[0], previous);
        ASSERT_EQ(plat().Count("LoadSound"), 1);
        EXPECT_EQ(plat().Ops("LoadSound")[0].text, g_stages[stage].musicPath);
        // held counts the loaded stage tracks: +1 when a handle is gained and -1 when one is
        // released, so at most one is ever held.
        held += (g_stageBgm != -1) - (previous != -1);
        EXPECT_LE(held, 1);
        handles.push_back(g_stageBgm);
    }
    EXPECT_EQ(handles, (std::vector<int>{8, -1, 9, 10, 11}));
}

// A failed load leaves g_stageBgm at -1, and the volume is still set on -1. Frames 1 to 61, past
// the music start at 60, run on in Play without another load.
TEST_F(MatchTest, MatchWithoutStageMusicRunsOnSilently) {
    plat().failLoads.insert(g_stages[0].musicPath);
    StartMatch();
    EXPECT_EQ(g_stageBgm, -1);
    EXPECT_EQ(plat().Ops("SetSoundVolume")[0].args, (Args{128, -1}));
    QuietMatch();
    g_stageBgm = -1;
    for (int f = 1; f <= 61; ++f) RunFrame(f);
    EXPECT_EQ(g_matchFrame, 61);
    EXPECT_EQ(g_state, Play);
    EXPECT_EQ(plat().Count("LoadSound"), 1);  // no second try
}

// ---- the frame counter and the stage music -------------------------------------------

TEST_F(MatchTest, FirstFrameIsOneAndStageMusicStartsAtSixtyOnly) {
    QuietMatch();
    // Starting from 0, the first UpdateMatch makes frame 1.
    g_matchFrame = 0;
    std::vector<int> playedAt;
    for (int n = 1; n <= 80; ++n) {
        plat().calls.clear();
        UpdateMatch();
        if (n == 1) {
            EXPECT_EQ(g_matchFrame, 1);
        }
        for (const fake::Call& c : plat().Ops("PlaySound")) {
            // Only the stage track played looping on one buffer counts.
            if (c.args == Args{8, PLAT_PLAY_LOOP, 1}) playedAt.push_back(g_matchFrame);
        }
    }
    EXPECT_EQ(g_matchFrame, 80);
    // Among frames 1 to 80, there is exactly one music start, at frame 60.
    EXPECT_EQ(playedAt, (std::vector<int>{60}));
}

TEST_F(MatchTest, FrameCounterStopsAt1860) {
    QuietMatch();
    // At frame 1860 only the line y = 240 from x 260 to 380 is inside. The characters at 260, 300,
    // 340 and 380 all stay in, so there are still 4 survivors.
    for (int i = 0; i < 4; ++i) Still(i, 260 + 40 * i, 240);  // the last arena is one line
    RunFrame(1860);
    EXPECT_EQ(g_matchFrame, 1860);
    // Further passes stay at frame 1860.
    UpdateMatch();
    UpdateMatch();
    EXPECT_EQ(g_matchFrame, 1860);
    // The music starts only on frame 60, which is not run here.
    EXPECT_EQ(Plays(8, PLAT_PLAY_LOOP), 0);
    EXPECT_EQ(g_survivors, 4);
}

// ---- point forces of kinds and the force sum ----------------------------------------

TEST_F(MatchTest, AliveOmegaPushesAndRingPullsFromWhereTheyStand) {
    // Character 1 stands 100 to the right of character 0 on the same line, so it feels only an x
    // force. An omega pushes it away with 0.25 and a ring pulls with -0.25. A dead source on stage
    // 14, or a circle, exerts none.
    struct Case {
        int kind, alive, stage;
        float strength;  // what character 1 feels
    };
    const Case cases[] = {
        {KindOmega, 1, 0, 1.0f}, {KindRing, 1, 0, -1.0f},  {KindOmega, 0, 14, 0.0f},
        {KindRing, 0, 14, 0.0f}, {KindCircle, 1, 0, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " alive " << k.alive);
        QuietMatch(k.stage);
        // away from stage 14's block; the player exerts it like anyone
        Still(0, 200, 150, k.alive).kind = k.kind;
        Still(1, 300, 150);
        RunFrame(30);
        // the push along +x, then the star's damping 1 - 0.3
        const float push = (1.0f * 0.25f) * k.strength;
        // For the omega this is 0.25 * 0.7 = 0.175.
        EXPECT_FLOAT_EQ(g_characters[1].vx, push * (1.0f - 1.0f * 0.3f));
        EXPECT_EQ(g_characters[1].vy, 0.0f);
    }
}

// The force sum reaches the steering of the movement step: a computer circle
// (steering radius 80) turns inward when x < 80 + s + margin.
TEST_F(MatchTest, MovementSeesTheKindForcesWithANegativeSumRaisedToZero) {
    struct Case {
        int sourceKind;
        int x;
        bool turns;  // aimX replaced by 51
    };
    // Character 0 sits far off at (450, 400), so only its kind changes the sum that the circle at
    // x reads.
    const Case cases[] = {
        {KindRing, 150, true},    // sum -1 raised to 0: margin 80, 150 < 164
        {KindOmega, 170, true},   // sum 1: margin 100, 170 < 184
        {KindStar, 170, false},   // sum 0: margin 80
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sourceKind);
        QuietMatch();
        Still(0, 450, 400).kind = k.sourceKind;
        Character& c = Still(1, k.x, 240);
        c.kind = KindCircle;
        c.aimX = -100.0f;
        c.aimY = 0.0f;
        // The first draw, 1, keeps the current aim. The second draw, 0, is the inward draw that
        // turns it into aimX 51.
        plat().scriptedRandom = {1, 0};  // no re-aim; the inward aim draws 0
        RunFrame(101);                   // s = 4
        EXPECT_EQ(g_characters[1].aimX, k.turns ? 51.0f : -100.0f);
        // After the frame the sum is 0 on stage 0, whatever the kind.
        EXPECT_EQ(g_forceSum, 0.0f);
    }
}

// The sum starts at -3 with an omega in play, yet stage 0 ends at 0 and stage 8 ends at exactly
// its point area's 2. Neither the old sum nor the kind forces carry into the stage step.
TEST_F(MatchTest, ForceSumIsClearedAfterMovementBeforeTheStageAddsItsOwn) {
    struct Case {
        int stage;
        float sum;
    };
    const Case cases[] = {{0, 0.0f}, {8, 2.0f}};  // stage 8's point area pushes with 2
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stage);
        QuietMatch(k.stage);
        Still(0, 450, 400).kind = KindOmega;
        g_forceSum = -3.0f;
        RunFrame(30);
        EXPECT_EQ(g_forceSum, k.sum);
    }
}

// ---- the countdown clamp ---------------------------------------------------------------

TEST_F(MatchTest, CountdownClampsOnlyMovedCharactersAndOnlyBeforeFrame60) {
    // Before frame 60, characters that move are clamped into x 80 to 560 and y 60 to 420 (70, 430
    // becomes 80, 420; 575, 50 becomes 560, 60). Dead characters are left alone, except stage 14's
    // ghosts, which move and so are clamped. From frame 60 the clamp is off and the same spot is
    // out.
    struct Case {
        int stage, frame, x, y, alive;
        int wantX, wantY, wantAlive;
    };
    const Case cases[] = {
        {0, 1, 70, 430, 1, 80, 420, 1},
        {0, 59, 575, 50, 1, 560, 60, 1},
        {0, 30, 70, 430, 0, 70, 430, 0},    // not moved, so not clamped
        {14, 30, 70, 430, 0, 80, 420, 0},   // stage 14 moves its ghosts
        {0, 60, 575, 240, 1, 575, 240, 0},  // no clamp from frame 60: out
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << k.stage << " frame " << k.frame);
        QuietMatch(k.stage);
        Still(1, k.x, k.y, k.alive);
        RunFrame(k.frame);
        EXPECT_EQ(g_characters[1].x, k.wantX);
        EXPECT_EQ(g_characters[1].y, k.wantY);
        EXPECT_EQ(g_characters[1].alive, k.wantAlive);
    }
}

// Two characters on one point are pushed 16 apart in each direction. At frame 59 the one at 576 is
// past the 560 edge yet stays alive with no fall sound; only frame 60's unclamped pass puts it
// out.
TEST_F(MatchTest, ContactLeavesACharacterOutsideUntilFrame60) {
    QuietMatch();
    Still(1, 560, 240);
    Still(2, 560, 240);  // on one point: pushed apart along +x
    RunFrame(59);
    EXPECT_EQ(g_characters[1].x, 544);
    EXPECT_EQ(g_characters[2].x, 576);
    EXPECT_EQ(g_characters[2].alive, 1);
    EXPECT_EQ(Plays(g_seFall), 0);
    UpdateMatch();  // frame 60 moves without the clamp
    EXPECT_EQ(g_characters[2].x, 576);
    EXPECT_EQ(g_characters[2].alive, 0);
    EXPECT_EQ(g_survivors, 3);
    EXPECT_EQ(Plays(g_seFall), 1);
}

// ---- elimination and the end of the match ----------------------------------------------

TEST_F(MatchTest, BoundsOfTheShrinkingArenaLieInside) {
    // The bounds include their ends and shrink by s on every side. s = 0 keeps x 80 to 560 and y
    // 60 to 420, and s = 1 gives 81 to 559 and 61 to 419. s = 180 at frame 1860 leaves only x 260
    // to 380 on the line y = 240.
    struct Case {
        int frame, x, y;
        bool out;
    };
    const Case cases[] = {
        // s = 0
        {60, 560, 240, false}, {60, 561, 240, true},  {60, 80, 240, false},  {60, 79, 240, true},
        {60, 320, 60, false},  {60, 320, 59, true},   {60, 320, 420, false}, {60, 320, 421, true},
        {69, 560, 240, false}, {69, 561, 240, true},
        // s = 1
        {70, 559, 240, false}, {70, 560, 240, true},  {70, 81, 240, false},  {70, 80, 240, true},
        {70, 200, 61, false},  {70, 200, 60, true},   {70, 200, 419, false}, {70, 200, 420, true},
        // s = 180: only the line y = 240 from x 260 to 380 is left
        {1860, 380, 240, false}, {1860, 381, 240, true}, {1860, 260, 240, false},
        {1860, 259, 240, true},  {1860, 380, 239, true}, {1860, 260, 241, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << k.frame << " at " << k.x << "," << k.y);
        QuietMatch();
        Still(0, 320, 240);
        Still(1, k.x, k.y);
        Still(2, 0, 0, 0);  // out of play already
        Still(3, 0, 0, 0);
        // Characters 2 and 3 are already out, so 3 remain.
        g_survivors = 3;
        plat().calls.clear();
        RunFrame(k.frame);
        EXPECT_EQ(g_characters[1].alive, k.out ? 0 : 1);
        EXPECT_EQ(g_survivors, k.out ? 2 : 3);
        EXPECT_EQ(Plays(g_seFall), k.out ? 1 : 0);
        // On stage 0, a character that goes out keeps its position.
        EXPECT_EQ(g_characters[1].x, k.x);  // left where it went out
        EXPECT_EQ(g_characters[1].y, k.y);
        EXPECT_EQ(g_state, Play);
    }
}

// With three alive, the match goes to Result once fewer than two remain; one survivor or none both
// end it. The sounds come in order: the stage music at frame 60, one fall per character out, then
// the music stop on Result.
TEST_F(MatchTest, MatchEndsWhenFewerThanTwoRemain) {
    struct Case {
        std::vector<int> out;  // of characters 0, 1, 2 (3 is out of play)
        int survivors, state;
    };
    const Case cases[] = {
        {{1}, 2, Play},
        {{1, 2}, 1, Result},
        {{0}, 2, Play},
        {{0, 1, 2}, 0, Result},  // "Draw!"
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.out.size());
        QuietMatch();
        Still(0, 200, 240);
        Still(1, 300, 240);
        Still(2, 400, 240);
        Still(3, 0, 0, 0);
        for (int i : k.out) {
            g_characters[i].x = 600;
            // The characters put out are spaced 120 apart in y, so they do not touch each other.
            g_characters[i].y = 100 + 120 * i;  // out, and apart
        }
        g_survivors = 3;
        plat().calls.clear();
        RunFrame(60);
        EXPECT_EQ(g_survivors, k.survivors);
        EXPECT_EQ(g_state, k.state);
        std::vector<std::string> want = {"PlaySound 8"};
        for (size_t n = 0; n < k.out.size(); ++n) want.push_back("PlaySound " + std::to_string(g_seFall));
        if (k.state == Result) want.push_back("StopSound 8");
        EXPECT_EQ(SoundOps(), want);
        EXPECT_EQ(plat().calls.back().op, "KeyState");  // Escape is read last
    }
}

// ---- stage 14: ghosts ------------------------------------------------------------------

TEST_F(MatchTest, GhostsAreMovedOnStage14Only) {
    struct Case {
        int stage, wantX;
    };
    const Case cases[] = {{0, 200}, {14, 207}};  // 10 damped by 0.3, then truncated
    // A dead character with vx 10 moves only on stage 14: 10 * 0.7 = 7, so it ends at x 207, while
    // on stage 0 it stays at 200.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stage);
        QuietMatch(k.stage);
        Still(1, 200, 150, 0).vx = 10.0f;
        RunFrame(30);
        EXPECT_EQ(g_characters[1].x, k.wantX);
    }
}

// On stage 14, anyone who leaves the arena is put back at (320, 240) with a fall sound. Only an
// alive character lowers g_survivors, and it becomes a ghost.
TEST_F(MatchTest, Stage14PutsEveryExitBackInTheCentreButCountsItOnce) {
    QuietMatch(14);
    Still(0, 160, 100);
    Still(1, 600, 240, 0).vx = 0.0f;  // a ghost outside
    Still(2, 460, 100);
    Still(3, 100, 400);
    g_survivors = 3;
    RunFrame(60);
    EXPECT_EQ(g_characters[1].x, 320);
    EXPECT_EQ(g_characters[1].y, 240);
    EXPECT_EQ(g_survivors, 3);
    EXPECT_EQ(Plays(g_seFall), 1);

    // An alive character goes out: counted, and put in the centre too.
    g_characters[1].x = 30;  // and the ghost again
    g_characters[2].y = 430;
    UpdateMatch();
    EXPECT_EQ(g_characters[1].x, 320);
    EXPECT_EQ(g_characters[1].y, 240);
    EXPECT_EQ(g_characters[2].x, 320);
    EXPECT_EQ(g_characters[2].y, 240);
    EXPECT_EQ(g_characters[2].alive, 0);
    EXPECT_EQ(g_survivors, 2);
    EXPECT_EQ(Plays(g_seFall), 3);

    // Now a ghost itself: out again, sound again, no count.
    g_characters[2].y = 470;
    UpdateMatch();
    EXPECT_EQ(g_characters[2].y, 240);
    EXPECT_EQ(g_survivors, 2);
    EXPECT_EQ(Plays(g_seFall), 4);
    EXPECT_EQ(g_state, Play);
}

// ---- Escape ----------------------------------------------------------------------------

TEST_F(MatchTest, EscapeAsksForTheMenuAndLeavesTheStateForThisPass) {
    // Escape sets the latch and clears g_menuReady but leaves g_state alone for this pass. With a
    // single survivor, the same pass still switches to Result.
    struct Case {
        int escape;
        bool ends;
        int state, latch, menuReady;
    };
    const Case cases[] = {
        {0, false, Play, 0, 1},
        {1, false, Play, 1, 0},
        {1, true, Result, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "escape " << k.escape << " ends " << k.ends);
        QuietMatch();
        g_escapeLatch = 0;
        g_menuReady = 1;
        // One survivor makes this pass end the match.
        if (k.ends) g_survivors = 1;
        plat().escape = k.escape;
        RunFrame(30);
        EXPECT_EQ(g_state, k.state);
        EXPECT_EQ(g_escapeLatch, k.latch);
        EXPECT_EQ(g_menuReady, k.menuReady);
    }
}

}  // namespace
