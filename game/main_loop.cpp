// Start-up, the main loop and the return to the menu.
#include "game.h"
#include "platform.h"

namespace {

// handle points at a global, so the start-up loop fills each sound global directly.
struct FixedSound {
    const char* path;
    int* handle;
};

// Loaded at start-up, in this order.
const FixedSound kFixedSounds[] = {
    {"data/fall06.wav", &g_seFall},
    {"data/metal03.wav", &g_seHit},
    {"data/pi77.wav", &g_seClick},
    {"data/fanfare01.mp3", &g_jingleWin},
    {"data/gameover03.mp3", &g_jingleLose},
    {"data/warp03.mp3", &g_seWarp},
    {"data/shiaikaishida.mp3", &g_menuBgm},
};

const int kFrameMillis = 17;

}  // namespace

// The elapsed time is masked with PLAT_CLOCK_MASK so it stays within the clock's range. Example:
// started at 100 ms and now 110 ms, it idles 7 ms and then checks again.
void WaitFrame() {
    for (;;) {
        const int elapsed = (Plat_Millis() - g_frameStart) & PLAT_CLOCK_MASK;
        if (elapsed >= kFrameMillis) return;
        Plat_Idle(kFrameMillis - elapsed);
    }
}

// Setting frame 0 before UpdateStageGimmicks puts the current stage back to its countdown layout.
// Every tune is stopped first, so the menu tune starts again from the stop.
void ReturnToMenu() {
    g_state = Menu;
    g_matchFrame = 0;
    g_menuReady = 1;
    UpdateStageGimmicks();
    Plat_StopSound(g_stageBgm);
    Plat_StopSound(g_jingleWin);
    Plat_StopSound(g_jingleLose);
    Plat_StopSound(g_menuBgm);
    Plat_PlaySound(g_menuBgm, PLAT_PLAY_LOOP, 1);
}

int StartUp() {
    Plat_SetWindowed(1);
    Plat_SetLogOutput(0);
    Plat_SetWindowTitle("Zentrovar");
    if (Plat_Startup() == -1) return -1;

    Plat_SetDrawTarget(PLAT_DRAW_BACK);
    g_white = Plat_Color(255, 255, 255);
    g_state = Menu;
    Plat_SetFontSize(32);
    Plat_SetFontType(PLAT_FONT_EDGE_AA);
    for (const FixedSound& s : kFixedSounds) {
        *s.handle = Plat_LoadSound(s.path, 3);
        Plat_SetSoundVolume(128, *s.handle);
    }
    InitPalette();
    InitStages();
    Plat_PlaySound(g_menuBgm, PLAT_PLAY_LOOP, 1);
    g_characters[0].kind = KindCircle;
    return 0;
}

void RunPass() {
    // Stamped first, so WaitFrame measures from the start of this pass.
    g_frameStart = Plat_Millis();
    if (g_menuReady == 0) ReturnToMenu();
    if (g_state == Menu) UpdateMenu();
    if (g_state == Play) {
        UpdateMatch();
    } else if (g_state == Setup) {
        StartMatch();
    }
    DrawFrame();
}

int WinMain(void*, void*, char*, int) {
    if (StartUp() == -1) return -1;
    // The loop ends on a stop from the message pump or on the Quit state.
    while (Plat_ProcessMessages() == 0 && g_state != Quit) {
        RunPass();
        WaitFrame();
    }

    Plat_Shutdown();
    return 0;
}
