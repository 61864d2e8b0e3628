// The window and the back screen: a 640 x 480 target texture that every
// drawing operation paints and that a flip copies to the window. It keeps its
// picture across flips, so flipping twice shows the same frame twice. A
// window that a window manager has resized shows the picture scaled to fit,
// centred, with black bars where the shapes differ: the window's logical size
// is 640 x 480, and SDL keeps the scale and bars it implies for the window
// alone (drawing on the back screen is not scaled) and follows its resizes.
#include "platform.h"
#include "sdl_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace zv {

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;

}  // namespace zv

namespace {

using zv::g_renderer;
using zv::g_window;

SDL_Texture* g_back = nullptr;

// The clip rectangle, already cut to the screen; g_clipEmpty when nothing of
// the screen is left inside it. (SDL takes an empty clip rectangle as "no
// clipping", so an empty one never reaches SDL.)
SDL_Rect g_clip = {0, 0, PLAT_SCREEN_W, PLAT_SCREEN_H};
bool g_clipEmpty = false;

// Something was drawn since the last flip: the back screen is not the
// picture on show.
bool g_drawnSinceFlip = false;

// SDL resets the clip whenever the render target changes.
void ApplyClip() {
    if (g_renderer && !g_clipEmpty) SDL_RenderSetClipRect(g_renderer, &g_clip);
}

void Present() {
    SDL_SetRenderTarget(g_renderer, nullptr);
    int w = PLAT_SCREEN_W, h = PLAT_SCREEN_H;
    SDL_GetRendererOutputSize(g_renderer, &w, &h);
    if (w != PLAT_SCREEN_W || h != PLAT_SCREEN_H) {  // the bars
        SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 0xff);
        SDL_RenderClear(g_renderer);
    }
    SDL_RenderCopy(g_renderer, g_back, nullptr, nullptr);
    SDL_RenderPresent(g_renderer);
    SDL_SetRenderTarget(g_renderer, g_back);
    ApplyClip();
}

void SetDrawColor(int color) {
    SDL_SetRenderDrawColor(g_renderer, static_cast<Uint8>((color >> 16) & 0xff),
                           static_cast<Uint8>((color >> 8) & 0xff), static_cast<Uint8>(color & 0xff),
                           0xff);
}

}  // namespace

namespace zv {

bool VideoOpen(const char* titleUtf8, std::string& why) {
    // Hidden until the renderer exists: making the renderer for a shown
    // window hides and shows it once.
    g_window = SDL_CreateWindow(titleUtf8, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                PLAT_SCREEN_W, PLAT_SCREEN_H, SDL_WINDOW_HIDDEN);
    // Software rendering: the accelerated renderer can die of an X error on
    // machines without a GL driver, and is slower for many small copies.
    if (g_window) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
    // Set while the window is the target, so it is the window's.
    if (g_renderer && SDL_RenderSetLogicalSize(g_renderer, PLAT_SCREEN_W, PLAT_SCREEN_H) == 0)
        g_back = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                   PLAT_SCREEN_W, PLAT_SCREEN_H);
    if (!g_back || SDL_SetRenderTarget(g_renderer, g_back) != 0) {
        why = SDL_GetError();
        VideoClose();
        return false;
    }
    SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 0xff);
    SDL_RenderClear(g_renderer);
    g_clip = {0, 0, PLAT_SCREEN_W, PLAT_SCREEN_H};
    g_clipEmpty = false;
    ApplyClip();

    SDL_ShowWindow(g_window);
    Present();
    g_drawnSinceFlip = false;
    return true;
}

void VideoClose() {
    if (g_back) SDL_DestroyTexture(g_back);
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    if (g_window) SDL_DestroyWindow(g_window);
    g_back = nullptr;
    g_renderer = nullptr;
    g_window = nullptr;
}

void VideoRepaint() {
    if (g_back && !g_drawnSinceFlip) Present();
}

bool VideoClipHidesAll() { return g_clipEmpty; }

void VideoMarkDrawn() { g_drawnSinceFlip = true; }

void VideoWindowToPicture(int* x, int* y) {
    if (!g_back) return;
    // SDL maps through the scale and bars of the current target only, so
    // the window is made the target for the moment.
    SDL_SetRenderTarget(g_renderer, nullptr);
    float px = static_cast<float>(*x), py = static_cast<float>(*y);
    SDL_RenderWindowToLogical(g_renderer, *x, *y, &px, &py);
    SDL_SetRenderTarget(g_renderer, g_back);
    ApplyClip();
    // (A window of no size has no scale: the point stays as it is.)
    if (!(std::fabs(px) < 1e9f && std::fabs(py) < 1e9f)) return;
    *x = static_cast<int>(std::floor(px));
    *y = static_cast<int>(std::floor(py));
}

}  // namespace zv

// Only the back screen exists; every drawing goes there.
void Plat_SetDrawTarget(int) {}

void Plat_ClearScreen(void) {
    if (!g_back) return;
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 0xff);
    SDL_RenderClear(g_renderer);  // the whole target, whatever the clip
    g_drawnSinceFlip = true;
}

void Plat_Flip(void) {
    if (!g_back) return;
    Present();
    g_drawnSinceFlip = false;
}

void Plat_FillRect(int x1, int y1, int x2, int y2, int color) {
    if (!g_back || g_clipEmpty) return;
    x1 = std::max(x1, g_clip.x);
    y1 = std::max(y1, g_clip.y);
    x2 = std::min(x2, g_clip.x + g_clip.w);
    y2 = std::min(y2, g_clip.y + g_clip.h);
    if (x2 <= x1 || y2 <= y1) return;
    SDL_Rect r = {x1, y1, x2 - x1, y2 - y1};
    SetDrawColor(color);
    SDL_RenderFillRect(g_renderer, &r);
    g_drawnSinceFlip = true;
}

void Plat_SetClip(int x1, int y1, int x2, int y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, static_cast<int>(PLAT_SCREEN_W));
    y2 = std::min(y2, static_cast<int>(PLAT_SCREEN_H));
    g_clipEmpty = x2 <= x1 || y2 <= y1;
    g_clip = g_clipEmpty ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x1, y1, x2 - x1, y2 - y1};
    ApplyClip();
}

int Plat_Color(int r, int g, int b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    return (r << 16) | (g << 8) | b;
}
