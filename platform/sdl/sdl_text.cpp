// Text in the default font: Shift-JIS bytes decoded as code page 932, laid
// out in fixed cells, drawn anti-aliased with an edge, and kept as finished
// textures so that an unchanged line is not rasterised again every frame.
//
// Cells at size 32: a one-byte character advances 18 px, a two-byte one
// 38 px (both scale with the size). Within its cell a glyph's ink is centred
// on the first size/2 (one-byte) or size (two-byte) pixels, and the font's
// line box is centred on the rows y ... y + size - 1, so a two-byte glyph
// drawn at (x - 16, y - 16) at size 32 sits centred on (x, y). The menu's
// arrow hit boxes rely on these advances.
#include "platform.h"
#include "sdl_internal.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const char* const kDefaultFace = "ＭＳ ゴシック";
const char* const kDefaultFaceLatin = "MS Gothic";
// Debian's Japanese Gothic (fonts-ipafont-gothic) when the default face is
// not installed.
const char* const kFallbackPattern = ":lang=ja:spacing=mono";
const char* const kFontPackage = "fonts-ipafont-gothic";

const size_t kCachedLines = 64;
const int kMaxFontsOpen = 6;
const int kMaxLineWidth = 8192;  // pixels; characters beyond it are dropped
const int kFarAway = 1 << 20;    // text placed beyond this is never visible

struct SizedFont {
    int size;
    TTF_Font* fill;
    TTF_Font* edge;  // the same face with an outline
};

struct Line {
    std::string key;
    SDL_Texture* texture;  // null when the line has no ink
    int dx, dy, w, h;      // placement relative to the drawing position
};

bool g_ttfReady = false;
bool g_fontFailureSaid = false;
// A character the font has no glyph for was met (and said on stderr).
bool g_gapSaid = false;
std::string g_fontFile;
std::string g_fontFamily;
int g_fontIndex = 0;
std::vector<SizedFont> g_fonts;
int g_fontSize = 16;
int g_fontType = PLAT_FONT_EDGE_AA;

iconv_t g_cp932 = reinterpret_cast<iconv_t>(-1);

std::list<Line> g_lines;  // most recently used first
std::unordered_map<std::string, std::list<Line>::iterator> g_lineIndex;

// ---- decoding ------------------------------------------------------------------------

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc); }
bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7e) || (b >= 0x80 && b <= 0xfc); }

// One character, one or two bytes, to UTF-8. iconv may drop what it cannot
// decode instead of failing, so an empty result counts as a failure too.
bool DecodeChar(const char* bytes, size_t n, std::string& out) {
    out.clear();
    if (g_cp932 == reinterpret_cast<iconv_t>(-1)) {
        if (n == 1 && static_cast<unsigned char>(bytes[0]) < 0x80) {
            out.assign(bytes, 1);
            return true;
        }
        return false;
    }
    iconv(g_cp932, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes, n);
    char buf[16];
    char* inp = in;
    size_t inLeft = n;
    char* outp = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(g_cp932, &inp, &inLeft, &outp, &outLeft);
    if (r == static_cast<size_t>(-1) || inLeft != 0 || outp == buf) return false;
    out.assign(buf, static_cast<size_t>(outp - buf));
    return true;
}

struct Cell {
    bool wide;         // a two-byte character
    std::string utf8;  // empty for a control byte: the cell stays blank
};

std::vector<Cell> SplitCells(const char* sjis) {
    std::vector<Cell> cells;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(sjis);
    std::string ch;
    while (*p) {
        Cell c{false, std::string()};
        if (IsLeadByte(p[0]) && IsTrailByte(p[1])) {
            c.wide = true;
            c.utf8 = DecodeChar(reinterpret_cast<const char*>(p), 2, ch) ? ch : "?";
            p += 2;
        } else {
            if (p[0] >= 0x20 && p[0] != 0x7f)
                c.utf8 = DecodeChar(reinterpret_cast<const char*>(p), 1, ch) ? ch : "?";
            p += 1;
        }
        cells.push_back(std::move(c));
    }
    return cells;
}

// ---- fonts ------------------------------------------------------------------------------

