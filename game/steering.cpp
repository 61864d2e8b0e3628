// Computer steering: wander, re-aim now and then, turn back from the edge.
#include "fmath.h"
#include "game.h"
#include "platform.h"

void SteerComputer(int i, int radius) {
    Character& c = g_characters[i];

    // Edge margin: wider on ice, narrower in mud, wider under a net push.
    int m = TruncI(static_cast<float>(radius) / c.friction);
    if (g_forceSum != 0.0f) {
        m = m + TruncI(g_forceSum * static_cast<float>(m) * 0.25f);
    }

    if (Plat_Random(15) == 0) {
        c.aimX = static_cast<float>(Plat_Random(200) - 100);
        c.aimY = static_cast<float>(Plat_Random(200) - 100);
    }

    // The shrink of the arena, negative during the countdown.
    const int s = ArenaShrink();
    if (c.x < ArenaLeft + s + m && c.x < 320) {
        c.aimX = static_cast<float>(Plat_Random(49) + 51);
    } else if (c.x > ArenaRight - s - m && c.x > 320) {
        c.aimX = static_cast<float>(Plat_Random(49) - 100);
    }
    if (c.y < ArenaTop + s + m && c.y < 240) {
        c.aimY = static_cast<float>(Plat_Random(49) + 51);
    } else if (c.y > ArenaBottom - s - m && c.y > 240) {
        c.aimY = static_cast<float>(Plat_Random(49) - 100);
    }
}
