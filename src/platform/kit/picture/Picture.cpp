// Drawing into the 8-bit picture: palette, viewport, Bresenham lines, clearing, fixed-cell
// text from the glyph cache, and the dirty-row marks that let a present copy only what changed.
// Each call that may write pixels takes the next writeSerial and stamps the rows it writes,
// so a view can tell that nobody has drawn over what it drew last. Nothing here touches a
// window; text needs SDL_ttf only through GlyphCache.
#include "Picture.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "GlyphCache.h"

namespace {

using Palette = std::array<std::array<uint8_t, 3>, 256>;

// One ring of 24 hues through the five levels lo < ... < hi: blue, to magenta, red,
// yellow, green, cyan and back towards blue, as the mode 13h BIOS sets it.
void addHueRing(Palette& palette, int32_t& index, const std::array<uint8_t, 5>& level) {
    static constexpr std::array<std::array<uint8_t, 3>, 24> ring = {{
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    }};
    for (const auto& step : ring) {
        for (size_t c = 0; c < 3; ++c) palette[static_cast<size_t>(index)][c] = static_cast<uint8_t>(level[step[c]] * 4);
        ++index;
    }
}

Palette buildVgaPalette() {
    Palette palette{};
    static constexpr std::array<std::array<uint8_t, 3>, 16> ega = {{
        {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42}, {42, 0, 0}, {42, 0, 42}, {42, 21, 0}, {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    }};
    static constexpr std::array<uint8_t, 16> greys = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    int32_t index = 0;
    for (const auto& c : ega) {
        palette[static_cast<size_t>(index++)] = {static_cast<uint8_t>(c[0] * 4), static_cast<uint8_t>(c[1] * 4),
                                                 static_cast<uint8_t>(c[2] * 4)};
    }
    for (uint8_t g : greys) {
        auto v = static_cast<uint8_t>(g * 4);
        palette[static_cast<size_t>(index++)] = {v, v, v};
    }
    // Three intensities (63, 28, 16), each at high, medium and low saturation.
    static constexpr std::array<std::array<uint8_t, 5>, 9> levels = {{
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16},
    }};
    for (const auto& level : levels) addHueRing(palette, index, level);
    // 248..255 stay black.
    return palette;
}

struct ClipRect {
    int64_t x1, y1, x2, y2;  // picture pixels, inclusive; empty when x1 > x2 or y1 > y2
};

ClipRect drawingClip(const Picture& p) {
    ClipRect r{0, 0, int64_t{p.width} - 1, int64_t{p.height} - 1};
    if (p.clip) {
        r.x1 = std::max<int64_t>(r.x1, p.viewX1);
        r.y1 = std::max<int64_t>(r.y1, p.viewY1);
        r.x2 = std::min<int64_t>(r.x2, p.viewX2);
        r.y2 = std::min<int64_t>(r.y2, p.viewY2);
    }
    return r;
}

int64_t floorDiv(__int128 a, __int128 b) {  // b > 0
    __int128 q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return static_cast<int64_t>(q);
}

int64_t ceilDiv(__int128 a, __int128 b) {  // b > 0
    return -floorDiv(-a, b);
}

// Plots a line whose major axis is u (one step per pixel) and minor axis v, from
// (u0, v0) for `length` steps in directions su, sv; minor offset at step i is
// round(i * dv / length) with halves going away from the start, so both ends are exact.
// Only steps inside the clip range are visited, so far-away end points cost nothing.
// swapped: u is y and v is x. stamp: the call's writeSerial.
void plotLine(Picture& p, const ClipRect& c, bool swapped, int64_t u0, int64_t v0, int64_t length, int64_t dv,
              int64_t su, int64_t sv, uint64_t stamp) {
    int64_t uLo = swapped ? c.y1 : c.x1, uHi = swapped ? c.y2 : c.x2;
    int64_t vLo = swapped ? c.x1 : c.y1, vHi = swapped ? c.x2 : c.y2;
    if (uLo > uHi || vLo > vHi) return;
    // Steps whose major coordinate is inside [uLo, uHi].
    int64_t iFirst = 0, iLast = length;
    if (su > 0) {
        iFirst = std::max(iFirst, uLo - u0);
        iLast = std::min(iLast, uHi - u0);
    } else {
        iFirst = std::max(iFirst, u0 - uHi);
        iLast = std::min(iLast, u0 - uLo);
    }
    if (iFirst > iLast) return;
    // Minor offsets k (0..dv) whose coordinate is inside [vLo, vHi].
    int64_t kLo = sv > 0 ? vLo - v0 : v0 - vHi;
    int64_t kHi = sv > 0 ? vHi - v0 : v0 - vLo;
    const __int128 twoLength = __int128{2} * length;
    if (dv == 0) {
        if (kLo > 0 || kHi < 0) return;
    } else {
        // k(i) = floor((2 i dv + length) / (2 length)) >= kLo  <=>  i >= (2 kLo length - length) / (2 dv)
        if (kLo > 0) iFirst = std::max(iFirst, ceilDiv(twoLength * kLo - length, __int128{2} * dv));
        // k(i) <= kHi  <=>  2 i dv + length < 2 (kHi + 1) length
        if (kHi < dv) iLast = std::min(iLast, ceilDiv(twoLength * (__int128{kHi} + 1) - length, __int128{2} * dv) - 1);
        if (kHi < 0) return;
    }
    if (iFirst > iLast) return;
    const int64_t width = p.width;
    uint8_t* pixels = p.pixels.data();
    uint8_t* dirty = p.dirtyRows.data();
    uint64_t* stamps = p.rowStamps.data();
    const uint8_t colour = p.colour;
    if (dv == 0) {
        // A straight line (the waveform's frame and strokes): the same pixels as the stepping
        // below, set as one run along a row or one pointer walk down a column.
        const int64_t uFirst = su > 0 ? u0 + iFirst : u0 - iLast;
        const int64_t count = iLast - iFirst + 1;
        if (!swapped) {
            std::memset(pixels + v0 * width + uFirst, colour, static_cast<size_t>(count));
            dirty[v0] = 1;
            stamps[v0] = stamp;
        } else {
            uint8_t* pixel = pixels + uFirst * width + v0;
            for (int64_t y = uFirst; y < uFirst + count; ++y, pixel += width) {
                *pixel = colour;
                dirty[y] = 1;
                stamps[y] = stamp;
            }
        }
        return;
    }
    int64_t k = 0, remainder = 0;
    const auto twoLen = static_cast<int64_t>(twoLength);
    if (dv > 0) {  // dv > 0 implies length > 0
        const __int128 numerator = __int128{2} * iFirst * dv + length;
        k = floorDiv(numerator, twoLength);
        remainder = static_cast<int64_t>(numerator - __int128{k} * twoLength);
    }
    int64_t twoDv = 2 * dv;
    int64_t u = u0 + su * iFirst;
    int64_t v = v0 + sv * k;
    for (int64_t i = iFirst; i <= iLast; ++i) {
        int64_t x = swapped ? v : u, y = swapped ? u : v;
        pixels[y * width + x] = colour;
        dirty[y] = 1;
        stamps[y] = stamp;
        u += su;
        remainder += twoDv;
        if (twoDv > 0 && remainder >= twoLen) {
            remainder -= twoLen;
            v += sv;
        }
    }
}

}  // namespace

