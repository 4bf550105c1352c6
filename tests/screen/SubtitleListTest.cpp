// The list view's rows: columns, formats, colours, and what it clears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenRig.h"
#include "Views.h"

namespace {

// Fills a subtitle table, draws it with drawSubtitleList and compares the whole list area with the
// rows it should show. addRow turns one expected row into four placed texts, and bandDifference
// draws them on black, so a stray pixel counts as much as a missing one. The tests vary the row
// size, the first shown entry, the cursor and the table length. One checks that the comparison
// notices a wrong colour, and the last draws twice on one screen to catch leftovers.
struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kYellow{255, 255, 0};
constexpr Colour kWhite{255, 255, 255};

// k is the column scale, 1 for normal rows and 2 for large ones. It moves the later columns (100,
// 200, 250 become 200, 400, 500), while the start time stays at x 2 in both.
void addRow(std::vector<ExpectedText>& texts, int32_t k, int32_t y, Colour c, const std::string& start,
            const std::string& end, const std::string& index, const std::string& text) {
    texts.push_back({2, y, c.r, c.g, c.b, start});
    texts.push_back({k * 100, y, c.r, c.g, c.b, end});
    texts.push_back({k * 200, y, c.r, c.g, c.b, index});
    texts.push_back({k * 250, y, c.r, c.g, c.b, text});
}

}  // namespace

TEST(SubtitleList, ColumnsFormatsAndCursorColour) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large rows" : "normal rows");
        ScreenGeometry g = large ? derivedGeometry(1280, 720, 64, true) : derivedGeometry(1000, 400, 64, false);
        ScreenRig rig(g);
        // The literal is split after \xE1 because a hex escape takes in every hex digit that
        // follows, and the d and e of the next letters would become part of it.
        putEntry(rig.table, 0, {0, 1, 5, 7}, {123, 0, 0, 0}, "Prvn\xED \xF8\xE1" "dek");
        putEntry(rig.table, 1, {0, 0, 0, 0}, {0, 59, 59, 99}, "Dva\r\n\xF8\xE1" "dky");
        putEntry(rig.table, 2, {1, 2, 3, 4}, {10, 20, 30, 40}, "");
        // Puts the cursor on the middle row, so a white row is checked on either side of the
        // yellow one.
        rig.table.row = 1;
        rig.screen.redrawGuard = true;
        drawSubtitleList(rig.screen);
        int32_t k = large ? 2 : 1;
        int32_t r = g.rowHeight;
        std::vector<ExpectedText> texts;
        addRow(texts, k, 2, kWhite, "00:01:05.07", "123:00:00.00", "   0", "Prvn\xED \xF8\xE1" "dek");
        addRow(texts, k, r + 2, kYellow, "00:00:00.00", "00:59:59.99", "   1", "Dva\r\n\xF8\xE1" "dky");
        addRow(texts, k, 2 * r + 2, kWhite, "01:02:03.04", "10:20:30.40", "   2", "");
        EXPECT_EQ(bandDifference(rig.picture, listArea(g), large ? 30 : 16, texts), 0);
    }
}

// The comparison must tell a yellow row from a white one, or the test above proves nothing.
TEST(SubtitleList, ComparisonSeesTheCursorColour) {
    ScreenGeometry g = derivedGeometry(1000, 400, 64, false);
    ScreenRig rig(g);
    putEntry(rig.table, 0, {}, {}, "abc");
    rig.screen.redrawGuard = true;
    drawSubtitleList(rig.screen);
    std::vector<ExpectedText> asWhite;
    addRow(asWhite, 1, 2, kWhite, "00:00:00.00", "00:00:00.00", "   0", "abc");
    EXPECT_GT(bandDifference(rig.picture, listArea(g), 16, asWhite), 0);
}

TEST(SubtitleList, RowsFromTopToTheTableEnd) {
    struct Row {
        const char* name;
        int32_t count;
        int32_t top;
        int32_t row;
        std::vector<std::string> indexes;  // shown, top to bottom
    };
    // The index is padded to four places but never shortened, so 12340 is shown in full. The full
    // list has 30 entries, of which only the 20 that fit a window 400 high may appear.
    const std::vector<Row> rows = {
        {"two rows at the end", 5, 3, 1, {"   3", "   4"}},
        {"wide index kept whole", 12346, 12340, 5, {"12340", "12341", "12342", "12343", "12344", "12345"}},
        {"full list", 30, 0, 0, {"   0", "   1", "   2", "   3", "   4", "   5", "   6", "   7", "   8", "   9",
                                 "  10", "  11", "  12", "  13", "  14", "  15", "  16", "  17", "  18", "  19"}},
        {"empty table", 0, 0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenGeometry g = derivedGeometry(1000, 400, 64, false);
        ScreenRig rig(g);
        for (int32_t i = 0; i < row.count; ++i) putEntry(rig.table, i, {}, {}, "t");
        rig.table.top = row.top;
        rig.table.row = row.row;
        rig.screen.redrawGuard = true;
        drawSubtitleList(rig.screen);
        std::vector<ExpectedText> texts;
        for (size_t i = 0; i < row.indexes.size(); ++i) {
            int32_t y = static_cast<int32_t>(i) * 16 + 2;
            // The cursor row is counted from the first shown row, not from the start of the table:
            // with top 3 and row 1, the yellow row is the one with index 4.
            addRow(texts, 1, y, static_cast<int32_t>(i) == row.row ? kYellow : kWhite, "00:00:00.00", "00:00:00.00",
                   row.indexes[i], "t");
        }
        EXPECT_EQ(bandDifference(rig.picture, listArea(g), 16, texts), 0);
    }
}

// Fewer rows than before, and the start-up progress text under a short table: the whole
// list area comes back black below the rows.
TEST(SubtitleList, NothingLingersBelowTheLastRow) {
    ScreenGeometry g = derivedGeometry(1000, 400, 64, false);
    ScreenRig rig(g);
    textOut(rig.picture, 10, 10, "Inicializace PEAK zvukov\xE9ho n\xE1hledu.. Pros\xEDm, \xE8" "ekejte");
    for (int32_t i = 0; i < 20; ++i) putEntry(rig.table, i, {}, {}, "long caption text that fills the row");
    rig.screen.redrawGuard = true;
    drawSubtitleList(rig.screen);
    // Only the count shrinks; the other 19 entries are still stored, so the drawing has to go by
    // count. The same screen draws again, so it must also notice the change since its last
    // drawing.
    rig.table.count = 1;
    drawSubtitleList(rig.screen);
    std::vector<ExpectedText> texts;
    addRow(texts, 1, 2, kYellow, "00:00:00.00", "00:00:00.00", "   0", "long caption text that fills the row");
    EXPECT_EQ(bandDifference(rig.picture, listArea(g), 16, texts), 0);
}
