// Headless tests of text drawing: cell placement, transparency, the Windows-1250 letters,
// bytes that draw nothing, clipping and the dirty marks. Needs the "Courier New" substitute
// that the set-up installs (fonts-liberation2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontLocation.h"
#include "GlyphCache.h"
#include "Picture.h"

namespace {

constexpr int32_t kW = 400, kH = 80;
constexpr uint8_t kBackground = 7;

// Picture filled with a background colour, so transparency and stray ink both show.
Picture backgroundPicture(int32_t size) {
    Picture p;
    initPicture(p, kW, kH);
    std::fill(p.pixels.begin(), p.pixels.end(), kBackground);
    setTextStyle(p, 0, 0, size);
    return p;
}

std::vector<uint8_t> cellImage(const Picture& p, int32_t left, int32_t top, int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    for (int32_t y = top; y < top + h; ++y)
        for (int32_t x = left; x < left + w; ++x) out.push_back(p.pixels[static_cast<size_t>(y * p.width + x)]);
    return out;
}

int32_t inkCount(const Picture& p) {
    int32_t n = 0;
    for (uint8_t v : p.pixels) n += v != kBackground;
    return n;
}

}  // namespace

TEST(Text, FontIsFound) {
    ASSERT_FALSE(monospaceFontPath().empty()) << "fontconfig found no font for Courier New";
    Picture p;
    initPicture(p, 10, 10);
    for (int32_t size : {16, 30}) {
        setTextStyle(p, 0, 0, size);
        const int32_t w = textCellWidth(p);
        EXPECT_GE(w, size / 3);
        EXPECT_LE(w, size);
    }
}

// Ink lands only inside the text's cells, which start at (x, y) of the viewport; the
// background between the strokes is left as it was.
TEST(Text, InkStaysInsideTheCellsAtTheGivenCorner) {
    struct Row {
        int32_t size, viewX, viewY, x, y;
        std::string text;
    };
    const std::vector<Row> rows = {
        {16, 0, 0, 0, 0, "Hlasitost WAV: 100%"},
        {16, 10, 5, 7, 3, "Wj_|gQ@"},
        {30, 0, 0, 2, 2, "Pozice: 00:01:05.07"},
        {30, 20, 10, 0, 0, "\xC8\x8A\xDD\xE8\x9A\xFD"},
    };
    for (const Row& r : rows) {
        Picture p = backgroundPicture(r.size);
        setViewport(p, r.viewX, r.viewY, kW - 1, kH - 1, 0);
        setColour(p, 255, 255, 255);
        textOut(p, r.x, r.y, r.text);
        const int32_t cw = textCellWidth(p);
        const int32_t left = r.viewX + r.x, top = r.viewY + r.y;
        const int32_t right = left + cw * static_cast<int32_t>(r.text.size()) - 1, bottom = top + r.size - 1;
        int32_t ink = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint8_t v = p.pixels[static_cast<size_t>(y * kW + x)];
                if (v == kBackground) continue;
                ASSERT_EQ(v, 15) << "only the drawing colour is painted";
                ASSERT_TRUE(x >= left && x <= right && y >= top && y <= bottom) << r.text << " ink at " << x << "," << y;
                ++ink;
            }
        EXPECT_GT(ink, 10 * static_cast<int32_t>(r.text.size())) << r.text;
        // The first glyph's ink touches the cell's first rows and columns, not far from the corner.
        int32_t minX = kW, minY = kH;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (p.pixels[static_cast<size_t>(y * kW + x)] != kBackground) minX = std::min(minX, x), minY = std::min(minY, y);
        EXPECT_LE(minX - left, cw / 2);
        EXPECT_LE(minY - top, r.size / 2);
    }
}

