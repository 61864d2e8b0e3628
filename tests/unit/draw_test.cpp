// The drawing of a frame (stage, menu labels, characters, countdown) and the
// result screen, read back from what the fake platform was asked to draw.
#include "fixture.h"
#include "platform.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The clock's wrap point; the pacing test starts the fake clock 20 ticks below it, so three cycles
// cross the wrap.
const int kMask = PLAT_CLOCK_MASK;

// Joins four bounds with commas, the layout the expected strings below compare against Show's
// rendering of a recorded call.
std::string Rect(int x1, int y1, int x2, int y2) {
    return std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," + std::to_string(y2);
}

// The colour goes last as a plain int, so expectations pass it through Rgb to get the same packed
// value the game hands over.
std::string Fill(int x1, int y1, int x2, int y2, int color) {
    return "FillRect(" + Rect(x1, y1, x2, y2) + "," + std::to_string(color) + ")";
}

std::string Clip(int x1, int y1, int x2, int y2) { return "SetClip(" + Rect(x1, y1, x2, y2) + ")"; }

// Every Text call expected in this file has 0 as its fourth argument, between the colour and the
// quoted string.
std::string Text(int x, int y, const std::string& text, int color) {
    return "Text(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(color) + ",0,\"" + text +
           "\")";
}

// Glyph byte strings compared byte for byte with what the game passes to Text for each kind.
const char kCircle[] = "\x81\x9c";
const char kTriangle[] = "\x81\xa3";
const char kSquare[] = "\x81\xa1";
const char kDiamond[] = "\x81\x9f";
const char kStar[] = "\x81\x9a";
const char kOmega[] = "\x83\xb6";
const char kRing[] = "\x81\x9d";

class DrawTest : public GameTest {
protected:
    // The recorded calls among `ops`, shown with their arguments.
    std::vector<std::string> Drawn(const std::set<std::string>& ops) const {
        // Keeps the recorded order, so each expectation checks the sequence and not just the set;
        // ops not named are dropped, so unrelated calls in between don't break a comparison.
        std::vector<std::string> out;
        for (const fake::Call& c : fake::g_platform.calls) {
            if (ops.count(c.op)) out.push_back(Show(c));
        }
        return out;
    }
};

// ---- the stage -----------------------------------------------------------------------

TEST_F(DrawTest, MenuFrameDrawsStageThenLabelsAndClipsOnlyTheAreas) {
    // The expected order: clear, screen-wide background, arena, clip to the arena, one fill per
    // block, clip back to the screen, the six labels, then Flip.
    g_state = Menu;
    g_stageIndex = 1;  // five grey blocks
    DrawFrame();

    const int grey = Rgb(160, 160, 160);
    const std::vector<std::string> expected = {
        "ClearScreen()",
        Fill(0, 0, 640, 480, Rgb(255, 192, 0)),
        Fill(80, 60, 560, 420, Rgb(192, 128, 64)),
        Clip(80, 60, 560, 420),
        Fill(304, 224, 336, 256, grey),
        Fill(184, 134, 216, 166, grey),
        Fill(184, 314, 216, 346, grey),
        Fill(424, 134, 456, 166, grey),
        Fill(424, 314, 456, 346, grey),
        Clip(0, 0, 640, 480),
        "Text", "TextF", "TextF", "TextF", "TextF", "TextF",
        "Flip()",
    };
    // Label arguments are collapsed to their op names here; their text is checked in the label
    // test.
    std::vector<std::string> got;
    for (const fake::Call& c : plat().calls) got.push_back(c.op == "Text" || c.op == "TextF" ? c.op : Show(c));
    EXPECT_EQ(got, expected);
}

TEST_F(DrawTest, AreasArePassedAsTheirBoundsEvenBeyondTheScreen) {
    g_state = Menu;
    // Four fills: screen, arena and two walls whose bounds run past 0 and 640, left for the arena
    // clip to trim.
    g_stageIndex = 3;  // side walls centred off screen
    DrawFrame();
    const std::vector<std::string> fills = Drawn({"FillRect"});
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[2], Fill(-272, 0, 112, 480, Rgb(160, 160, 160)));
    EXPECT_EQ(fills[3], Fill(528, 0, 912, 480, Rgb(160, 160, 160)));
}