const std::array<std::array<uint8_t, 3>, 256>& vgaPalette() {
    static const Palette palette = buildVgaPalette();
    return palette;
}

uint8_t nearestColour(uint8_t r, uint8_t g, uint8_t b) {
    const Palette& palette = vgaPalette();
    int32_t best = 0;
    int32_t bestDistance = 1 << 30;
    for (int32_t i = 0; i < 256; ++i) {
        const auto& e = palette[static_cast<size_t>(i)];
        int32_t dr = int32_t{e[0]} - r, dg = int32_t{e[1]} - g, db = int32_t{e[2]} - b;
        int32_t d = dr * dr + dg * dg + db * db;
        // Nothing comes nearer than the entry itself, and a tie keeps the lower index: every
        // colour the views use is one of the first entries.
        if (d == 0) return static_cast<uint8_t>(i);
        if (d < bestDistance) {  // strictly smaller: a tie keeps the lower index
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void initPicture(Picture& picture, int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0) width = height = 0;
    std::shared_ptr<GlyphCache> glyphs = std::move(picture.glyphs);
    const uint64_t serial = picture.writeSerial + 1;
    picture = Picture{};
    picture.glyphs = std::move(glyphs);  // fonts survive a resize
    // The serial goes on counting, so a stamp taken before the re-init can never pass for
    // one taken after it: every row counts as written now.
    picture.writeSerial = serial;
    picture.rowStamps.assign(static_cast<size_t>(height), serial);
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    picture.dirtyRows.assign(static_cast<size_t>(height), 1);
    picture.viewX2 = width - 1;
    picture.viewY2 = height - 1;
}

void freePicture(Picture& picture) {
    const uint64_t serial = picture.writeSerial;
    picture = Picture{};
    picture.writeSerial = serial;
}

void markRowsWritten(Picture& picture, int32_t firstRow, int32_t rowCount) {
    const uint64_t stamp = ++picture.writeSerial;
    const int64_t first = std::max<int64_t>(firstRow, 0);
    const int64_t end = std::min<int64_t>(int64_t{firstRow} + std::max(rowCount, 0), picture.height);
    for (int64_t y = first; y < end; ++y) {
        picture.dirtyRows[static_cast<size_t>(y)] = 1;
        picture.rowStamps[static_cast<size_t>(y)] = stamp;
    }
}

bool rowsUntouchedSince(const Picture& picture, int32_t firstRow, int32_t lastRow, uint64_t serial) {
    const int64_t first = std::max<int64_t>(firstRow, 0);
    const int64_t last = std::min<int64_t>(lastRow, int64_t{picture.height} - 1);
    for (int64_t y = first; y <= last; ++y) {
        if (picture.rowStamps[static_cast<size_t>(y)] > serial) return false;
    }
    return true;
}

void setViewport(Picture& picture, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t clip) {
    picture.viewX1 = x1;
    picture.viewY1 = y1;
    picture.viewX2 = x2;
    picture.viewY2 = y2;
    picture.clip = clip != 0 ? 1 : 0;
    picture.penX = 0;
    picture.penY = 0;
}

void clearViewport(Picture& picture) {
    int64_t x1 = std::max<int64_t>(picture.viewX1, 0), y1 = std::max<int64_t>(picture.viewY1, 0);
    int64_t x2 = std::min<int64_t>(picture.viewX2, int64_t{picture.width} - 1);
    int64_t y2 = std::min<int64_t>(picture.viewY2, int64_t{picture.height} - 1);
    picture.penX = 0;
    picture.penY = 0;
    if (x1 > x2 || y1 > y2) return;
    const uint64_t stamp = ++picture.writeSerial;
    const auto rowBytes = static_cast<size_t>(x2 - x1 + 1);
    for (int64_t y = y1; y <= y2; ++y) {
        std::memset(picture.pixels.data() + y * picture.width + x1, 0, rowBytes);
        picture.dirtyRows[static_cast<size_t>(y)] = 1;
        picture.rowStamps[static_cast<size_t>(y)] = stamp;
    }
}

void setColour(Picture& picture, uint8_t r, uint8_t g, uint8_t b) {
    picture.colour = nearestColour(r, g, b);
}

void moveTo(Picture& picture, int32_t x, int32_t y) {
    picture.penX = x;
    picture.penY = y;
}

void lineTo(Picture& picture, int32_t x, int32_t y) {
    const int64_t x0 = int64_t{picture.viewX1} + picture.penX, y0 = int64_t{picture.viewY1} + picture.penY;
    const int64_t x1 = int64_t{picture.viewX1} + x, y1 = int64_t{picture.viewY1} + y;
    picture.penX = x;
    picture.penY = y;
    const ClipRect c = drawingClip(picture);
    const uint64_t stamp = ++picture.writeSerial;
    const int64_t dx = x1 >= x0 ? x1 - x0 : x0 - x1, dy = y1 >= y0 ? y1 - y0 : y0 - y1;
    const int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    if (dx >= dy) {
        plotLine(picture, c, false, x0, y0, dx, dy, sx, sy, stamp);
    } else {
        plotLine(picture, c, true, y0, x0, dy, dx, sy, sx, stamp);
    }
}

void drawColumnSpans(Picture& picture, int32_t x, std::span<const ColumnSpan> spans) {
    const ClipRect c = drawingClip(picture);
    const int64_t left = int64_t{picture.viewX1} + x;  // picture column of spans[0]
    const auto count = static_cast<int64_t>(spans.size());
    const int64_t kFirst = std::max<int64_t>(0, c.x1 - left), kLast = std::min<int64_t>(count - 1, c.x2 - left);
    if (kFirst > kLast || c.y1 > c.y2) return;
    // Rows any span reaches, cut to the clip.
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    for (int64_t k = kFirst; k <= kLast; ++k) {
        const ColumnSpan& s = spans[static_cast<size_t>(k)];
        if (s.y1 > s.y2) continue;
        lowest = std::min<int64_t>(lowest, s.y1);
        highest = std::max<int64_t>(highest, s.y2);
    }
    if (lowest > highest) return;
    const int64_t rowFirst = std::max<int64_t>(c.y1, int64_t{picture.viewY1} + lowest);
    const int64_t rowLast = std::min<int64_t>(c.y2, int64_t{picture.viewY1} + highest);
    const uint64_t stamp = ++picture.writeSerial;
    const uint8_t colour = picture.colour;
    const int64_t width = picture.width;
    // Rows written, as a difference array over [rowFirst, rowLast]: +1 where a span starts,
    // -1 below where it ends; a row is written where the running sum is positive.
    std::vector<int32_t> starts(static_cast<size_t>(rowLast - rowFirst + 2), 0);
    for (int64_t k = kFirst; k <= kLast; ++k) {
        const ColumnSpan& s = spans[static_cast<size_t>(k)];
        const int64_t top = std::max<int64_t>(rowFirst, int64_t{picture.viewY1} + s.y1);
        const int64_t bottom = std::min<int64_t>(rowLast, int64_t{picture.viewY1} + s.y2);
        if (top > bottom) continue;
        uint8_t* pixel = picture.pixels.data() + top * width + left + k;
        for (int64_t row = top; row <= bottom; ++row, pixel += width) *pixel = colour;
        ++starts[static_cast<size_t>(top - rowFirst)];
        --starts[static_cast<size_t>(bottom - rowFirst + 1)];
    }
    int32_t open = 0;
    for (int64_t row = rowFirst; row <= rowLast; ++row) {
        open += starts[static_cast<size_t>(row - rowFirst)];
        if (open > 0) {
            picture.dirtyRows[static_cast<size_t>(row)] = 1;
            picture.rowStamps[static_cast<size_t>(row)] = stamp;
        }
    }
}

void textOut(Picture& picture, int32_t x, int32_t y, std::string_view bytes) {
    if (bytes.empty() || picture.width == 0) return;
    if (!picture.glyphs) picture.glyphs = createGlyphCache();
    GlyphFace* face = glyphFace(*picture.glyphs, picture.textSize);
    if (face == nullptr) return;
    const ClipRect c = drawingClip(picture);
    const int64_t top = int64_t{picture.viewY1} + y;
    const int64_t rowFirst = std::max<int64_t>(top, c.y1);
    const int64_t rowLast = std::min<int64_t>(top + face->cellHeight - 1, c.y2);
    if (rowFirst > rowLast || c.x1 > c.x2) return;
    const uint64_t stamp = ++picture.writeSerial;
    const int64_t width = picture.width;
    int64_t left = int64_t{picture.viewX1} + x;
    for (char ch : bytes) {
        const int64_t cellLeft = left;
        left += face->cellWidth;
        if (cellLeft > c.x2) break;
        if (cellLeft + face->cellWidth - 1 < c.x1) continue;
        const uint64_t* rows = glyphRows(*face, static_cast<uint8_t>(ch));
        if (rows == nullptr) continue;
        // Bit b of a row is column cellLeft + b; drop the columns outside the clip.
        uint64_t keep = ~uint64_t{0};
        if (cellLeft < c.x1) keep &= ~uint64_t{0} << (c.x1 - cellLeft);
        if (cellLeft + 63 > c.x2) keep &= ~uint64_t{0} >> (63 - (c.x2 - cellLeft));
        for (int64_t row = rowFirst; row <= rowLast; ++row) {
            uint64_t bits = rows[row - top] & keep;
            if (bits == 0) continue;
            uint8_t* line = picture.pixels.data() + row * width;
            do {
                line[cellLeft + std::countr_zero(bits)] = picture.colour;
                bits &= bits - 1;
            } while (bits != 0);
            picture.dirtyRows[static_cast<size_t>(row)] = 1;
            picture.rowStamps[static_cast<size_t>(row)] = stamp;
        }
    }
}

void setTextStyle(Picture& picture, int32_t font, int32_t direction, int32_t size) {
    (void)font;       // one font only
    (void)direction;  // horizontal only
    picture.textSize = std::clamp(size, 4, 96);
}

void setFillStyle(Picture& picture, int32_t style, int32_t colour) {
    (void)picture;
    (void)style;
    (void)colour;
}

int32_t textCellWidth(Picture& picture) {
    if (!picture.glyphs) picture.glyphs = createGlyphCache();
    GlyphFace* face = glyphFace(*picture.glyphs, picture.textSize);
    return face == nullptr ? 0 : face->cellWidth;
}

std::vector<RowSpan> takeDirtySpans(Picture& picture, int32_t maxSpans) {
    return takeRowSpans(picture.dirtyRows, maxSpans);
}

std::vector<RowSpan> takeRowSpans(std::vector<uint8_t>& rows, int32_t maxSpans) {
    std::vector<RowSpan> runs;
    const auto height = static_cast<int32_t>(rows.size());
    for (int32_t y = 0; y < height;) {
        if (!rows[static_cast<size_t>(y)]) {
            ++y;
            continue;
        }
        int32_t start = y;
        while (y < height && rows[static_cast<size_t>(y)]) ++y;
        runs.push_back({start, y - start});
    }
    std::fill(rows.begin(), rows.end(), uint8_t{0});
    maxSpans = std::max(maxSpans, 1);
    if (static_cast<int32_t>(runs.size()) <= maxSpans) return runs;
    // Close the smallest gaps until few enough spans remain.
    std::vector<int32_t> gapOrder(runs.size() - 1);
    for (size_t i = 0; i < gapOrder.size(); ++i) gapOrder[i] = static_cast<int32_t>(i);
    auto gap = [&](int32_t i) {
        const RowSpan& a = runs[static_cast<size_t>(i)];
        return runs[static_cast<size_t>(i) + 1].firstRow - (a.firstRow + a.rowCount);
    };
    std::stable_sort(gapOrder.begin(), gapOrder.end(), [&](int32_t a, int32_t b) { return gap(a) < gap(b); });
    std::vector<uint8_t> closeGap(gapOrder.size(), 0);
    const size_t toClose = runs.size() - static_cast<size_t>(maxSpans);
    for (size_t i = 0; i < toClose; ++i) closeGap[static_cast<size_t>(gapOrder[i])] = 1;
    std::vector<RowSpan> merged;
    merged.push_back(runs[0]);
    for (size_t i = 1; i < runs.size(); ++i) {
        if (closeGap[i - 1]) {
            merged.back().rowCount = runs[i].firstRow + runs[i].rowCount - merged.back().firstRow;
        } else {
            merged.push_back(runs[i]);
        }
    }
    return merged;
}
