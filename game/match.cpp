// Match set-up and one match frame.
#include "game.h"
#include "platform.h"

// Sets up a match, then runs it one frame per UpdateMatch call: Omega and Ring forces, movement,
// contacts, stage gimmicks, then falls out of the shrinking arena. g_forceSum is filled by the
// forces, read while moving and cleared afterwards. The state turns to Result once fewer than two
// characters survive.
void StartMatch() {
    for (int i = 0; i < g_characterCount; ++i) {
        Character& c = g_characters[i];
        // Plat_Random(n) is inclusive, so x falls in 160 ... 480 and y in 120 ... 360.
        c.x = Plat_Random(320) + 160;
        c.y = Plat_Random(240) + 120;
        c.alive = 1;
        c.inWarp = 0;
        c.charge = 0;
        c.inZone = 0;
        if (i == 0) {
            c.timer = 0;  // the player keeps the menu's kind and has no aim
        } else {
            c.kind = Plat_Random(6);
            c.timer = Plat_Random(59);
            c.aimX = static_cast<float>(Plat_Random(200) - 100);
            c.aimY = static_cast<float>(Plat_Random(200) - 100);
        }
        c.vx = 0.0f;
        c.vy = 0.0f;
        c.friction = 1.0f;
    }
    g_survivors = g_characterCount;
    g_forceSum = 0.0f;
    g_state = Play;
    Plat_StopSound(g_menuBgm);

    Plat_ReleaseSound(g_stageBgm);
    g_stageBgm = Plat_LoadSound(g_stages[g_stageIndex].musicPath, 3);

    Plat_SetSoundVolume(g_bgmVolume, g_stageBgm);
    Plat_SetSoundVolume(g_bgmVolume, g_jingleWin);
    Plat_SetSoundVolume(g_bgmVolume, g_jingleLose);
    Plat_SetSoundVolume(g_seVolume, g_seFall);
    Plat_SetSoundVolume(g_seVolume, g_seHit);
    Plat_SetSoundVolume(g_seVolume, g_seWarp);
}

void UpdateMatch() {
    if (g_matchFrame < LastMatchFrame) {
        ++g_matchFrame;
        // g_matchFrame only counts upward and stops at LastMatchFrame, so it equals
        // CountdownFrames on one frame only. The looped stage music therefore starts once, just as
        // the countdown ends.
        if (g_matchFrame == CountdownFrames) Plat_PlaySound(g_stageBgm, PLAT_PLAY_LOOP, 1);
    }

    // Omega pushes and Ring pulls, each from where it stands at frame start.
    for (int i = 0; i < g_characterCount; ++i) {
        const Character& c = g_characters[i];
        if (c.alive != 1) continue;
        if (c.kind == KindOmega) {
            PushFromPoint(c.x, c.y, 1.0f, i);
        } else if (c.kind == KindRing) {
            PushFromPoint(c.x, c.y, -1.0f, i);
        }
    }
    // Keeping the sum at zero or above means the steering margin built from it during movement is
    // never narrowed.
    if (g_forceSum < 0.0f) g_forceSum = 0.0f;

    for (int i = 0; i < g_characterCount; ++i) {
        Character& c = g_characters[i];
        if (c.alive != 1 && g_stageIndex != 14) continue;
        MoveCharacter(i);
        if (g_matchFrame < CountdownFrames) {
            if (c.x < ArenaLeft) c.x = ArenaLeft;
            if (c.x > ArenaRight) c.x = ArenaRight;
            if (c.y < ArenaTop) c.y = ArenaTop;
            if (c.y > ArenaBottom) c.y = ArenaBottom;
        }
    }
    g_forceSum = 0.0f;

    ResolveContacts();
    if (g_stageIndex > 0) UpdateStageGimmicks();

    // s grows by one every ten frames after the countdown; 25 frames past CountdownFrames gives 2.
    const int s = ArenaShrink();
    for (int i = 0; i < g_characterCount; ++i) {
        Character& c = g_characters[i];
        if (!OutsideArena(c, s)) continue;
        if (c.alive != 1 && g_stageIndex != 14) continue;
        if (g_matchFrame < CountdownFrames) continue;
        if (g_stageIndex == 14) {
            // Stage 14 keeps its ghosts: back to the centre, counted once.
            c.x = 320;
            c.y = 240;
            // Only a live character lowers the count, so a ghost leaving the arena again is not
            // counted twice.
            if (c.alive == 1) --g_survivors;
        } else {
            --g_survivors;
        }
        c.alive = 0;
        Plat_PlaySound(g_seFall, PLAT_PLAY_ONCE, 1);
    }

    if (g_survivors < 2) {
        g_state = Result;
        Plat_StopSound(g_stageBgm);
    }

    if (Plat_KeyState(PLAT_KEY_ESCAPE) == 1) {
        // The latch stops the menu from reading this still-held Escape as a quit until the key is
        // released.
        g_escapeLatch = 1;
        g_menuReady = 0;
    }
}