TEST_F(DrawTest, StageWithoutAreasShowsTheBareArena) {
    g_state = Menu;
    g_stageIndex = 0;
    DrawFrame();
    // With no blocks, the arena clip is still set and reset around the empty area loop.
    EXPECT_EQ(Drawn({"FillRect", "SetClip"}),
              (std::vector<std::string>{Fill(0, 0, 640, 480, Rgb(0, 128, 255)), Fill(80, 60, 560, 420, Rgb(0, 192, 0)),
                                        Clip(80, 60, 560, 420), Clip(0, 0, 640, 480)}));
}

struct ArenaCase {
    int frame;
    int x1, y1, x2, y2;
};

TEST_F(DrawTest, ArenaFollowsTheShrinkAndTheClipIsResetBeforeTheCharacters) {
    // The arena stays fixed up to frame 69, then shrinks one pixel per side every 10 frames: frame
    // 80 gives (80 - 60) / 10 = 2, so 82, 62, 558, 418; frame 1860 gives 180, so y1 and y2 meet at
    // 240.
    const std::vector<ArenaCase> cases = {
        {0, 80, 60, 560, 420},      {10, 80, 60, 560, 420},  // fixed during the countdown
        {59, 80, 60, 560, 420},     {60, 80, 60, 560, 420},  {69, 80, 60, 560, 420},
        {70, 81, 61, 559, 419},     {79, 81, 61, 559, 419},  {80, 82, 62, 558, 418},
        {1860, 260, 240, 380, 240},  // no height left: still passed as it stands
    };
    for (const ArenaCase& a : cases) {
        plat().calls.clear();
        g_state = Play;
        g_stageIndex = 1;
        g_matchFrame = a.frame;
        Put(0, 320, 240).kind = KindCircle;
        // Only character 0 stays alive, so its glyph is the first Text after the fills even while
        // the countdown text follows it.
        g_characters[1].alive = g_characters[2].alive = g_characters[3].alive = 0;
        DrawFrame();

        // Index 0 is the screen fill, 1 the arena, 2 its clip, 3 to 7 the five blocks, 8 the clip
        // reset and 9 the glyph, drawn 16 pixels left and up of (320, 240).
        std::vector<std::string> got = Drawn({"FillRect", "SetClip", "Text"});
        ASSERT_GE(got.size(), 10u) << a.frame;
        EXPECT_EQ(got[1], Fill(a.x1, a.y1, a.x2, a.y2, Rgb(192, 128, 64))) << a.frame;
        EXPECT_EQ(got[2], Clip(a.x1, a.y1, a.x2, a.y2)) << a.frame;
        EXPECT_EQ(got[3], Fill(304, 224, 336, 256, Rgb(160, 160, 160))) << a.frame;  // area 0
        EXPECT_EQ(got[8], Clip(0, 0, 640, 480)) << a.frame;
        EXPECT_EQ(got[9], Text(304, 224, kCircle, Rgb(255, 0, 0))) << a.frame;
    }
}

// ---- menu labels -----------------------------------------------------------------------

TEST_F(DrawTest, MenuLabelsCarryTheirSettingsAsShiftJisBytes) {
    g_state = Menu;
    // Each setting is distinct, so any label showing the wrong value changes its byte string.
    g_characters[0].kind = KindOmega;
    g_characterCount = 16;
    g_stageIndex = 14;
    g_bgmVolume = 0;
    g_seVolume = 255;
    DrawFrame();

    const int white = Rgb(255, 255, 255);
    const std::string w = std::to_string(white);
    EXPECT_EQ(Drawn({"Text", "TextF"}),
              (std::vector<std::string>{
                  Text(32, 32, "Game start", white),
                  // キャラ選択 ← Ω →
                  "TextF(32,96," + w + ",\"\x83\x4c\x83\x83\x83\x89\x91\x49\x91\xf0 \x81\xa9 \x83\xb6 \x81\xa8\")",
                  // プレイヤー数 ← 16 →
                  "TextF(32,160," + w + ",\"\x83\x76\x83\x8c\x83\x43\x83\x84\x81\x5b\x90\x94 \x81\xa9 16 \x81\xa8\")",
                  // ← 闇影イメージ →
                  "TextF(32,224," + w + ",\"\x81\xa9 \x88\xc5\x89\x65\x83\x43\x83\x81\x81\x5b\x83\x57 \x81\xa8\")",
                  // BGM音量 ← 0 →
                  "TextF(32,288," + w + ",\"BGM\x89\xb9\x97\xca \x81\xa9 0 \x81\xa8\")",
                  // SE音量  ← 255 → (two blanks before the arrow)
                  "TextF(32,352," + w + ",\"SE\x89\xb9\x97\xca  \x81\xa9 255 \x81\xa8\")",
              }));
    EXPECT_EQ(plat().Count("SetFontSize"), 0);  // drawn at the size 32 of start-up
}