// The best font for a fontconfig name.
FcPattern* MatchFont(const char* name) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) return nullptr;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

bool HasFamily(FcPattern* match, const char* family) {
    FcChar8* f = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &f) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(f, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    return false;
}

// fontconfig answers every request with some font, whether it is the one
// asked for or not: when the default face is not what came back, ask for a
// Japanese monospaced Gothic. Whether the font has every character the game
// draws is seen as each line is rasterised (NoteGaps).
bool FindDefaultFont(std::string& file, int& index, std::string& family) {
    if (!FcInit()) {
        std::fprintf(stderr, "zentrovar: fontconfig does not start, so the game's texts do not show\n");
        g_fontFailureSaid = true;
        return false;
    }
    FcPattern* match = MatchFont(kDefaultFace);
    if (match && !HasFamily(match, kDefaultFace) && !HasFamily(match, kDefaultFaceLatin)) {
        FcPatternDestroy(match);
        match = MatchFont(kFallbackPattern);
    }
    FcChar8* path = nullptr;
    int idx = 0;
    bool found = match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
        index = idx;
        FcChar8* name = nullptr;
        family = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name
                     ? reinterpret_cast<const char*>(name)
                     : file;
    } else {
        std::fprintf(stderr, "zentrovar: no font found, so the game's texts do not show; install the Debian package %s\n",
                     kFontPackage);
    }
    if (match) FcPatternDestroy(match);
    g_fontFailureSaid = !found;
    return found;
}

// The first character of a line that the font has no glyph for is said on
// stderr with its line, once a run: the text shows a gap there.
void NoteGaps(const SizedFont& font, const std::vector<Cell>& cells) {
    if (g_gapSaid) return;
    for (const Cell& cell : cells) {
        FcChar32 c = 0;
        const int len = static_cast<int>(cell.utf8.size());
        if (len == 0 || FcUtf8ToUcs4(reinterpret_cast<const FcChar8*>(cell.utf8.data()), &c, len) <= 0) continue;
        if (TTF_GlyphIsProvided32(font.fill, c)) continue;
        std::string line;
        for (const Cell& each : cells) line += each.utf8;
        std::fprintf(stderr,
                     "zentrovar: the font %s has no %s (U+%04X) for \"%s\", so the game's texts show gaps; "
                     "install the Debian package %s\n",
                     g_fontFamily.c_str(), cell.utf8.c_str(), static_cast<unsigned>(c), line.c_str(), kFontPackage);
        g_gapSaid = true;
        return;
    }
}

int EdgeWidth(int size) { return size >= 48 ? 2 : 1; }

void CloseFont(SizedFont& f) {
    if (f.fill) TTF_CloseFont(f.fill);
    if (f.edge) TTF_CloseFont(f.edge);
}

const SizedFont* FontOfSize(int size) {
    for (const SizedFont& f : g_fonts)
        if (f.size == size) return &f;
    if (!g_ttfReady || g_fontFile.empty()) return nullptr;
    SizedFont f{size, TTF_OpenFontIndex(g_fontFile.c_str(), size, g_fontIndex),
                TTF_OpenFontIndex(g_fontFile.c_str(), size, g_fontIndex)};
    if (!f.fill || !f.edge) {
        if (!g_fontFailureSaid)
            std::fprintf(stderr, "zentrovar: cannot open the font %s: %s\n", g_fontFile.c_str(), TTF_GetError());
        g_fontFailureSaid = true;
        CloseFont(f);
        return nullptr;
    }
    TTF_SetFontOutline(f.edge, EdgeWidth(size));
    if (static_cast<int>(g_fonts.size()) >= kMaxFontsOpen) {
        CloseFont(g_fonts.front());
        g_fonts.erase(g_fonts.begin());
    }
    g_fonts.push_back(f);
    return &g_fonts.back();
}

// ---- rasterising a line -------------------------------------------------------------------

