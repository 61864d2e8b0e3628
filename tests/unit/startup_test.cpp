// Start-up, the main loop, its pacing and the return to the menu, driven
// through WinMain with the window scripted pass by pass.
#include "fixture.h"
#include "platform.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const int kMask = PLAT_CLOCK_MASK;

int Rgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

std::vector<std::string> Filter(const std::vector<fake::Call>& calls, const std::set<std::string>& ops) {
    std::vector<std::string> out;
    for (const fake::Call& c : calls) {
        if (ops.count(c.op)) out.push_back(Show(c));
    }
    return out;
}

std::vector<std::string> Names(const std::vector<fake::Call>& calls) {
    std::vector<std::string> out;
    for (const fake::Call& c : calls) out.push_back(c.op);
    return out;
}

// Position of the first call named op at or after `from`; -1 when none.
int Find(const std::vector<fake::Call>& calls, const std::string& op, int from = 0) {
    for (int i = from; i < static_cast<int>(calls.size()); ++i) {
        if (calls[i].op == op) return i;
    }
    return -1;
}

// The whole program on a fresh fake: no start-up done yet.
class WinMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        ResetGlobals();
    }

    fake::Platform& plat() { return fake::g_platform; }

    // Runs WinMain; `script` sees every message processing by its number
    // (number k - 1 comes just before pass k). The window closes at message
    // number `closeAt` unless the script ends the program earlier.
    int Run(int closeAt, std::function<void(int)> script = nullptr) {
        plat().onMessages = [closeAt, script](int n) {
            if (script) script(n);
            if (n >= closeAt) fake::g_platform.closed = true;
        };
        return WinMain(nullptr, nullptr, nullptr, 0);
    }

    // The record split at each message processing: [0] is start-up, [k] the
    // calls after message processing number k - 1 (for a plain pass: pass k).
    std::vector<std::vector<fake::Call>> Segments() const {
        std::vector<std::vector<fake::Call>> out(1);
        for (const fake::Call& c : fake::g_platform.calls) {
            if (c.op == "ProcessMessages") {
                out.emplace_back();
            } else {
                out.back().push_back(c);
            }
        }
        return out;
    }
};

// ---- start-up ---------------------------------------------------------------------

TEST_F(WinMainTest, StartUpMakesItsCallsInOrder) {
    g_characters[0].kind = KindStar;
    ASSERT_EQ(Run(0), 0);
    const std::vector<fake::Call>& calls = plat().calls;

    const std::vector<std::string> head = {
        "SetWindowed(1)", "SetLogOutput(0)", "SetWindowTitle(\"Zentrovar\")", "Startup(0)",
        "SetDrawTarget(-2)", "Color(255,255,255,16777215)", "SetFontSize(32)", "SetFontType(3)",
    };
    ASSERT_GE(calls.size(), head.size() + 14 + 16 + 3);
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(Show(calls[i]), head[i]) << i;

    const char* const paths[7] = {
        "data/fall06.wav",    "data/metal03.wav", "data/pi77.wav",          "data/fanfare01.mp3",
        "data/gameover03.mp3", "data/warp03.mp3", "data/shiaikaishida.mp3",
    };
    for (int k = 0; k < 7; ++k) {
        const std::string handle = std::to_string(k + 1);
        EXPECT_EQ(Show(calls[8 + 2 * k]), "LoadSound(3," + handle + ",\"" + paths[k] + "\")");
        EXPECT_EQ(Show(calls[9 + 2 * k]), "SetSoundVolume(128," + handle + ")");
    }
    const int handles[7] = {g_seFall, g_seHit, g_seClick, g_jingleWin, g_jingleLose, g_seWarp, g_menuBgm};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(handles[k], k + 1) << paths[k];

    // Then only colour values (the palette first, then the stages), the menu
    // music, and the loop, which the closed window ends at once.
    const size_t afterLoads = 22;
    EXPECT_EQ(Show(calls[afterLoads]), "Color(255,0,0,16711680)");  // the player's red
    const size_t n = calls.size();
    for (size_t i = afterLoads; i < n - 3; ++i) EXPECT_EQ(calls[i].op, "Color") << i;
    EXPECT_EQ(Show(calls[n - 3]), "PlaySound(7,3,1)");
    EXPECT_EQ(Show(calls[n - 2]), "ProcessMessages(1)");
    EXPECT_EQ(Show(calls[n - 1]), "Shutdown()");

    EXPECT_EQ(g_white, Rgb(255, 255, 255));
    EXPECT_EQ(g_state, Menu);
    EXPECT_EQ(g_characters[0].kind, KindCircle);
    EXPECT_EQ(g_stages[0].outerColor, Rgb(0, 128, 255));  // tables filled
}

