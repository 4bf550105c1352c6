// The font and its rendered glyph masks. SDL_ttf renders each glyph once, in "solid" mode
// (no antialiasing), and the result is kept as one 64-bit mask per pixel row; the picture
// blits those masks. TTF_Init needs no video subsystem, so this works headless.
#include "GlyphCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "FontLocation.h"
#include "Windows1250.h"

GlyphCache::~GlyphCache() {
    for (auto& face : faces) {
        if (face->font != nullptr) TTF_CloseFont(static_cast<TTF_Font*>(face->font));
    }
    faces.clear();
    if (ttfStarted) TTF_Quit();  // reference counted: other users keep theirs
}

std::shared_ptr<GlyphCache> createGlyphCache() {
    return std::make_shared<GlyphCache>();
}

GlyphFace* glyphFace(GlyphCache& cache, int32_t size) {
    for (auto& face : cache.faces) {
        if (face->size == size) return face->font != nullptr ? face.get() : nullptr;
    }
    // Remember failures too, so a missing font is looked for once, not on every text.
    auto face = std::make_unique<GlyphFace>();
    face->size = size;
    GlyphFace* result = face.get();
    cache.faces.push_back(std::move(face));
    if (!cache.fontSearched) {
        cache.fontSearched = 1;
        cache.fontPath = monospaceFontPath();
    }
    if (cache.fontPath.empty()) return nullptr;
    if (!cache.ttfStarted) {
        if (TTF_Init() != 0) return nullptr;
        cache.ttfStarted = 1;
    }
    TTF_Font* font = TTF_OpenFont(cache.fontPath.c_str(), size);
    if (font == nullptr) return nullptr;
    // The largest point size whose line height still fits the cell.
    int32_t best = 0;
    for (int32_t points = 1; points <= 2 * size; ++points) {
        if (TTF_SetFontSize(font, points) != 0) break;
        if (TTF_FontHeight(font) <= size) best = points;
    }
    int advance = 0;
    if (best == 0 || TTF_SetFontSize(font, best) != 0 ||
        TTF_GlyphMetrics32(font, 'M', nullptr, nullptr, nullptr, nullptr, &advance) != 0 || advance <= 0) {
        TTF_CloseFont(font);
        return nullptr;
    }
    result->font = font;
    result->cellWidth = std::clamp(advance, 1, 64);
    result->cellHeight = size;
    result->rows.assign(static_cast<size_t>(256) * static_cast<size_t>(size), 0);
    return result;
}

const uint64_t* glyphRows(GlyphFace& face, uint8_t byte) {
    uint64_t* rows = face.rows.data() + static_cast<size_t>(byte) * static_cast<size_t>(face.cellHeight);
    if (face.state[byte] == 1) return rows;
    if (face.state[byte] == 2) return nullptr;
    face.state[byte] = 2;
    const uint32_t codePoint = windows1250ToUnicode(byte);
    if (codePoint < 0x20 || codePoint == 0x7F) return nullptr;  // control and undefined bytes
    auto* font = static_cast<TTF_Font*>(face.font);
    SDL_Surface* surface = TTF_RenderGlyph32_Solid(font, codePoint, SDL_Color{255, 255, 255, 255});
    if (surface == nullptr) return nullptr;
    // The surface starts at the glyph's left edge when that lies left of the pen.
    int minX = 0;
    TTF_GlyphMetrics32(font, codePoint, &minX, nullptr, nullptr, nullptr, nullptr);
    const int32_t shift = std::min(minX, 0);
    bool ink = false;
    if (surface->format->BytesPerPixel == 1) {
        const int32_t h = std::min(surface->h, face.cellHeight);
        for (int32_t y = 0; y < h; ++y) {
            const auto* line = static_cast<const uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
            uint64_t mask = 0;
            for (int32_t x = 0; x < surface->w; ++x) {
                const int32_t column = x + shift;
                // A glyph stays inside its cell, so neighbouring cells never overlap.
                if (line[x] != 0 && column >= 0 && column < face.cellWidth) mask |= uint64_t{1} << column;
            }
            rows[y] = mask;
            ink = ink || mask != 0;
        }
    }
    SDL_FreeSurface(surface);
    if (!ink) return nullptr;
    face.state[byte] = 1;
    return rows;
}
