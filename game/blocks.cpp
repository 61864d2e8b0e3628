// Solid blocks and point forces.
#include "fmath.h"
#include "game.h"
#include "platform.h"

#include <cstdlib>

namespace {

const float kBounce = -1.5f;
const float kPushPerStrength = 0.25f;

// Puts the character just outside the side of area a that it hit.
void Bounce(Character& c, const Stage& st, int a) {
    const int X = st.areaX[a], Y = st.areaY[a];
    const int W = st.areaHalfW[a], H = st.areaHalfH[a];
    const int h = std::abs((c.x - X) * H);
    const int v = std::abs((c.y - Y) * W);
    if (h > v) {
        c.vx = kBounce * c.vx;
        c.x = (c.x < X) ? X - W - 17 : X + W + 17;
    } else {  // ties, the centre included, count as top or bottom
        c.vy = kBounce * c.vy;
        c.y = (c.y < Y) ? Y - H - 17 : Y + H + 17;
    }
}

bool Hits(const Character& c, const Stage& st, int a) {
    const int X = st.areaX[a], Y = st.areaY[a];
    const int W = st.areaHalfW[a], H = st.areaHalfH[a];
    return X - W - 17 < c.x && c.x < X + W + 16 && Y - H - 17 < c.y && c.y < Y + H + 16;
}

}  // namespace

void BounceOffBlocks(int first, int end) {
    const Stage& st = g_stages[g_stageIndex];
    for (int i = 0; i < g_characterCount; ++i) {
        Character& c = g_characters[i];
        if (c.alive != 1) continue;
        for (int a = first; a < end; ++a) {
            if (!Hits(c, st, a)) continue;
            Bounce(c, st, a);
            Plat_PlaySound(g_seHit, PLAT_PLAY_ONCE, 1);
            break;  // at most one bounce per character and call
        }
    }
}

void PushFromPoint(int x, int y, float strength, int exclude) {
    g_forceSum = g_forceSum + strength;
    const int n = g_characterCount;
    for (int i = 0; i < n; ++i) {
        Character& c = g_characters[i];
        if (c.alive != 1 || i == exclude) continue;
        const float theta = Atan2F(static_cast<float>(c.y - y), static_cast<float>(c.x - x));
        c.vx = c.vx + (CosF(theta) * kPushPerStrength) * strength;
        c.vy = c.vy + (SinF(theta) * kPushPerStrength) * strength;
    }
}