TEST_F(WinMainTest, FailedStartupReturnsMinusOneAndCallsNothingMore) {
    plat().startupResult = -1;
    EXPECT_EQ(Run(5), -1);
    EXPECT_EQ(Names(plat().calls),
              (std::vector<std::string>{"SetWindowed", "SetLogOutput", "SetWindowTitle", "Startup"}));
    EXPECT_EQ(plat().messageCalls, 0);
    EXPECT_EQ(g_state, Quit);
}

TEST_F(WinMainTest, MissingSoundsHoldMinusOneAndTheGameRunsOn) {
    plat().failLoads = {"data/pi77.wav", "data/shiaikaishida.mp3"};
    ASSERT_EQ(Run(3), 0);

    EXPECT_EQ(g_seFall, 1);
    EXPECT_EQ(g_seHit, 2);
    EXPECT_EQ(g_seClick, -1);
    EXPECT_EQ(g_jingleWin, 3);
    EXPECT_EQ(g_jingleLose, 4);
    EXPECT_EQ(g_seWarp, 5);
    EXPECT_EQ(g_menuBgm, -1);
    // Every load still gets its volume, the missing ones on -1.
    const std::vector<std::string> volumes = Filter(Segments()[0], {"SetSoundVolume"});
    EXPECT_EQ(volumes, (std::vector<std::string>{"SetSoundVolume(128,1)", "SetSoundVolume(128,2)",
                                                 "SetSoundVolume(128,-1)", "SetSoundVolume(128,3)",
                                                 "SetSoundVolume(128,4)", "SetSoundVolume(128,5)",
                                                 "SetSoundVolume(128,-1)"}));
    EXPECT_EQ(Show(Segments()[0].back()), "PlaySound(-1,3,1)");
    EXPECT_EQ(plat().Count("Flip"), 3);  // three full passes
    EXPECT_EQ(plat().calls.back().op, "Shutdown");
}

// ---- the pass ------------------------------------------------------------------------

TEST_F(WinMainTest, FirstPassReturnsToMenuThenRunsMenuDrawsAndWaits) {
    ASSERT_EQ(Run(1), 0);
    const auto seg = Segments();
    ASSERT_EQ(seg.size(), 3u);  // start-up, pass 1, the closing test

    // Pass 1: clock, the return to the menu (stage 0 has no gimmicks; the
    // stage music names no sound yet; jingles 4 and 5; menu music 7), the
    // menu's Escape test, the frame, and the 17 ms wait.
    EXPECT_EQ(Filter(seg[1], {"Millis", "StopSound", "PlaySound", "KeyState", "ClearScreen", "Flip", "Idle"}),
              (std::vector<std::string>{"Millis(0)", "StopSound(-1)", "StopSound(4)", "StopSound(5)",
                                        "StopSound(7)", "PlaySound(7,3,1)", "KeyState(1,0)", "ClearScreen()",
                                        "Flip()", "Millis(0)", "Idle(17)", "Millis(17)"}));
    EXPECT_EQ(plat().Count("TextF"), 5);  // the menu labels
    EXPECT_EQ(g_state, Menu);
    EXPECT_EQ(g_menuReady, 1);
    EXPECT_EQ(g_frameStart, 0);

    // The closed window ends the loop; shut-down is the last call.
    EXPECT_TRUE(seg[2].size() == 1 && seg[2][0].op == "Shutdown");
    EXPECT_EQ(plat().Count("Shutdown"), 1);
}

TEST_F(WinMainTest, GameStartSetsTheMatchUpAndDrawsItInTheSamePass) {
    int stateAfterPass2 = -1, frameAfterPass2 = -1, frameAfterPass3 = -1;
    ASSERT_EQ(Run(3, [&](int n) {
        if (n == 1) {
            plat().mouseX = 40;  // on "Game start"
            plat().mouseY = 40;
            plat().buttons = 1;
        } else if (n == 2) {
            plat().buttons = 0;
            stateAfterPass2 = g_state;
            frameAfterPass2 = g_matchFrame;
        } else if (n == 3) {
            frameAfterPass3 = g_matchFrame;
        }
    }), 0);

    EXPECT_EQ(stateAfterPass2, Play);
    EXPECT_EQ(frameAfterPass2, 0);
    EXPECT_EQ(frameAfterPass3, 1);  // the first match frame runs in the next pass

    const auto pass2 = Segments()[2];
    const int menu = Find(pass2, "KeyState");
    const int setup = Find(pass2, "Random");
    const int clear = Find(pass2, "ClearScreen");
    const int flip = Find(pass2, "Flip");
    const int idle = Find(pass2, "Idle");
    EXPECT_EQ(Find(pass2, "Millis"), 0);
    EXPECT_TRUE(menu >= 0 && menu < setup && setup < clear && clear < flip && flip < idle)
        << menu << " " << setup << " " << clear << " " << flip << " " << idle;
    int ready = -1, glyphs = 0;
    for (int i = clear; i < flip; ++i) {
        if (pass2[i].op != "Text") continue;
        if (pass2[i].text == "Ready") ready = i;
        else ++glyphs;
    }
    EXPECT_GT(ready, 0);
    EXPECT_EQ(glyphs, 4);
    EXPECT_EQ(Find(pass2, "TextF"), -1);
}

