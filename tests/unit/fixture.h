// Shared test fixture: a fresh fake platform and fresh globals for each test.
#ifndef ZENTROVAR_TEST_FIXTURE_H
#define ZENTROVAR_TEST_FIXTURE_H

#include "fake_platform.h"
#include "game.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One recorded call as text, e.g. FillRect(0,0,640,480,33023), for
// comparing call sequences with readable failure messages.
inline std::string Show(const fake::Call& c) {
    std::string s = c.op + "(";
    for (size_t i = 0; i < c.args.size(); ++i) {
        if (i) s += ",";
        s += std::to_string(c.args[i]);
    }
    if (!c.text.empty()) s += (c.args.empty() ? "\"" : ",\"") + c.text + "\"";
    return s + ")";
}

// Fresh fake and globals; the tables filled as start-up fills them, the
// record cleared so that a test sees only its own calls.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        ResetGlobals();
        ASSERT_EQ(StartUp(), 0);
        fake::g_platform.calls.clear();
    }

    fake::Platform& plat() { return fake::g_platform; }

    // How often `handle` was played since the record was cleared; every
    // play of it must be in `mode`, at the top of its buffer.
    static int Plays(int handle, int mode = PLAT_PLAY_ONCE) {
        int n = 0;
        for (const fake::Call& c : fake::g_platform.Ops("PlaySound")) {
            if (c.args.at(0) != handle) continue;
            EXPECT_EQ(c.args, (std::vector<int>{handle, mode, 1})) << "a play of handle " << handle;
            ++n;
        }
        return n;
    }

    // Places character i at (x, y), alive, at rest, normal friction.
    Character& Put(int i, int x, int y, float vx = 0.0f, float vy = 0.0f) {
        Character& c = g_characters[i];
        c = Character{};
        c.x = x;
        c.y = y;
        c.alive = 1;
        c.vx = vx;
        c.vy = vy;
        c.friction = 1.0f;
        return c;
    }

    // The colour value of (r, g, b) as the fake makes it.
    static int Rgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }
};

#endif