int FloorDiv2(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

SDL_Color ToSdlColor(int color) {
    return SDL_Color{static_cast<Uint8>((color >> 16) & 0xff), static_cast<Uint8>((color >> 8) & 0xff),
                     static_cast<Uint8>(color & 0xff), 0xff};
}

// Columns [*first, *end) of the surface that hold ink; false when none do.
bool InkColumns(SDL_Surface* s, int* first, int* end) {
    if (SDL_LockSurface(s) != 0) return false;
    const SDL_PixelFormat* fmt = s->format;
    int lo = s->w, hi = -1;
    if (fmt->BytesPerPixel == 4 && fmt->Amask) {
        for (int y = 0; y < s->h; ++y) {
            const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                                 static_cast<size_t>(y) * s->pitch);
            for (int x = 0; x < s->w; ++x) {
                if (row[x] & fmt->Amask) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
        }
    }
    SDL_UnlockSurface(s);
    if (hi < lo) return false;
    *first = lo;
    *end = hi + 1;
    return true;
}

struct Placed {
    SDL_Surface* surface;
    int x, y;
};

// Rasterises the whole line into one surface; (*dx, *dy) is where its top
// left goes relative to the drawing position. Null when nothing has ink.
SDL_Surface* RasteriseLine(const SizedFont& font, const char* sjis, int color, int edgeColor,
                           bool withEdge, int* dx, int* dy) {
    const int size = font.size;
    const int narrowAdvance = (18 * size + 16) / 32;
    const int wideAdvance = (38 * size + 16) / 32;
    const SDL_Color fillColor = ToSdlColor(color);
    const SDL_Color outlineColor = ToSdlColor(edgeColor);

    const std::vector<Cell> cells = SplitCells(sjis);
    NoteGaps(font, cells);
    std::vector<Placed> edges, fills;
    int cellX = 0;
    for (const Cell& cell : cells) {
        if (cellX > kMaxLineWidth) break;
        const int emWidth = cell.wide ? size : size / 2;
        const int advance = cell.wide ? wideAdvance : narrowAdvance;
        SDL_Surface* fill = cell.utf8.empty() ? nullptr
                                              : TTF_RenderUTF8_Blended(font.fill, cell.utf8.c_str(), fillColor);
        int inkFirst = 0, inkEnd = 0;
        if (fill && InkColumns(fill, &inkFirst, &inkEnd)) {
            const int fx = cellX + FloorDiv2(emWidth - inkFirst - inkEnd);
            const int fy = FloorDiv2(size - fill->h);
            fills.push_back({fill, fx, fy});
            if (withEdge) {
                SDL_Surface* edge = TTF_RenderUTF8_Blended(font.edge, cell.utf8.c_str(), outlineColor);
                if (edge) edges.push_back({edge, fx + FloorDiv2(fill->w - edge->w), fy + FloorDiv2(fill->h - edge->h)});
            }
        } else if (fill) {
            SDL_FreeSurface(fill);
        }
        cellX += advance;
    }
    if (fills.empty()) return nullptr;

    int left = fills[0].x, top = fills[0].y, right = left, bottom = top;
    for (const std::vector<Placed>* list : {&edges, &fills}) {
        for (const Placed& p : *list) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x + p.surface->w);
            bottom = std::max(bottom, p.y + p.surface->h);
        }
    }
    SDL_Surface* line = SDL_CreateRGBSurfaceWithFormat(0, right - left, bottom - top, 32, SDL_PIXELFORMAT_ARGB8888);
    if (line) SDL_FillRect(line, nullptr, 0);
    // Every edge first, then every glyph, so no edge covers a neighbour's glyph.
    for (const std::vector<Placed>* list : {&edges, &fills}) {
        for (const Placed& p : *list) {
            if (line) {
                SDL_SetSurfaceBlendMode(p.surface, SDL_BLENDMODE_BLEND);
                SDL_Rect at = {p.x - left, p.y - top, 0, 0};
                SDL_BlitSurface(p.surface, nullptr, line, &at);
            }
            SDL_FreeSurface(p.surface);
        }
    }
    *dx = left;
    *dy = top;
    return line;
}

// ---- the line cache ---------------------------------------------------------------------------

void ForgetLines() {
    for (Line& l : g_lines)
        if (l.texture) SDL_DestroyTexture(l.texture);
    g_lines.clear();
    g_lineIndex.clear();
}

