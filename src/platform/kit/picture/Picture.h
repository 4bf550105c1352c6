// The kit's off-screen picture: one byte per pixel, an index into the standard VGA
// 256-colour palette, with the drawing state (viewport, colour, pen, text size) and the
// rows changed since the last present. It exists without a window, so every drawing call
// works headless; it knows nothing of SDL windows.
// Part of the kit's picture (platform/kit/picture): headless; may use the system twins, never
// the window or the audio engine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

struct GlyphCache;  // rendered glyphs per cell size, shared by copies of a picture

struct Picture {
    int32_t width = 0;                  // pixels
    int32_t height = 0;                 // pixels
    std::vector<uint8_t> pixels;        // width * height palette indexes, row by row
    int32_t viewX1 = 0, viewY1 = 0;     // viewport origin, picture pixels
    int32_t viewX2 = 0, viewY2 = 0;     // viewport bottom-right, inclusive
    int32_t clip = 0;                   // 1: nothing lands outside the viewport
    uint8_t colour = 15;                // palette index for lines and text (white)
    int32_t penX = 0, penY = 0;         // viewport-relative pen for lineTo
    int32_t textSize = 16;              // character cell height, pixels
    std::vector<uint8_t> dirtyRows;     // 1 for each row drawn since the marks were cleared
    uint64_t writeSerial = 0;           // drawing calls so far; never goes back, not even on re-init
    std::vector<uint64_t> rowStamps;    // per row: writeSerial of the last call that wrote it
    std::shared_ptr<GlyphCache> glyphs; // created on the first text, dropped by freePicture
};

/* the standard VGA palette (mode 13h defaults, 6-bit values scaled by 4), as RGB */
const std::array<std::array<uint8_t, 3>, 256>& vgaPalette();
/* index of the palette entry nearest to r, g, b (squared RGB distance; ties take the lowest index) */
uint8_t nearestColour(uint8_t r, uint8_t g, uint8_t b);

/* sizes the picture (negative sizes count as 0), all black and all rows marked dirty and stamped,
   viewport the whole picture without clipping, colour white, pen at 0, 0, text size 16 */
void initPicture(Picture& picture, int32_t width, int32_t height);
/* releases pixels and glyphs; the picture is then 0 x 0 (writeSerial is kept) */
void freePicture(Picture& picture);

/* viewport origin (x1, y1), bottom-right (x2, y2) inclusive, in picture pixels; clip 1 keeps
   lines and text inside it (any non-zero counts as 1); the pen moves to the viewport's 0, 0 */
void setViewport(Picture& picture, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t clip);
/* fills the viewport rectangle (cut to the picture) with black, whatever clip says; pen to 0, 0 */
void clearViewport(Picture& picture);
/* the drawing colour becomes the palette entry nearest to r, g, b */
void setColour(Picture& picture, uint8_t r, uint8_t g, uint8_t b);
/* pen to (x, y), viewport-relative pixels */
void moveTo(Picture& picture, int32_t x, int32_t y);
/* one-pixel Bresenham line from the pen to (x, y), both end points set, viewport-relative;
   cut to the viewport when clip is on and always to the picture; the pen moves to (x, y) */
void lineTo(Picture& picture, int32_t x, int32_t y);
/* one column's vertical run, viewport-relative rows y1..y2 inclusive; empty when y1 > y2 */
struct ColumnSpan {
    int32_t y1 = 0;
    int32_t y2 = -1;
};
/* for each k, the pixels of a line from (x + k, spans[k].y1) to (x + k, spans[k].y2), cut like
   lines: the same pixels and marks as those lines drawn one by one, in one call (the rows are
   marked once, not per pixel), which is far cheaper for many columns. The pen does not move. */
void drawColumnSpans(Picture& picture, int32_t x, std::span<const ColumnSpan> spans);
/* draws Windows-1250 bytes in fixed cells, the first cell's top-left at viewport-relative
   (x, y), ink only, cut like lines. Every byte takes one cell: control bytes (CR, LF included)
   and the undefined bytes draw nothing there. Without a usable font nothing is drawn. */
void textOut(Picture& picture, int32_t x, int32_t y, std::string_view bytes);
/* font 0 ("Courier New"; other fonts count as 0), direction 0 (horizontal only), size: the
   cell height in pixels, 16 or 30 for the program (kept within 4..96) */
void setTextStyle(Picture& picture, int32_t font, int32_t direction, int32_t size);
/* style 1 (solid), colour 0: accepted, nothing visible, since no call fills a shape */
void setFillStyle(Picture& picture, int32_t style, int32_t colour);
/* width of one character cell at the current text size, pixels (0 without a usable font) */
int32_t textCellWidth(Picture& picture);

/* after writing pixels directly, not through these calls: the rows [firstRow, firstRow +
   rowCount) (cut to the picture) count as drawn now, marked dirty and stamped */
void markRowsWritten(Picture& picture, int32_t firstRow, int32_t rowCount);
/* true when no call has written any row of [firstRow, lastRow] (cut to the picture) since
   writeSerial was `serial`; lets a view that would draw the same again leave it out */
bool rowsUntouchedSince(const Picture& picture, int32_t firstRow, int32_t lastRow, uint64_t serial);

/* one run of dirty rows [firstRow, firstRow + rowCount) */
struct RowSpan {
    int32_t firstRow = 0;  // picture row
    int32_t rowCount = 0;  // rows
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};
/* the rows flagged non-zero in rows as at most maxSpans spans (at least 1), merging across
   the smallest gaps first, top to bottom; the flags are cleared */
std::vector<RowSpan> takeRowSpans(std::vector<uint8_t>& rows, int32_t maxSpans);
/* the dirty rows as at most maxSpans spans, merging the closest neighbours first, in
   top-to-bottom order; the marks are cleared */
std::vector<RowSpan> takeDirtySpans(Picture& picture, int32_t maxSpans);
