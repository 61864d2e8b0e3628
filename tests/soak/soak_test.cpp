// Soak: the whole game loop on the fake platform, driven by random input,
// for many matches over every stage, count and kind. Run under the
// sanitizers in CI; any report fails the run.
#include "fake_platform.h"
#include "game.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

struct Target {
    int x, y;
};

// Centres of the menu's boxes: start, then the arrows.
const Target kMenuTargets[] = {
    {100, 40},  {255, 110}, {367, 110}, {290, 175}, {400, 175}, {47, 240},
    {347, 240}, {200, 300}, {310, 300}, {200, 365}, {310, 365},
};

class Driver {
public:
    explicit Driver(unsigned seed, int matches) : rng_(seed), wanted_(matches) {}

    void OnPass(int) {
        fake::Platform& p = fake::g_platform;
        Check();
        if (p.closed) return;
        if (g_state == Play && lastState_ != Play) {
            // Set up in the last pass, not yet run: the countdown is whole.
            EXPECT_EQ(g_matchFrame, 0) << "a match that begins past its first frame";
            ++matches_;
            playFrames_ = 0;
            stagesSeen_ |= 1u << g_stageIndex;
            kindsSeen_ |= 1u << g_characters[0].kind;
            countsSeen_ |= 1u << g_characterCount;
        }
        lastState_ = g_state;
        if (matches_ >= wanted_ && g_state == Menu) {
            p.closed = true;
            return;
        }
        p.escape = 0;
        switch (g_state) {
        case Menu: DriveMenu(p); break;
        case Play: DriveMatch(p); break;
        default: DriveResult(p); break;
        }
    }

    int matches() const { return matches_; }
    unsigned stagesSeen() const { return stagesSeen_; }
    unsigned kindsSeen() const { return kindsSeen_; }
    unsigned countsSeen() const { return countsSeen_; }

private:
    int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void DriveMenu(fake::Platform& p) {
        // Alternate presses and releases; mostly on the arrows, sometimes start.
        if (p.buttons) {
            if (Roll(4) == 0) return;  // hold on for the repeat now and then
            p.buttons = 0;
            return;
        }
        const Target& t = kMenuTargets[Roll(6) == 0 ? 0 : 1 + Roll(10)];
        p.mouseX = t.x;
        p.mouseY = t.y;
        p.buttons = PLAT_MOUSE_LEFT;
    }

    void DriveMatch(fake::Platform& p) {
        ++playFrames_;
        EXPECT_LE(playFrames_, LastMatchFrame + 2) << "a match that does not end";
        if (Roll(8) == 0) {
            p.mouseX = Roll(840) - 100;
            p.mouseY = Roll(680) - 100;
        }
        if (Roll(10) == 0) p.buttons ^= PLAT_MOUSE_LEFT;
        if (Roll(3000) == 0) p.escape = 1;
    }

    void DriveResult(fake::Platform& p) {
        p.buttons = Roll(2) ? PLAT_MOUSE_LEFT : 0;
        // Escape on the result screen itself; once it has ended, a held
        // Escape would quit from the menu, which is not what this drives.
        if (g_menuReady == 1 && Roll(20) == 0) p.escape = 1;
    }

    void Check() {
        // The seven fixed sounds and at most one stage music.
        EXPECT_LE(fake::g_platform.liveSounds.size(), 8u);
        EXPECT_LE(g_matchFrame, LastMatchFrame);
        for (int i = 0; i < g_characterCount; ++i) {
            const Character& c = g_characters[i];
            ASSERT_TRUE(std::isfinite(c.vx) && std::isfinite(c.vy)) << "character " << i;
            ASSERT_TRUE(std::abs(c.x) < 100000 && std::abs(c.y) < 100000) << "character " << i;
        }
    }

    std::mt19937 rng_;
    int wanted_;
    int matches_ = 0;
    int playFrames_ = 0;
    int lastState_ = Quit;
    unsigned stagesSeen_ = 0, kindsSeen_ = 0, countsSeen_ = 0;
};

int SoakMatches() {
    const char* env = std::getenv("ZV_SOAK_MATCHES");
    return env ? std::atoi(env) : 2000;
}

}  // namespace

TEST(Soak, ManyMatchesOnRandomInput) {
    const int wanted = SoakMatches();
    fake::Reset(12345);
    ResetGlobals();
    fake::g_platform.record = false;
    Driver driver(2024, wanted);
    fake::g_platform.onMessages = [&driver](int n) { driver.OnPass(n); };

    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 1), 0);
    EXPECT_EQ(driver.matches(), wanted);
    if (wanted >= 300) {
        EXPECT_EQ(driver.stagesSeen(), (1u << StageCount) - 1) << "every stage played";
        EXPECT_EQ(driver.kindsSeen(), (1u << KindCount) - 1) << "every player kind played";
        EXPECT_EQ(driver.countsSeen(), (1u << (MaxCharacters + 1)) - (1u << 4)) << "every count, 4 to 16, played";
    }
    fake::g_platform.onMessages = nullptr;
}
