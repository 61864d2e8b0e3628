// The menu step: hit boxes, repeat rules, limits and wraps, the start box,
// Escape and its latch, and the volume changes.
#include "fixture.h"
#include "platform.h"

#include <array>
#include <vector>

namespace {

// The five settings the arrows change, in the order kind, count, stage,
// music volume, effect volume.
using Settings = std::array<int, 5>;

// One clickable arrow on the menu: pressing inside the box adds delta to the setting at index
// field. The x and y ranges include both ends, as the corner test checks.
struct Arrow {
    const char* name;
    int x1, x2, y1, y2;  // both ends inside
    int field;           // index into Settings
    int delta;
};

// Each setting has a left arrow with delta -1 and a right arrow with delta +1. The tests loop over
// all ten entries, so a new arrow added here is checked by every loop over kArrows.
const Arrow kArrows[] = {
    {"kind<-", 240, 271, 96, 127, 0, -1},    {"kind->", 352, 383, 96, 127, 0, +1},
    {"count<-", 276, 307, 160, 191, 1, -1},  {"count->", 376, 423, 160, 191, 1, +1},
    {"stage<-", 32, 63, 224, 255, 2, -1},    {"stage->", 332, 363, 224, 255, 2, +1},
    {"music<-", 188, 219, 288, 319, 3, -1},  {"music->", 276, 355, 288, 319, 3, +1},
    {"effects<-", 188, 219, 352, 383, 4, -1}, {"effects->", 276, 355, 352, 383, 4, +1},
};

// Linear search by name. An unknown name records a non-fatal failure and returns the first arrow,
// so the test goes on and reports the rest.
const Arrow& FindArrow(const std::string& name) {
    for (const Arrow& a : kArrows) {
        if (name == a.name) return a;
    }
    ADD_FAILURE() << "no arrow " << name;
    return kArrows[0];
}

// Every test starts in the Menu state with g_menuReady at 1, on top of whatever GameTest::SetUp
// prepares.
class MenuTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        g_state = Menu;
        g_menuReady = 1;
    }

    // Reads the five globals in the Settings order, so one comparison against a Settings value
    // catches a change to any of them.
    static Settings Current() {
        return {g_characters[0].kind, g_characterCount, g_stageIndex, g_bgmVolume, g_seVolume};
    }
    // Writes the globals in the same order that Current reads them, so Set followed by Current
    // gives back the same array.
    static void Set(const Settings& s) {
        g_characters[0].kind = s[0];
        g_characterCount = s[1];
        g_stageIndex = s[2];
        g_bgmVolume = s[3];
        g_seVolume = s[4];
    }

    // One menu pass with the left button held at (x, y).
    void Hold(int x, int y) {
        // g_holdFrames is not touched here, so consecutive Hold calls form one continuous press
        // until Release.
        plat().mouseX = x;
        plat().mouseY = y;
        plat().buttons = PLAT_MOUSE_LEFT;
        UpdateMenu();
    }
    // Holds the integer centre of the box; for kind<- that is ((240 + 271) / 2, (96 + 127) / 2) =
    // (255, 111).
    void Hold(const Arrow& a) { Hold((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2); }

    // A press that did nothing: settings as before, no click, no volume
    // change, and the hold count still rose from 0 to 1.
    void ExpectNothingDone(const Settings& before) {
        EXPECT_EQ(Current(), before);
        EXPECT_EQ(plat().Count("PlaySound"), 0);
        EXPECT_EQ(plat().Count("SetSoundVolume"), 0);
        // Callers set g_holdFrames to 0 first, so this shows the pass counted the held button even
        // though it acted on nothing.
        EXPECT_EQ(g_holdFrames, 1);
    }
    void Release() {
        // With the button up, the pass resets the hold count to 0 (see
        // ButtonUpResetsTheHoldCount), so the next Hold is a fresh press.
        plat().buttons = 0;
        UpdateMenu();
    }

    // Hold counts c (before the pass) at which holding on `a` changed its
    // value, over `passes` held passes from the current hold count.
    std::vector<int> HeldChanges(const Arrow& a, int passes) {
        std::vector<int> at;
        for (int p = 0; p < passes; ++p) {
            // Records the count from before the pass, so an action on the very first pass of a
            // press is reported as 0.
            const int c = g_holdFrames;
            const int before = Current()[a.field];
            Hold(a);
            if (Current()[a.field] != before) at.push_back(c);
        }
        return at;
    }
};