TEST_F(DrawTest, LabelsBelowPlayCharactersFromPlayOn) {
    for (int state : {::Quit, ::Menu, ::Setup, ::Play, ::Result}) {
        // The platform is reset for each state, so call counts don't carry over; Escape lets the
        // result screen end after one poll.
        fake::Reset();
        plat().escape = 1;  // lets the result screen end at once
        plat().calls.clear();
        g_state = state;
        g_survivors = 1;
        for (int i = 0; i < 4; ++i) Put(i, 100 + 50 * i, 200).kind = i;
        DrawFrame();

        // Relies on the order Quit, Menu, Setup before Play.
        const bool menu = state < Play;
        EXPECT_EQ(plat().Count("TextF"), menu ? 5 : 0) << state;
        int glyphs = 0;
        // Glyphs are told apart by their y: 200 minus 16 is 184, a row no label or countdown text
        // uses.
        for (const fake::Call& c : plat().Ops("Text")) glyphs += (c.args[1] == 184);
        EXPECT_EQ(glyphs, menu ? 0 : 4) << state;
        // Only the result screen polls KeyState, and with Escape held it does so once.
        EXPECT_EQ(plat().Count("KeyState"), state == Result ? 1 : 0) << state;
        EXPECT_EQ(plat().calls.back().op, "Flip") << state;
    }
}

// ---- characters and countdown ---------------------------------------------------------------

TEST_F(DrawTest, CharactersTakeColourByIndexAndGlyphByKindInIndexOrder) {
    // Frame 95 is past the countdown, so every Text here is a character glyph.
    g_state = Play;
    g_matchFrame = 95;  // no countdown text
    g_characterCount = 5;
    Put(0, 100, 200).kind = KindDiamond;
    Put(1, 300, 300).kind = KindCircle;
    g_characters[1].alive = 0;  // out: not drawn off stage 14
    Put(2, 50, 470).kind = KindRing;
    Put(3, 320, 240).kind = KindOmega;
    Put(4, 700, -10).kind = KindStar;  // off screen, still handed over
    Put(5, 200, 200).kind = KindSquare;  // beyond the count
    DrawFrame();

    // Colours follow the index: 0 red, 2 green, 3 yellow, 4 magenta; no Color call is made off
    // stage 14, and off-screen positions are handed over unclipped.
    EXPECT_EQ(Drawn({"Text", "Color"}),
              (std::vector<std::string>{
                  Text(84, 184, kDiamond, Rgb(255, 0, 0)),
                  Text(34, 454, kRing, Rgb(0, 255, 0)),
                  Text(304, 224, kOmega, Rgb(255, 255, 0)),
                  Text(684, -26, kStar, Rgb(255, 0, 255)),
              }));
}

TEST_F(DrawTest, Stage14DrawsItsGhostsDark) {
    g_state = Play;
    g_matchFrame = 95;
    g_stageIndex = 14;
    Put(0, 100, 100).kind = KindSquare;
    Put(1, 200, 200).kind = KindTriangle;
    Put(2, 300, 300).kind = KindCircle;
    Put(3, 400, 400).kind = KindTriangle;
    g_characters[0].alive = 0;
    g_characters[1].alive = 0;
    g_characters[3].alive = 2;  // anything but 1 is out
    DrawFrame();

    // Each dead character gets a Color call just before its Text, and that Text uses the value
    // recorded last in the call; the live index 2 keeps its normal green.
    EXPECT_EQ(Drawn({"Text", "Color"}),
              (std::vector<std::string>{
                  "Color(128,0,0,8388608)",
                  Text(84, 84, kSquare, Rgb(128, 0, 0)),
                  "Color(0,0,0,0)",
                  Text(184, 184, kTriangle, 0),
                  Text(284, 284, kCircle, Rgb(0, 255, 0)),
                  "Color(0,0,0,0)",
                  Text(384, 384, kTriangle, 0),
              }));
}

