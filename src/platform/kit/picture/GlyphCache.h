// Glyphs of the kit's one font ("Courier New" as fontconfig resolves it), rendered without
// antialiasing once per cell size and byte into 1-bit row masks, then only looked up.
// Drawing them into a picture is Picture's business; this file only owns the font.
// Part of the kit's picture (platform/kit/picture): headless; may use the system twins, never
// the window or the audio engine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GlyphFace {
    int32_t size = 0;                   // requested cell height, pixels
    int32_t cellWidth = 0;              // fixed advance, pixels (at most 64)
    int32_t cellHeight = 0;             // = size, pixels
    void* font = nullptr;               // TTF_Font of this size
    std::array<uint8_t, 256> state{};   // 0 not rendered yet, 1 has ink, 2 draws nothing
    std::vector<uint64_t> rows;         // 256 * cellHeight masks; bit b = column b of the cell
};

struct GlyphCache {
    int32_t ttfStarted = 0;             // 1 when this cache holds a TTF_Init reference
    int32_t fontSearched = 0;           // 1 once fontconfig was asked
    std::string fontPath;               // empty: no font found, text draws nothing
    std::vector<std::unique_ptr<GlyphFace>> faces;

    GlyphCache() = default;
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;
    ~GlyphCache();  // closes the fonts and drops the TTF_Init reference
};

/* an empty cache; the font is looked up on first use; freed (fonts closed) with the last owner */
std::shared_ptr<GlyphCache> createGlyphCache();
/* the face for a cell height, opened on first use; nullptr when no font can be opened */
GlyphFace* glyphFace(GlyphCache& cache, int32_t size);
/* cellHeight row masks of one byte, rendered on first use; nullptr when the byte draws nothing
   (control bytes, undefined bytes, blank glyphs) */
const uint64_t* glyphRows(GlyphFace& face, uint8_t byte);