// Ten count steps from 10 would not fit, so count tests replace it with 4 or 16. The volumes move
// by at most 26 in these tests: 128 ± 26 stays inside 0..255.
const Settings kMiddle = {3, 10, 7, 128, 128};  // no limit or wrap near

// ---- hit boxes ----------------------------------------------------------------------

TEST_F(MenuTest, EveryArrowActsOnItsFourCornerPixels) {
    // The four corners test that both ends of each range are inclusive; a strict comparison on x2
    // or y2 would fail here.
    for (const Arrow& a : kArrows) {
        const int corners[4][2] = {{a.x1, a.y1}, {a.x2, a.y1}, {a.x1, a.y2}, {a.x2, a.y2}};
        for (const auto& p : corners) {
            SCOPED_TRACE(testing::Message() << a.name << " at " << p[0] << "," << p[1]);
            Set(kMiddle);
            // A press at hold count 0 acts at once, so each corner is a fresh press.
            g_holdFrames = 0;
            // Clears the recorded calls so Plays counts only this pass.
            plat().calls.clear();
            Hold(p[0], p[1]);
            Settings want = kMiddle;
            want[a.field] += a.delta;
            EXPECT_EQ(Current(), want);
            EXPECT_EQ(Plays(g_seClick), 1);
            EXPECT_EQ(g_holdFrames, 1);
            EXPECT_EQ(g_state, Menu);
        }
    }
}

TEST_F(MenuTest, PixelsJustOutsideAnArrowDoNothingButCount) {
    for (const Arrow& a : kArrows) {
        const int mx = (a.x1 + a.x2) / 2, my = (a.y1 + a.y2) / 2;
        // One pixel past each edge, on the box's middle row or column.
        const int outside[4][2] = {{a.x1 - 1, my}, {a.x2 + 1, my}, {mx, a.y1 - 1}, {mx, a.y2 + 1}};
        for (const auto& p : outside) {
            SCOPED_TRACE(testing::Message() << a.name << " at " << p[0] << "," << p[1]);
            Set(kMiddle);
            g_holdFrames = 0;
            plat().calls.clear();
            Hold(p[0], p[1]);
            ExpectNothingDone(kMiddle);
        }
    }
}

