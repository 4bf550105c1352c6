// The kit's off-screen picture: one byte per pixel, an index into the standard VGA
// 256-colour palette, with the drawing state (viewport, colour, pen, text size).
// It exists without a window, so every drawing call works headless.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

struct GlyphCache;  // rendered glyphs of one cell size, owned by the picture

struct Picture {
    int32_t width = 0;                  // pixels
    int32_t height = 0;                 // pixels
    std::vector<uint8_t> pixels;        // width * height palette indexes, row by row
    int32_t viewX1 = 0, viewY1 = 0;     // viewport origin, window pixels
    int32_t viewX2 = 0, viewY2 = 0;     // viewport bottom-right, inclusive
    int32_t clip = 0;                   // 1: nothing lands outside the viewport
    uint8_t colour = 15;                // palette index for lines and text (white)
    int32_t penX = 0, penY = 0;         // viewport-relative pen for lineTo
    int32_t textSize = 16;              // character cell height, 16 or 30
    std::vector<uint8_t> dirtyRows;     // 1 for each row drawn since the last present
    GlyphCache* glyphs = nullptr;       // created on first text, freed by freePicture
};

/* the standard VGA palette (mode 13h defaults, 6-bit values scaled by 4), as RGB */
const std::array<std::array<uint8_t, 3>, 256>& vgaPalette();
/* index of the palette entry nearest to r, g, b */
uint8_t nearestColour(uint8_t r, uint8_t g, uint8_t b);

/* sizes the picture, all black, viewport the whole picture without clipping, colour white */
void initPicture(Picture& picture, int32_t width, int32_t height);
void freePicture(Picture& picture);

void setViewport(Picture& picture, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t clip);
/* fills the viewport rectangle with black */
void clearViewport(Picture& picture);
void setColour(Picture& picture, uint8_t r, uint8_t g, uint8_t b);
void moveTo(Picture& picture, int32_t x, int32_t y);
/* one-pixel line from the pen to (x, y), both end points set; the pen moves to (x, y) */
void lineTo(Picture& picture, int32_t x, int32_t y);
/* draws Windows-1250 bytes with the cell's top-left at (x, y), transparent background */
void textOut(Picture& picture, int32_t x, int32_t y, std::string_view bytes);
/* font 0 ("Courier New"), direction 0 (horizontal), size 16 or 30: the cell height */
void setTextStyle(Picture& picture, int32_t font, int32_t direction, int32_t size);
/* style 1 (solid), colour 0: accepted, nothing visible */
void setFillStyle(Picture& picture, int32_t style, int32_t colour);
