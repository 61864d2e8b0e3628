/*
 * Starting up on a freshly reset fake platform and globals returns zero.
 */
#include "fake_platform.h"
#include "game.h"

#include <gtest/gtest.h>

TEST(Smoke, StartsUp) {
    fake::Reset();
    ResetGlobals();
    EXPECT_EQ(StartUp(), 0);
}