TEST_F(MenuTest, StartBoxCornersStartAMatchWithoutAClick) {
    struct Case {
        int x, y;
        bool starts;
    };
    // The cases place the start box's inclusive range at x 32..230 and y 32..63. The last four
    // points are each one pixel outside it.
    const Case cases[] = {
        {32, 32, true},  {230, 63, true},  {230, 32, true}, {32, 63, true},
        {231, 40, false}, {100, 64, false}, {31, 40, false}, {100, 31, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        g_state = Menu;
        g_holdFrames = 0;
        Set(kMiddle);
        plat().calls.clear();
        Hold(k.x, k.y);
        // Inside a gtest fixture the bare name Setup finds gtest's own Test::Setup member, so ::
        // is needed to reach the game state.
        EXPECT_EQ(g_state, k.starts ? ::Setup : Menu);
        EXPECT_EQ(g_holdFrames, 1);
        EXPECT_EQ(Current(), kMiddle);
        EXPECT_EQ(plat().Count("PlaySound"), 0);
    }
}

TEST_F(MenuTest, PointerOutsideTheWindowHitsNothingAndKeepsCounting) {
    Set(kMiddle);
    // The points lie outside the window on every side. The hold count still rises by one per pass.
    const int points[][2] = {{-1, 40}, {100, -1}, {640, 300}, {300, 480}, {-5000, 5000}};
    int c = 0;
    for (const auto& p : points) {
        Hold(p[0], p[1]);
        EXPECT_EQ(g_holdFrames, ++c);
    }
    // The last pointer position is stored as given, with no clamping to the window.
    EXPECT_EQ(g_mouseX, -5000);
    EXPECT_EQ(g_mouseY, 5000);
    EXPECT_EQ(Current(), kMiddle);
    EXPECT_EQ(plat().Count("PlaySound"), 0);
}

// ---- repeat rules -------------------------------------------------------------------

TEST_F(MenuTest, SlowArrowsChangeTenTimesInAHundredHeldPasses) {
    // The slow arrows act on the first pass of a press and then on every tenth held pass.
    const std::vector<int> want = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    for (const char* name : {"kind<-", "kind->", "count<-", "count->", "stage<-", "stage->"}) {
        SCOPED_TRACE(name);
        const Arrow& a = FindArrow(name);
        Settings start = kMiddle;
        // The count arrows stop at 4 and 16, so starting at 4 going up, or at 16 going down,
        // leaves room for ten steps (4 + 10 = 14). The kind and stage arrows ignore this field.
        start[1] = a.delta > 0 ? 4 : 16;  // room for ten counts
        Set(start);
        g_holdFrames = 0;
        plat().calls.clear();
        EXPECT_EQ(HeldChanges(a, 100), want);
        EXPECT_EQ(Plays(g_seClick), 10);
        EXPECT_EQ(g_holdFrames, 100);
    }
}

TEST_F(MenuTest, VolumeArrowsChangeTwentySixTimesInAHundredHeldPasses) {
    // Every tenth pass, then every second pass once the hold count passes 60.
    const std::vector<int> want = {0,  10, 20, 30, 40, 50, 60, 62, 64, 66, 68, 70, 72,
                                   74, 76, 78, 80, 82, 84, 86, 88, 90, 92, 94, 96, 98};
    for (const char* name : {"music<-", "music->", "effects<-", "effects->"}) {
        SCOPED_TRACE(name);
        const Arrow& a = FindArrow(name);
        Set(kMiddle);
        g_holdFrames = 0;
        plat().calls.clear();
        EXPECT_EQ(HeldChanges(a, 100), want);
        // 26 steps from 128 give 154 going up or 102 going down.
        EXPECT_EQ(Current()[a.field], 128 + 26 * a.delta);
        EXPECT_EQ(Plays(g_seClick), 26);
        EXPECT_EQ(plat().Count("SetSoundVolume"), 26);
    }
}

TEST_F(MenuTest, HeldVolumeArrowReachesItsLimitThenFallsSilent) {
    struct Case {
        const char* arrow;
        int limit, lastChangeAt;
    };
    // Seven changes happen at counts 0..60, then one every two passes. From 128, music-> needs 127
    // changes to reach 255, so the last is at 60 + 2 * (127 - 7) = 300. Going down needs 128
    // changes, which ends at 302.
    const Case cases[] = {
        {"music->", 255, 300}, {"music<-", 0, 302}, {"effects->", 255, 300}, {"effects<-", 0, 302}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arrow);
        const Arrow& a = FindArrow(k.arrow);
        Set(kMiddle);
        g_holdFrames = 0;
        plat().calls.clear();
        const std::vector<int> at = HeldChanges(a, 400);
        // Stops the case before at.back() is read on an empty vector.
        ASSERT_FALSE(at.empty());
        EXPECT_EQ(at.back(), k.lastChangeAt);
        EXPECT_EQ(Current()[a.field], k.limit);
        // Each change clicks once; passes spent at the limit click nothing, so clicks equal
        // changes.
        EXPECT_EQ(Plays(g_seClick), static_cast<int>(at.size()));
        EXPECT_EQ(g_holdFrames, 400);
    }
}

TEST_F(MenuTest, MovingTheHeldPointerToAnotherArrowKeepsTheCount) {
    Set(kMiddle);
    const Arrow& kindUp = FindArrow("kind->");
    const Arrow& stageUp = FindArrow("stage->");
    // The hold count is shared by all arrows, not kept per arrow. Counts 1..9 do nothing on either
    // arrow, and stage-> acts at count 10 although that pointer only arrived at count 5.
    for (int c = 0; c < 5; ++c) Hold(kindUp);  // acts at 0 only
    EXPECT_EQ(g_characters[0].kind, 4);
    for (int c = 5; c < 10; ++c) Hold(stageUp);
    EXPECT_EQ(g_stageIndex, 7);
    Hold(stageUp);  // hold count 10
    EXPECT_EQ(g_stageIndex, 8);
    EXPECT_EQ(g_characters[0].kind, 4);
    EXPECT_EQ(g_holdFrames, 11);
}

// ---- limits and wraps -------------------------------------------------------------------

TEST_F(MenuTest, ValueAtItsLimitStaysWithoutClickWhileTheHoldCountRises) {
    struct Case {
        const char* arrow;
        int value;
    };
    // The lower and upper limits: count 4..16, both volumes 0..255.
    const Case cases[] = {{"count<-", 4},   {"count->", 16},  {"music<-", 0},
                          {"music->", 255}, {"effects<-", 0}, {"effects->", 255}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arrow);
        const Arrow& a = FindArrow(k.arrow);
        Settings start = kMiddle;
        start[a.field] = k.value;
        Set(start);
        g_holdFrames = 0;
        plat().calls.clear();
        Hold(a);
        // At a limit the press still raises the hold count but changes nothing, clicks nothing and
        // sets no volume.
        ExpectNothingDone(start);
    }
}