TEST_F(WinMainTest, QuitPassIsDrawnAndPacedThenTheLoopEnds) {
    int frameStart = -1;
    ASSERT_EQ(Run(10, [&](int n) {
        if (n == 1) plat().escape = 1;
        if (n == 2) frameStart = g_frameStart;
    }), 0);

    EXPECT_EQ(g_state, Quit);
    EXPECT_EQ(plat().messageCalls, 3);  // before pass 1, before pass 2, the test after it
    const auto pass2 = Segments()[2];
    EXPECT_EQ(Filter(pass2, {"TextF"}).size(), 5u);
    EXPECT_GE(Find(pass2, "Flip"), 0);
    EXPECT_GE(Find(pass2, "Idle"), 0);
    EXPECT_EQ((plat().clock - frameStart) & kMask, 17);
    EXPECT_EQ(Names(Segments()[3]), std::vector<std::string>{"Shutdown"});
}

// ---- pacing ---------------------------------------------------------------------------

struct WaitCase {
    const char* name;
    int frameStart;
    int clock;
    int millisStep;
    std::vector<int> idles;
    int clockAfter;
};

TEST(WaitFrameTest, WaitsAtLeast17MsGivingTheCpuAway) {
    const std::vector<WaitCase> cases = {
        {"fresh pass", 1000, 1000, 0, {17}, 1017},
        {"part used", 1000, 1005, 0, {12}, 1017},
        {"one short", 1000, 1016, 0, {1}, 1017},
        {"just due", 1000, 1017, 0, {}, 1017},
        {"late, no catch-up", 1000, 1040, 0, {}, 1040},
        {"clock wraps in the wait", kMask - 9, kMask, 0, {8}, 7},
        {"clock wrapped before the wait", kMask - 2, 5, 0, {9}, 14},
        {"clock runs on by itself", 1000, 1000, 5, {17}, 1027},
    };
    for (const WaitCase& c : cases) {
        fake::Reset();
        fake::g_platform.clock = c.clock;
        fake::g_platform.millisStep = c.millisStep;
        g_frameStart = c.frameStart;
        WaitFrame();
        std::vector<int> idles;
        for (const fake::Call& call : fake::g_platform.Ops("Idle")) idles.push_back(call.args[0]);
        EXPECT_EQ(idles, c.idles) << c.name;
        EXPECT_EQ(fake::g_platform.clock, c.clockAfter) << c.name;
    }
}

TEST_F(WinMainTest, PassesStay17MsApartAcrossAClockWrap) {
    plat().clock = kMask - 20;
    std::vector<int> starts;
    ASSERT_EQ(Run(4, [&](int n) {
        if (n > 0) starts.push_back(g_frameStart);
    }), 0);
    EXPECT_EQ(starts, (std::vector<int>{kMask - 20, kMask - 3, 13, 30}));
    for (const fake::Call& c : plat().Ops("Idle")) EXPECT_EQ(c.args[0], 17);
    EXPECT_EQ(plat().Count("Idle"), 4);
}

// ---- the return to the menu -------------------------------------------------------------

