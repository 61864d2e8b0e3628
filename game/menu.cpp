// The menu: Escape and eleven fixed hit boxes under the mouse.
#include "game.h"
#include "platform.h"

namespace {

enum Repeat { Slow, Fast };

enum Action {
    KindDown, KindUp, CountDown, CountUp, StageDown, StageUp,
    BgmDown, BgmUp, SeDown, SeUp
};

struct Box {
    int x1, x2, y1, y2;  // both ends inside
    Action action;
    Repeat repeat;
};

// The start box ("Game start") is tested before these, in this order.
const Box kArrows[] = {
    {240, 271, 96, 127, KindDown, Slow},
    {352, 383, 96, 127, KindUp, Slow},
    {276, 307, 160, 191, CountDown, Slow},
    {376, 423, 160, 191, CountUp, Slow},
    {32, 63, 224, 255, StageDown, Slow},
    {332, 363, 224, 255, StageUp, Slow},
    {188, 219, 288, 319, BgmDown, Fast},
    {276, 355, 288, 319, BgmUp, Fast},
    {188, 219, 352, 383, SeDown, Fast},
    {276, 355, 352, 383, SeUp, Fast},
};

bool Inside(int x1, int x2, int y1, int y2) {
    return g_mouseX >= x1 && g_mouseX <= x2 && g_mouseY >= y1 && g_mouseY <= y2;
}

bool RepeatDue(Repeat repeat, int c) {
    if (c % 10 == 0) return true;
    return repeat == Fast && c > 60 && c % 2 == 0;
}

// Moves a volume one step within 0 ... 255 and hands it to its sound;
// false when it is already at the limit.
bool StepVolume(int& volume, int step, int handle) {
    if (step < 0 ? volume <= 0 : volume >= 255) return false;
    volume += step;
    Plat_SetSoundVolume(volume, handle);
    return true;
}

// Carries out one arrow's action; false when the value is at its limit.
bool Act(Action action) {
    int& kind = g_characters[0].kind;
    switch (action) {
    case KindDown: kind = (kind == 0) ? KindCount - 1 : kind - 1; return true;
    case KindUp: kind = (kind == KindCount - 1) ? 0 : kind + 1; return true;
    case CountDown:
        if (g_characterCount <= 4) return false;
        --g_characterCount;
        return true;
    case CountUp:
        if (g_characterCount >= MaxCharacters) return false;
        ++g_characterCount;
        return true;
    case StageDown: g_stageIndex = (g_stageIndex == 0) ? StageCount - 1 : g_stageIndex - 1; return true;
    case StageUp: g_stageIndex = (g_stageIndex == StageCount - 1) ? 0 : g_stageIndex + 1; return true;
    case BgmDown: return StepVolume(g_bgmVolume, -1, g_menuBgm);
    case BgmUp: return StepVolume(g_bgmVolume, +1, g_menuBgm);
    case SeDown: return StepVolume(g_seVolume, -1, g_seClick);
    case SeUp: return StepVolume(g_seVolume, +1, g_seClick);
    }
    return false;
}

}  // namespace

void UpdateMenu() {
    if (Plat_KeyState(PLAT_KEY_ESCAPE) == 1 && g_escapeLatch == 0) {
        g_state = Quit;  // a start in the same pass still wins
    } else if (g_escapeLatch == 1) {
        if (Plat_KeyState(PLAT_KEY_ESCAPE) == 0) g_escapeLatch = 0;
    }

    if ((Plat_MouseButtons() & PLAT_MOUSE_LEFT) == 0) {
        g_holdFrames = 0;
        return;
    }
    Plat_MousePos(&g_mouseX, &g_mouseY);
    const int c = g_holdFrames;

    if (Inside(32, 230, 32, 63)) {
        if (c == 0) {
            g_state = Setup;
            g_holdFrames = 1;
            return;
        }
    } else {
        for (const Box& box : kArrows) {
            if (!Inside(box.x1, box.x2, box.y1, box.y2)) continue;
            if (RepeatDue(box.repeat, c) && Act(box.action)) {
                Plat_PlaySound(g_seClick, PLAT_PLAY_ONCE, 1);
            }
            break;
        }
    }
    g_holdFrames = c + 1;
}