TEST_F(MenuTest, KindAndStageWrapBothWays) {
    struct Case {
        const char* arrow;
        int from, to;
    };
    // Kind wraps between 0 and 6 and stage between 0 and 14. Unlike count and the volumes, both
    // wraps still click.
    const Case cases[] = {{"kind<-", 0, 6}, {"kind->", 6, 0}, {"stage<-", 0, 14}, {"stage->", 14, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arrow);
        const Arrow& a = FindArrow(k.arrow);
        Settings start = kMiddle;
        start[a.field] = k.from;
        Set(start);
        g_holdFrames = 0;
        plat().calls.clear();
        Hold(a);
        EXPECT_EQ(Current()[a.field], k.to);
        EXPECT_EQ(Plays(g_seClick), 1);
    }
}

// ---- volumes ----------------------------------------------------------------------------

TEST_F(MenuTest, VolumeReachesItsHandleBeforeTheClickPlays) {
    struct Case {
        const char* arrow;
        int volume;
        int* handle;
    };
    // Music arrows set the volume of g_menuBgm and effect arrows that of g_seClick, to 128 ± 1.
    const Case cases[] = {{"music<-", 127, &g_menuBgm},
                          {"music->", 129, &g_menuBgm},
                          {"effects<-", 127, &g_seClick},
                          {"effects->", 129, &g_seClick}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arrow);
        Set(kMiddle);
        g_holdFrames = 0;
        plat().calls.clear();
        Hold(FindArrow(k.arrow));
        std::vector<fake::Call> sound;
        for (const fake::Call& c : plat().calls) {
            // Keeps only the sound calls, so other platform calls made during the pass cannot
            // disturb the order being checked.
            if (c.op == "SetSoundVolume" || c.op == "PlaySound") sound.push_back(c);
        }
        ASSERT_EQ(sound.size(), 2u);
        EXPECT_EQ(sound[0].op, "SetSoundVolume");
        EXPECT_EQ(sound[0].args, (std::vector<int>{k.volume, *k.handle}));
        EXPECT_EQ(sound[1].op, "PlaySound");
        EXPECT_EQ(sound[1].args, (std::vector<int>{g_seClick, PLAT_PLAY_ONCE, 1}));
    }
}

TEST_F(MenuTest, SilentHandlesStillChangeTheSettings) {
    // Both handles are set to -1. The test checks only that the stored settings still change.
    g_menuBgm = -1;
    g_seClick = -1;
    Set(kMiddle);
    Hold(FindArrow("music->"));
    // Releasing between the presses lets the second one start at hold count 0. Without it,
    // effects<- would be at count 1 and would not act.
    Release();
    Hold(FindArrow("effects<-"));
    EXPECT_EQ(g_bgmVolume, 129);
    EXPECT_EQ(g_seVolume, 127);
}

// ---- the button and the start box ---------------------------------------------------

TEST_F(MenuTest, ButtonUpResetsTheHoldCountAndLeavesThePointerUnread) {
    // The pointer globals start at values the fake can't produce, so an unchanged value proves the
    // pass did not read the pointer.
    for (int buttons : {0, 2}) {  // only the left button counts
        SCOPED_TRACE(buttons);
        g_holdFrames = 37;
        g_mouseX = -5;
        g_mouseY = -6;
        plat().mouseX = 100;
        plat().mouseY = 40;
        plat().buttons = buttons;
        plat().calls.clear();
        UpdateMenu();
        EXPECT_EQ(g_holdFrames, 0);
        EXPECT_EQ(plat().Count("MousePos"), 0);
        EXPECT_EQ(g_mouseX, -5);
        EXPECT_EQ(g_mouseY, -6);
        EXPECT_EQ(g_state, Menu);
    }
}

TEST_F(MenuTest, StartNeedsAPressThatBeginsOnTheBox) {
    // The press starts off every box, and 30 more passes on the start box raise the count to 31
    // without starting. After Release, a fresh press at count 0 starts the match.
    Hold(0, 0);  // pressed on no box, then dragged onto the start box
    for (int p = 0; p < 30; ++p) Hold(100, 40);
    EXPECT_EQ(g_state, Menu);
    EXPECT_EQ(g_holdFrames, 31);
    Release();
    EXPECT_EQ(g_state, Menu);
    Hold(100, 40);
    EXPECT_EQ(g_state, ::Setup);
    EXPECT_EQ(g_holdFrames, 1);
}