struct CountdownCase {
    int frame;
    const char* text;  // nullptr: none
    int x;
};

TEST_F(DrawTest, CountdownTextAtSize64ThenBackTo32) {
    // "Ready" runs frames 0 to 59 at x 240, "Fight!" frames 60 to 89 at x 224, then nothing; both
    // sit at y 208 between a switch to size 64 and back to 32.
    const std::vector<CountdownCase> cases = {
        {0, "Ready", 240}, {59, "Ready", 240}, {60, "Fight!", 224}, {89, "Fight!", 224},
        {90, nullptr, 0},  {1860, nullptr, 0},
    };
    for (const CountdownCase& c : cases) {
        plat().calls.clear();
        g_state = Play;
        g_matchFrame = c.frame;
        Put(0, 320, 240).kind = KindCircle;
        DrawFrame();

        std::vector<std::string> expected = {Text(304, 224, kCircle, Rgb(255, 0, 0))};
        if (c.text) {
            expected.push_back("SetFontSize(64)");
            expected.push_back(Text(c.x, 208, c.text, Rgb(255, 255, 255)));
            expected.push_back("SetFontSize(32)");
        }
        expected.push_back("Flip()");
        EXPECT_EQ(Drawn({"Text", "SetFontSize", "Flip"}), expected) << c.frame;
    }
}

// ---- the result screen ----------------------------------------------------------------------

struct OutcomeCase {
    const char* name;
    int survivors;
    int playerAlive;
    const char* text;
    int x;
    bool win;
};

TEST_F(DrawTest, ResultShowsTheOutcomeAndItsJingle) {
    // No survivors always means a draw, even with the player marked alive; one survivor is a win
    // only when character 0 is alive, and both draws and losses play the losing jingle.
    const std::vector<OutcomeCase> cases = {
        {"no one left, player marked alive", 0, 1, "Draw!", 240, false},
        {"no one left", 0, 0, "Draw!", 240, false},
        {"player left", 1, 1, "Win!", 248, true},
        {"another left", 1, 0, "Lose!", 240, false},
    };
    for (const OutcomeCase& c : cases) {
        plat().calls.clear();
        plat().escape = 1;
        g_state = Result;
        g_matchFrame = 70;  // "Fight!" still stands under the outcome
        g_survivors = c.survivors;
        Put(0, 320, 240).kind = KindCircle;
        g_characters[0].alive = c.playerAlive;
        DrawFrame();

        // Every sound has a handle of its own on the fake: a swapped jingle shows.
        const int jingle = c.win ? g_jingleWin : g_jingleLose;
        std::vector<std::string> got = Drawn({"Text", "SetFontSize", "PlaySound", "Flip"});
        std::vector<std::string> expected;
        // The player's glyph is drawn only while it is alive; then the countdown frame runs, then
        // the outcome at size 64 with its jingle and a Flip, and the size is put back to 32 before
        // the last Flip.
        if (c.playerAlive) expected.push_back(Text(304, 224, kCircle, Rgb(255, 0, 0)));
        const std::vector<std::string> rest = {
            "SetFontSize(64)",
            Text(224, 208, "Fight!", Rgb(255, 255, 255)),
            "SetFontSize(32)",
            "SetFontSize(64)",
            Text(c.x, 208, c.text, g_white),
            "PlaySound(" + std::to_string(jingle) + ",1,1)",
            "Flip()",
            "SetFontSize(32)",
            "Flip()",
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, expected) << c.name;
    }
}

struct Change {
    // Each change sets all three fields at once, so one that presses the button also clears Escape
    // and the closed flag unless it sets them.
    int message;  // applied at this message processing (0 comes before the first cycle)
    int buttons, escape;
    bool close;
};