TEST(Text, CzechLettersDrawTheirOwnGlyphs) {
    struct Row {
        uint8_t accented, plain;
    };
    const Row rows[] = {{0xE8, 'c'}, {0x8A, 'S'}, {0x9E, 'z'}, {0xF8, 'r'}, {0xF9, 'u'}, {0xC8, 'C'}, {0xEC, 'e'}};
    for (int32_t size : {16, 30}) {
        for (const Row& r : rows) {
            Picture a = backgroundPicture(size), b = backgroundPicture(size);
            textOut(a, 0, 0, std::string(1, static_cast<char>(r.accented)));
            textOut(b, 0, 0, std::string(1, static_cast<char>(r.plain)));
            EXPECT_GT(inkCount(a), inkCount(b)) << "byte " << int(r.accented) << " carries its accent";
            EXPECT_NE(a.pixels, b.pixels);
        }
    }
}

// Each byte takes one cell; bytes without a glyph (control bytes such as CR LF, the
// undefined 0x81 0x83 0x88 0x90 0x98, the blank) leave their cell empty.
TEST(Text, BytesWithoutAGlyphLeaveAnEmptyCell) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"A\r\nB", "A  B"},
        {"A\x81" "B", "A B"},
        {"\x83\x88\x90\x98" "C", "    C"},
        {std::string("A\0B", 3), "A B"},
        {"\x1B\x7F" "D", "  D"},
    };
    for (const auto& [withControls, withBlanks] : rows) {
        Picture a = backgroundPicture(16), b = backgroundPicture(16);
        textOut(a, 3, 4, withControls);
        textOut(b, 3, 4, withBlanks);
        EXPECT_EQ(a.pixels, b.pixels);
    }
    Picture blank = backgroundPicture(16);
    textOut(blank, 0, 0, "\x81\r\n \t");
    EXPECT_EQ(inkCount(blank), 0);
}

// Text is cut like lines: with clip on, the ink inside the viewport is the unclipped ink.
TEST(Text, ClippingKeepsTheUnclippedInkInsideTheViewport) {
    struct Row {
        int32_t x, y;  // relative to the viewport (40, 20)-(139, 41)
    };
    const Row rows[] = {{-13, 2}, {90, 2}, {5, -9}, {5, 12}, {-30, -20}, {95, 15}, {300, 2}, {-300, 2}};
    for (const Row& r : rows) {
        Picture whole = backgroundPicture(30), clipped = backgroundPicture(30);
        setViewport(whole, 40, 20, 139, 41, 0);
        setViewport(clipped, 40, 20, 139, 41, 1);
        textOut(whole, r.x, r.y, "Wg\xE8Mj");
        textOut(clipped, r.x, r.y, "Wg\xE8Mj");
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const bool inside = x >= 40 && x <= 139 && y >= 20 && y <= 41;
                const size_t i = static_cast<size_t>(y * kW + x);
                ASSERT_EQ(clipped.pixels[i], inside ? whole.pixels[i] : kBackground) << r.x << "," << r.y << " at " << x << "," << y;
            }
    }
    // Without clip the picture edge still cuts, and a cell partly off the picture is safe.
    Picture edge = backgroundPicture(30);
    textOut(edge, kW - 5, kH - 10, "MMMM");
    textOut(edge, -5, -10, "MMMM");
    EXPECT_GT(inkCount(edge), 0);
}

TEST(Text, RepeatedTextGivesTheSameCellsAndMarksItsRows) {
    Picture p = backgroundPicture(16);
    const int32_t cw = textCellWidth(p);
    textOut(p, 0, 10, "ab\xE8");
    textOut(p, 3 * cw, 10, "ab\xE8");  // from the cache this time
    EXPECT_EQ(cellImage(p, 0, 10, 3 * cw, 16), cellImage(p, 3 * cw, 10, 3 * cw, 16));
    std::fill(p.dirtyRows.begin(), p.dirtyRows.end(), uint8_t{0});
    textOut(p, 0, 40, "Xy");
    for (int32_t y = 0; y < kH; ++y) {
        if (p.dirtyRows[static_cast<size_t>(y)]) {
            EXPECT_GE(y, 40);
            EXPECT_LT(y, 56);
        }
    }
    EXPECT_NE(std::count(p.dirtyRows.begin(), p.dirtyRows.end(), uint8_t{1}), 0);
}
