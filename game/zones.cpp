// Ice, mud and warp areas.
#include "game.h"
#include "platform.h"

namespace {

const float kIceFriction = 0.5f;
const float kMudFriction = 2.0f;
const float kNormalFriction = 1.0f;

// Left and top edges inside, right and bottom outside: the area's pixels.
bool Contains(const Stage& st, int a, const Character& c) {
    return st.areaX[a] - st.areaHalfW[a] <= c.x && c.x < st.areaX[a] + st.areaHalfW[a] &&
           st.areaY[a] - st.areaHalfH[a] <= c.y && c.y < st.areaY[a] + st.areaHalfH[a];
}

// The first area of the range holding an alive character sets its friction;
// a character taken earlier in this gimmick step keeps its value.
void ApplyFrictionZones(int first, int end, float friction) {
    const Stage& st = g_stages[g_stageIndex];
    for (int i = 0; i < g_characterCount; ++i) {
        Character& c = g_characters[i];
        if (c.alive != 1) continue;
        for (int a = first; a < end; ++a) {
            if (c.inZone == 1) break;
            if (Contains(st, a, c)) {
                c.friction = friction;
                c.inZone = 1;
            }
        }
    }
}

}  // namespace

void ApplyIceZones(int first, int end) {
    ApplyFrictionZones(first, end, kIceFriction);
}

void ApplyMudZones(int first, int end) {
    ApplyFrictionZones(first, end, kMudFriction);
}

void ResetZoneFriction() {
    for (int i = 0; i < g_characterCount; ++i) {
        Character& c = g_characters[i];
        if (c.inZone == 0) c.friction = kNormalFriction;
        c.inZone = 0;
    }
}

void ApplyWarpZones(int first, int end, int dx, int dy) {
    Stage& st = g_stages[g_stageIndex];
    const int r = g_matchFrame % 10;
    for (int a = first; a < end; ++a) {
        if (r == 0) {
            st.areaColor[a] = Plat_Color(64, 64, 255);
        } else if (r == 5) {
            st.areaColor[a] = Plat_Color(192, 192, 255);
        }
    }

    for (int i = 0; i < g_characterCount; ++i) {
        Character& c = g_characters[i];
        if (c.alive != 1) continue;
        int found = -1;
        for (int a = first; a < end; ++a) {
            if (Contains(st, a, c)) {
                found = a;
                break;
            }
        }
        if (found < 0) {
            c.inWarp = 0;
            continue;
        }
        if (c.inWarp == 1) continue;
        c.inWarp = 1;
        // Across the centre of the screen; both sides from before the shift.
        const int x0 = c.x, y0 = c.y;
        if (dx > 0) c.x = (x0 >= 320) ? x0 - dx : x0 + dx;
        if (dy > 0) c.y = (y0 >= 240) ? y0 - dy : y0 + dy;
        Plat_PlaySound(g_seWarp, PLAT_PLAY_ONCE, 1);
    }
}
