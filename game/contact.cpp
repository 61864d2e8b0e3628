// Contact between characters: push apart, then trade speed along the line.
#include "fmath.h"
#include "game.h"
#include "platform.h"

namespace {

const float kPi = 3.1415927f;
const float kKick = 1.5f;
const int kContactDist2 = 901;   // centres at most 30 px apart
const int kHalfGap = 16;         // each is put about 16 px from the midpoint
const int kFirstExchangeFrame = 5;

// The component of (vx, vy) along the direction `theta`, from its magnitude
// and angle.
float Along(float vx, float vy, float theta) {
    const float phi = Atan2F(vy, vx);
    const float speed = SqrtF(vx * vx + vy * vy);
    return speed * CosF(theta - phi);
}

void Touch(Character& a, Character& b) {
    const int dx = b.x - a.x;
    const int dy = b.y - a.y;
    if (dx * dx + dy * dy >= kContactDist2) return;

    // On one point the velocity difference decides the direction.
    int ax = dx, ay = dy;
    if (dx == 0 && dy == 0) {
        ax = TruncI(b.vx - a.vx);
        ay = TruncI(b.vy - a.vy);
    }
    const float theta = Atan2F(static_cast<float>(ay), static_cast<float>(ax));
    const float c = CosF(theta);
    const float s = SinF(theta);

    const int hx = dx / 2, hy = dy / 2;
    const int ox = TruncI(static_cast<float>(kHalfGap) * c);
    const int oy = TruncI(static_cast<float>(kHalfGap) * s);
    const int baseX = a.x, baseY = a.y;
    b.x = baseX + hx + ox;
    b.y = baseY + hy + oy;
    a.x = baseX + hx - ox;
    a.y = baseY + hy - oy;

    if (g_matchFrame < kFirstExchangeFrame) return;

    const float na = Along(a.vx, a.vy, theta);
    const float kax = (c * na) * kKick;
    const float kay = (s * na) * kKick;
    a.vx = a.vx - kax;
    a.vy = a.vy - kay;

    const float phiB = Atan2F(b.vy, b.vx);
    const float speedB = SqrtF(b.vx * b.vx + b.vy * b.vy);
    const float rb = speedB * CosF((theta - phiB) + kPi);
    const float theta2 = theta + kPi;
    const float kbx = (CosF(theta2) * rb) * kKick;
    const float kby = (SinF(theta2) * rb) * kKick;

    b.vx = b.vx - kbx;
    b.vy = b.vy - kby;
    a.vx = a.vx + kbx;
    a.vy = a.vy + kby;
    b.vx = b.vx + kax;
    b.vy = b.vy + kay;
    Plat_PlaySound(g_seHit, PLAT_PLAY_ONCE, 1);
}

}  // namespace

void ResolveContacts() {
    const bool ghosts = (g_stageIndex == 14);
    for (int i = 0; i < g_characterCount - 1; ++i) {
        const bool iAlive = g_characters[i].alive == 1;
        if (!iAlive && !ghosts) continue;
        for (int j = i + 1; j < g_characterCount; ++j) {
            const bool jAlive = g_characters[j].alive == 1;
            // Two ghosts pass through each other.
            if (!(iAlive && jAlive) && !(ghosts && (iAlive || jAlive))) continue;
            Touch(g_characters[i], g_characters[j]);
        }
    }
}