struct ScreenCase {
    const char* name;
    int buttonsAtShow, escapeAtShow;
    std::vector<Change> changes;
    int cycles;     // cycles run before the screen ended
    bool byInput;   // ended by Escape or a click (before that cycle's wait)
    int latch;
};

TEST_F(DrawTest, ResultScreenEndsOnANewClickEscapeOrTheClosedWindow) {
    const std::vector<ScreenCase> cases = {
        {"button up at show, first press ends", 0, 0, {{1, 1, 0, false}}, 2, true, 0},
        {"held at show is not a click", 1, 0, {{4, 1, 0, true}}, 4, false, 0},
        {"held, released, pressed", 1, 0, {{1, 0, 0, false}, {2, 1, 0, false}}, 3, true, 0},
        {"released before the first cycle", 1, 0, {{0, 0, 0, false}, {1, 1, 0, false}}, 2, true, 0},
        {"Escape held at show", 1, 1, {}, 1, true, 1},
        {"Escape wins over a click", 0, 0, {{0, 1, 1, false}}, 1, true, 1},
        {"closed before the first cycle", 0, 0, {{0, 0, 0, true}}, 0, false, 0},
        {"closed while waiting", 0, 0, {{2, 0, 0, true}}, 2, false, 0},
    };
    for (const ScreenCase& c : cases) {
        fake::Reset();
        plat().buttons = c.buttonsAtShow;
        plat().escape = c.escapeAtShow;
        // Captures the case by reference, which stays valid for the loop body; the cap at 20
        // closes the window so a screen that misses its end can't hang the test.
        plat().onMessages = [&c](int n) {
            for (const Change& ch : c.changes) {
                if (ch.message != n) continue;
                fake::g_platform.buttons = ch.buttons;
                fake::g_platform.escape = ch.escape;
                fake::g_platform.closed = ch.close;
            }
            if (n >= 20) fake::g_platform.closed = true;  // never hang
        };
        g_state = Result;
        g_survivors = 1;
        // Set beforehand so the check below shows the screen clears it on every path, the closed
        // window included.
        g_menuReady = 1;
        g_escapeLatch = 0;
        DrawFrame();

        EXPECT_EQ(plat().Count("KeyState"), c.cycles) << c.name;
        EXPECT_EQ(plat().Count("Idle"), c.byInput ? c.cycles - 1 : c.cycles) << c.name;
        EXPECT_EQ(g_escapeLatch, c.latch) << c.name;
        EXPECT_EQ(g_menuReady, 0) << c.name;
        EXPECT_EQ(g_state, Result) << c.name;
        const std::vector<std::string> names = plat().OpNames();
        ASSERT_GE(names.size(), 2u);
        // calls and OpNames have the same length, so this is the call before the final Flip.
        EXPECT_EQ(Show(plat().calls[names.size() - 2]), "SetFontSize(32)") << c.name;
        EXPECT_EQ(names.back(), "Flip") << c.name;
    }
}

TEST_F(DrawTest, ResultCyclesArePacedFromTheirOwnStartAcrossAClockWrap) {
    plat().clock = kMask - 20;
    std::vector<int> starts;
    // Records each cycle's start as its messages are processed; the press at message 3 ends the
    // next cycle.
    plat().onMessages = [&](int n) {
        if (n > 0) starts.push_back(g_frameStart);
        if (n == 3) plat().buttons = 1;
    };
    g_state = Result;
    g_survivors = 0;
    DrawFrame();

    // Each start is 17 ticks after the one before: kMask - 20 plus 17 is kMask - 3, and adding 17
    // again wraps to 13, then 30; every Idle still asks for the full 17.
    EXPECT_EQ(starts, (std::vector<int>{kMask - 20, kMask - 3, 13}));
    EXPECT_EQ(g_frameStart, 30);  // the start of the last cycle
    EXPECT_EQ(plat().clock, 30);  // which ended on the click, before its wait
    for (const fake::Call& c : plat().Ops("Idle")) EXPECT_EQ(c.args[0], 17);
    EXPECT_EQ(plat().Count("Idle"), 3);
}

}  // namespace
