// What makes each stage play its own way, worked out from the match frame.
#include "game.h"
#include "platform.h"

#include <cstdlib>

namespace {

// Passing -1 excludes nobody. A positive strength pushes characters away from the area's centre,
// and a negative one pulls them in.
void PointForce(const Stage& st, int area, float strength) {
    PushFromPoint(st.areaX[area], st.areaY[area], strength, -1);
}

// This writes into g_stages itself, so moved centres stay until set again.
void SetCentre(Stage& st, int area, int x, int y) {
    st.areaX[area] = x;
    st.areaY[area] = y;
}

}  // namespace

// Stage 0 and indexes outside the table have no gimmick. t counts frames since the countdown
// ended, and s = t / 10 is the shrink step, so growing walls keep up with the arena's sides.
// During the countdown t is negative, which is why each case switches to fixed countdown values.
// Called with frame 0, as ReturnToMenu does, this restores the countdown layout.
void UpdateStageGimmicks() {
    if (g_stageIndex < 1 || g_stageIndex >= StageCount) return;
    Stage& st = g_stages[g_stageIndex];
    const int f = g_matchFrame;
    const int t = f - 60;
    const int s = t / 10;
    const bool countdown = f < CountdownFrames;

    switch (g_stageIndex) {
    case 1:
        BounceOffBlocks(0, 5);
        break;
    // Example: at frame 960, t = 900 and q = 30, so the ice becomes 150 by 120 half-size.
    case 2: {  // the ice grows with the match
        const int q = countdown ? 0 : t / 30;
        st.areaHalfW[0] = 120 + q;
        st.areaHalfH[0] = 90 + q;
        ApplyIceZones(0, 1);
        ResetZoneFriction();
        break;
    }
    case 3: {  // the walls follow the arena's sides
        // Example: at frame 160, s = 10, so each wall's half-width is 202.
        const int w = countdown ? 192 : 192 + s;
        st.areaHalfW[0] = st.areaHalfW[1] = w;
        BounceOffBlocks(0, 2);
        break;
    }
    case 4:
        ApplyWarpZones(0, 4, 240, 180);
        break;
    case 5:
        BounceOffBlocks(0, 9);
        break;
    case 6: {  // warp walls follow the sides; the throw shortens
        const int w = countdown ? 112 : 112 + s;
        st.areaHalfW[0] = st.areaHalfW[1] = w;
        // The throw distance drops by 1 for every 5 frames; at t = 600 it is 328.
        ApplyWarpZones(0, 2, 448 - t / 5, 0);
        break;
    }
    case 7: {  // mud bands follow the sides
        const int w = countdown ? 32 : 32 + s;
        st.areaHalfW[0] = st.areaHalfW[1] = w;
        st.areaHalfH[2] = st.areaHalfH[3] = w;
        ApplyMudZones(0, 4);
        ResetZoneFriction();
        break;
    }
    // By the last frame, 1860 (t = 1800), the arena's blue is 135 and the outer colour is (225,
    // 128, 30).
    case 8:  // the sky fades as the match goes on
        if (countdown) {
            st.arenaColor = Plat_Color(255, 255, 255);
            st.outerColor = Plat_Color(0, 128, 255);
        } else {
            st.arenaColor = Plat_Color(255, 255, 255 - t / 15);
            st.outerColor = Plat_Color(t / 8, 128, 255 - t / 8);
        }
        PointForce(st, 0, 2.0f);
        break;
    case 9:  // and the darkness deepens
        if (countdown) {
            st.arenaColor = Plat_Color(128, 128, 128);
            st.outerColor = Plat_Color(0, 64, 128);
        } else {
            const int g = 128 - t / 30;
            st.arenaColor = Plat_Color(g, g, g);
            st.outerColor = Plat_Color(0, 64 - t / 30, 128 - t / 15);
        }
        PointForce(st, 0, -2.0f);
        break;
    // The warps loop every 280 frames and the blocks every 560 frames. For example, at b = 100 the
    // warps sit at (300, 300) and (340, 180) with a horizontal throw of 40.
    case 10: {  // two warps and two blocks travel round
        const int b = f % 280;
        if (b < 160) {
            SetCentre(st, 0, 400 - b, 300);
            SetCentre(st, 1, 240 + b, 180);
            ApplyWarpZones(0, 2, std::abs(160 - 2 * b), 120);
        } else {
            SetCentre(st, 0, 240, 460 - b);
            SetCentre(st, 1, 400, b + 20);
            ApplyWarpZones(0, 2, 160, std::abs(440 - 2 * b));
        }
        const int e = f % 560;
        if (e < 240) {
            SetCentre(st, 2, 160, 360 - e);
            SetCentre(st, 3, 480, e + 120);
        } else {
            SetCentre(st, 2, e - 80, 120);
            SetCentre(st, 3, 720 - e, 360);
        }
        BounceOffBlocks(2, 4);
        PointForce(st, 4, -2.0f);
        break;
    }
    case 11:
        BounceOffBlocks(1, 5);
        PointForce(st, 0, -2.0f);
        break;
    case 12:
        ApplyWarpZones(1, 5, 160, 120);
        PointForce(st, 0, 2.0f);
        break;
    case 13:  // the centre pushes and pulls by turns
        ApplyWarpZones(1, 5, 160, 120);
        BounceOffBlocks(9, 13);
        // The centre pushes in frames 0 to 59 of each 120-frame cycle and pulls in frames 60 to
        // 119, and its colour changes with it.
        if (f % 120 < 60) {
            st.areaColor[0] = Plat_Color(255, 192, 160);
            PointForce(st, 0, 2.0f);
        } else {
            st.areaColor[0] = Plat_Color(64, 64, 64);
            PointForce(st, 0, -2.0f);
        }
        ApplyIceZones(5, 7);
        ApplyMudZones(7, 9);
        ResetZoneFriction();
        break;
    case 14:
        BounceOffBlocks(0, 1);
        break;
    default:
        break;
    }
}