TEST_F(MenuTest, ButtonStillHeldAfterAMatchWaitsForTheTenthPass) {
    g_holdFrames = 1;  // as a match leaves it
    // The start box acts only on a press that begins there, so count 1 does not start. The arrows
    // keep their every-tenth-pass schedule from this count.
    Hold(100, 40);
    EXPECT_EQ(g_state, Menu);
    const Arrow& kindUp = FindArrow("kind->");
    for (int c = 2; c < 10; ++c) Hold(kindUp);
    // The kind keeps its prior KindCircle value and nothing clicks until the count reaches 10.
    EXPECT_EQ(g_characters[0].kind, KindCircle);
    EXPECT_EQ(Plays(g_seClick), 0);
    Hold(kindUp);  // hold count 10
    EXPECT_EQ(g_characters[0].kind, KindTriangle);
}

// ---- Escape ---------------------------------------------------------------------------

TEST_F(MenuTest, EscapeQuitsButTheMousePartOfThePassStillRuns) {
    struct Case {
        int x, y;
        int state;
        int clicks;
    };
    // (360, 110) lies inside the kind-> box, x 352..383 and y 96..127.
    const Case cases[] = {
        {0, 0, Quit, 0},         // no box
        {100, 40, ::Setup, 0},     // a start wins over the quit
        {360, 110, Quit, 1},     // kind ->: acted, and still quitting
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        g_state = Menu;
        g_holdFrames = 0;
        g_characters[0].kind = 0;
        plat().escape = 1;
        plat().calls.clear();
        Hold(k.x, k.y);
        EXPECT_EQ(g_state, k.state);
        EXPECT_EQ(Plays(g_seClick), k.clicks);
        // The kind starts at 0 and gains 1 per click, so it must equal the click count.
        EXPECT_EQ(g_characters[0].kind, k.clicks);
    }
}

TEST_F(MenuTest, LatchedEscapeQuitsOnlyAfterOnePassWithEscapeUp) {
    // While the latch is set, a held Escape is ignored. A pass that sees Escape up clears the
    // latch, and only a later press quits.
    g_escapeLatch = 1;
    plat().escape = 1;
    for (int p = 0; p < 3; ++p) {
        Release();
        EXPECT_EQ(g_state, Menu);
        EXPECT_EQ(g_escapeLatch, 1);
    }
    plat().escape = 0;
    Release();
    EXPECT_EQ(g_state, Menu);
    EXPECT_EQ(g_escapeLatch, 0);
    plat().escape = 1;
    Release();
    EXPECT_EQ(g_state, Quit);
}

// One Escape press that leaves a match must not quit the menu that follows;
// the whole loop runs here, with a start click, a match and the menu.
TEST_F(MenuTest, OneEscapePressLeavesTheMatchAndTheNextPressQuits) {
    // WinMain runs the whole program, so the fake platform and all globals are reset first.
    fake::Reset();
    ResetGlobals();
    std::vector<int> stateAt;  // g_state before each pass
    std::vector<int> latchAt;
    // Called once per pass with the pass number n. It records the state and latch as they are
    // before that pass, then scripts that pass's input.
    plat().onMessages = [&](int n) {
        stateAt.push_back(g_state);
        latchAt.push_back(g_escapeLatch);
        fake::Platform& p = fake::g_platform;
        switch (n) {
        case 0: p.mouseX = 100; p.mouseY = 40; p.buttons = 1; break;  // "Game start"
        case 1: p.buttons = 0; break;
        case 3: p.escape = 1; break;  // held through passes 3, 4 and 5
        case 6: p.escape = 0; break;
        case 7: p.escape = 1; break;
        case 40: p.closed = true; break;  // a safety net only
        }
    };
    // WinMain must end the loop by itself and return 0.
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    ASSERT_EQ(stateAt.size(), 9u);  // passes 0 ... 7, then the test that ends the loop
    EXPECT_EQ(stateAt[1], Play);
    EXPECT_EQ(stateAt[4], Play);    // Escape in a match leaves the state for its pass
    EXPECT_EQ(latchAt[4], 1);
    EXPECT_EQ(stateAt[5], Menu);    // returned to the menu, Escape still held
    EXPECT_EQ(stateAt[6], Menu);
    EXPECT_EQ(latchAt[6], 1);
    EXPECT_EQ(latchAt[7], 0);       // one pass with Escape up
    EXPECT_EQ(stateAt[7], Menu);
    // The last record is the loop test after pass 7, where the second Escape press has already
    // quit.
    EXPECT_EQ(stateAt[8], Quit);
    EXPECT_EQ(plat().Count("Shutdown"), 1);
}

}  // namespace
