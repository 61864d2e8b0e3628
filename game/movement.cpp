// Character movement: direction, acceleration or dash, damping, position.
#include "fmath.h"
#include "game.h"
#include "platform.h"

namespace {

struct KindMotion {
    float accel;   // per frame; the diamond's is worked out from its charge
    float damping; // k of the damping factor 1 - friction * k
    int radius;    // a computer's steering radius
};

const KindMotion kMotion[KindCount] = {
    {3.0f, 0.15f, 80},   // circle
    {3.5f, 0.05f, 100},  // triangle
    {2.5f, 0.2f, 60},    // square
    {0.0f, 0.15f, 80},   // diamond
    {0.0f, 0.3f, 120},   // star: dashes only
    {2.5f, 0.1f, 80},    // omega
    {3.0f, 0.2f, 60},    // ring
};

const float kDashImpulse = 50.0f;
const int kDashCooldown = 30;
const int kFullCharge = 60;
const float kSpeedCap = 100.0f;

bool LeftHeld() {
    return (Plat_MouseButtons() & PLAT_MOUSE_LEFT) != 0;
}

// Direction toward the pointer, from the character's centre.
float PlayerAngle(const Character& c) {
    Plat_MousePos(&g_mouseX, &g_mouseY);
    return Atan2F(static_cast<float>(g_mouseY - c.y), static_cast<float>(g_mouseX - c.x));
}

// Refreshes a computer's steering vector and takes its direction.
float ComputerAngle(int i, int radius) {
    SteerComputer(i, radius);
    return Atan2F(g_characters[i].aimY, g_characters[i].aimX);
}

void Accelerate(Character& c, float a, float theta) {
    c.vx = c.vx + a * CosF(theta);
    c.vy = c.vy + a * SinF(theta);
}

// Diamond: charge while held (player) or by its own rhythm (computer), then
// boost with the charge running out.
float ChargeAngle(int i) {
    Character& c = g_characters[i];
    if (c.timer > 0) {
        c.timer -= 1;
        c.charge -= 1;
    }
    if (i == 0) {
        const float theta = PlayerAngle(c);
        const bool held = LeftHeld();
        if (held && c.timer == 0 && c.charge < kFullCharge) {
            c.charge += 1;
        } else if (c.timer == 0 && (c.charge == kFullCharge || (!held && c.charge > 0))) {
            c.timer = c.charge;
        }
        return theta;
    }
    if (c.timer > c.charge) c.charge = 0;
    if (c.timer == 0 && c.charge < kFullCharge) {
        c.charge += 1;
    } else if (c.charge == kFullCharge) {
        c.timer = kFullCharge;
    }
    return ComputerAngle(i, kMotion[KindDiamond].radius);
}

// Star: one impulse, then a cooldown.
void Dash(int i) {
    Character& c = g_characters[i];
    if (c.timer > 0) {
        c.timer -= 1;
        return;
    }
    float theta;
    if (i == 0) {
        if (!LeftHeld()) return;
        theta = PlayerAngle(c);
    } else {
        theta = ComputerAngle(i, kMotion[KindStar].radius);
    }
    Accelerate(c, kDashImpulse, theta);
    c.timer = kDashCooldown;
}

float Cap(float v) {
    if (v > kSpeedCap) return kSpeedCap;
    if (v < -kSpeedCap) return -kSpeedCap;
    return v;
}

}  // namespace

void DampVelocity(int i, float k) {
    Character& c = g_characters[i];
    const float factor = 1.0f - c.friction * k;
    c.vx = c.vx * factor;
    c.vy = c.vy * factor;
}

void MoveCharacter(int i) {
    Character& c = g_characters[i];
    const KindMotion& m = kMotion[c.kind];
    if (c.kind == KindDiamond) {
        const float theta = ChargeAngle(i);
        const float a = 1.5f + static_cast<float>(c.charge) / 20.0f;
        Accelerate(c, a, theta);
    } else if (c.kind == KindStar) {
        Dash(i);
    } else {
        const float theta = (i == 0) ? PlayerAngle(c) : ComputerAngle(i, m.radius);
        Accelerate(c, m.accel, theta);
    }
    DampVelocity(i, m.damping);
    c.x += TruncI(c.vx);
    c.y += TruncI(c.vy);
    c.vx = Cap(c.vx);
    c.vy = Cap(c.vy);
}