TEST_F(WinMainTest, ReturnFromAMatchResetsTheStageAndRestartsTheMenuMusicOnce) {
    int stateAfter = -1, frameAfter = -1, readyAfter = -1;
    ASSERT_EQ(Run(2, [&](int n) {
        if (n == 1) {  // a stage-8 match abandoned at frame 500
            g_stageIndex = 8;
            g_matchFrame = 500;
            g_state = Play;
            g_menuReady = 0;
            g_stageBgm = 42;
            plat().calls.clear();
        } else if (n == 2) {
            stateAfter = g_state;
            frameAfter = g_matchFrame;
            readyAfter = g_menuReady;
        }
    }), 0);

    EXPECT_EQ(stateAfter, Menu);
    EXPECT_EQ(frameAfter, 0);
    EXPECT_EQ(readyAfter, 1);
    // The gimmicks see frame 0 (stage 8's countdown colours), then the sounds
    // stop and the menu music starts once, looped, before the menu step.
    const auto pass = Segments()[1];
    EXPECT_EQ(Filter(pass, {"Millis", "Color", "StopSound", "PlaySound", "KeyState"}),
              (std::vector<std::string>{"Millis(17)", "Color(255,255,255,16777215)", "Color(0,128,255,33023)",
                                        "StopSound(42)", "StopSound(4)", "StopSound(5)", "StopSound(7)",
                                        "PlaySound(7,3,1)", "KeyState(1,0)", "Millis(17)", "Millis(34)"}));
    EXPECT_EQ(g_stages[8].outerColor, Rgb(0, 128, 255));
    EXPECT_EQ(g_stages[8].arenaColor, Rgb(255, 255, 255));
}

TEST_F(WinMainTest, LeavingTheResultScreenIsPacedFromItsLastCycleAndReturnsToTheMenu) {
    int stateBefore = -1, readyBefore = -1, waited = -1, stateAfter = -1;
    ASSERT_EQ(Run(5, [&](int n) {
        if (n == 1) {  // pass 2 ends the match: the player wins
            g_state = Result;
            g_survivors = 1;
            g_characters[0].alive = 1;
        } else if (n == 3) {
            plat().buttons = 1;  // the second result cycle sees a click
        } else if (n == 4) {
            stateBefore = g_state;
            readyBefore = g_menuReady;
            waited = (plat().clock - g_frameStart) & kMask;
        } else if (n == 5) {
            stateAfter = g_state;
        }
    }), 0);

    EXPECT_EQ(stateBefore, Result);
    EXPECT_EQ(readyBefore, 0);
    EXPECT_EQ(waited, 17);
    EXPECT_EQ(stateAfter, Menu);
    const auto pass3 = Segments()[5];  // messages 0, 1, then two of the result screen
    EXPECT_EQ(Filter(pass3, {"StopSound"}),
              (std::vector<std::string>{"StopSound(-1)", "StopSound(4)", "StopSound(5)", "StopSound(7)"}));
}

TEST_F(WinMainTest, ClosingTheWindowOnTheResultScreenEndsTheProgramAfterThatPass) {
    ASSERT_EQ(Run(20, [&](int n) {
        if (n == 1) {
            g_state = Result;
            g_survivors = 0;
        }
        if (n == 3) plat().closed = true;  // after the result screen's first cycle
    }), 0);

    EXPECT_EQ(plat().messageCalls, 5);  // 2 of the loop, 2 of the screen, the last test
    EXPECT_EQ(g_escapeLatch, 0);
    EXPECT_EQ(g_menuReady, 0);
    // The screen ends, the pass flips and paces (its cycle already waited),
    // and the loop's test sees the closed window.
    const std::vector<std::string> names = Names(plat().calls);
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
              (std::vector<std::string>{"SetFontSize", "Flip", "Millis", "ProcessMessages", "Shutdown"}));
}

// ---- records across a match --------------------------------------------------------------

TEST_F(WinMainTest, CharactersBeyondTheCountAreNeitherUsedNorChanged) {
    // Left over from an earlier, larger match: alive, moving, and a ring
    // that would pull everyone if it took part.
    for (int i = 4; i < MaxCharacters; ++i) {
        Character& c = g_characters[i];
        c.kind = KindRing;
        c.x = 300 + i;
        c.y = 200 + i;
        c.alive = 1;
        c.timer = 7;
        c.vx = 1.5f;
        c.vy = -2.5f;
        c.aimX = 3.0f;
        c.friction = 1.0f;
    }
    Character leftovers[MaxCharacters - 4];
    std::memcpy(leftovers, &g_characters[4], sizeof leftovers);

    ASSERT_EQ(Run(60, [&](int n) {
        if (n == 1) {
            plat().mouseX = 40;
            plat().mouseY = 40;
            plat().buttons = 1;
        } else if (n == 2) {
            plat().buttons = 0;
        }
    }), 0);

    EXPECT_EQ(std::memcmp(leftovers, &g_characters[4], sizeof leftovers), 0);
    EXPECT_GE(g_matchFrame, 50);
    for (const fake::Call& c : plat().Ops("Text")) {
        for (int i = 4; i < MaxCharacters; ++i) {
            EXPECT_FALSE(c.args[0] == 300 + i - 16 && c.args[1] == 200 + i - 16) << "drew character " << i;
        }
    }
}

}  // namespace