const Line* CachedLine(const SizedFont& font, const char* sjis, int color, int edgeColor, bool withEdge) {
    char head[64];
    std::snprintf(head, sizeof head, "%d:%x:%x:%d|", font.size, static_cast<unsigned>(color),
                  static_cast<unsigned>(edgeColor), withEdge ? 1 : 0);
    std::string key = std::string(head) + sjis;

    auto it = g_lineIndex.find(key);
    if (it != g_lineIndex.end()) {
        g_lines.splice(g_lines.begin(), g_lines, it->second);
        return &g_lines.front();
    }

    Line line{key, nullptr, 0, 0, 0, 0};
    SDL_Surface* s = RasteriseLine(font, sjis, color, edgeColor, withEdge, &line.dx, &line.dy);
    if (s) {
        line.texture = SDL_CreateTextureFromSurface(zv::g_renderer, s);
        line.w = s->w;
        line.h = s->h;
        SDL_FreeSurface(s);
        if (line.texture) SDL_SetTextureBlendMode(line.texture, SDL_BLENDMODE_BLEND);
    }
    if (g_lines.size() >= kCachedLines) {
        Line& old = g_lines.back();
        if (old.texture) SDL_DestroyTexture(old.texture);
        g_lineIndex.erase(old.key);
        g_lines.pop_back();
    }
    g_lines.push_front(std::move(line));
    g_lineIndex[key] = g_lines.begin();
    return &g_lines.front();
}

}  // namespace

namespace zv {

void TextOpen() {
    if (g_cp932 == reinterpret_cast<iconv_t>(-1)) g_cp932 = iconv_open("UTF-8", "CP932");
    g_fontFile.clear();
    g_fontFamily.clear();
    g_fontIndex = 0;
    g_gapSaid = false;
    if (!FindDefaultFont(g_fontFile, g_fontIndex, g_fontFamily)) g_fontFile.clear();
    g_ttfReady = TTF_WasInit() || TTF_Init() == 0;
}

void TextClose() {
    ForgetLines();
    for (SizedFont& f : g_fonts) CloseFont(f);
    g_fonts.clear();
    if (g_ttfReady) TTF_Quit();
    g_ttfReady = false;
    FcFini();  // fontconfig's caches, so that a leak check sees only ours
    if (g_cp932 != reinterpret_cast<iconv_t>(-1)) iconv_close(g_cp932);
    g_cp932 = reinterpret_cast<iconv_t>(-1);
}

std::string SjisToUtf8(const char* sjis) {
    if (!sjis) return std::string();
    if (g_cp932 == reinterpret_cast<iconv_t>(-1)) g_cp932 = iconv_open("UTF-8", "CP932");
    std::string out;
    for (const Cell& c : SplitCells(sjis)) out += c.utf8;
    return out;
}

}  // namespace zv

void Plat_SetFontSize(int size) { g_fontSize = std::clamp(size, 4, 256); }

// Text is always anti-aliased; the types with bit 0 set (3 among them) add
// the edge.
void Plat_SetFontType(int type) { g_fontType = type; }

void Plat_DrawText(int x, int y, const char* sjis, int color, int edgeColor) {
    if (!zv::g_renderer || !sjis || !*sjis || zv::VideoClipHidesAll()) return;
    if (x < -kFarAway || x > kFarAway || y < -kFarAway || y > kFarAway) return;
    const SizedFont* font = FontOfSize(g_fontSize);
    if (!font) return;
    const Line* line = CachedLine(*font, sjis, color, edgeColor, (g_fontType & 1) != 0);
    if (!line->texture) return;
    SDL_Rect at = {x + line->dx, y + line->dy, line->w, line->h};
    SDL_RenderCopy(zv::g_renderer, line->texture, nullptr, &at);
    zv::VideoMarkDrawn();
}

void Plat_DrawTextF(int x, int y, int color, const char* sjisFormat, ...) {
    if (!sjisFormat) return;
    char small[512];
    va_list args;
    va_start(args, sjisFormat);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, sjisFormat, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(again);
        Plat_DrawText(x, y, small, color, 0);
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), sjisFormat, again);
    va_end(again);
    Plat_DrawText(x, y, big.data(), color, 0);
}
