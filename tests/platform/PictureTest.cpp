// Headless tests of the picture: palette, nearest colour, lines with viewports and clipping,
// clearing, the dirty-row marks and the row stamps. Text has its own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "Picture.h"

namespace {

using Pixel = std::pair<int32_t, int32_t>;

// Blank means index 0, so a line drawn in colour 0 would leave no trace here. The tests that use
// this rely on initPicture filling the pixels with 0 and on a drawing colour other than 0. Pixels
// come out as (x, y), column first, and a pixel drawn twice counts once.
std::set<Pixel> inkOf(const Picture& p) {
    std::set<Pixel> ink;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (p.pixels[static_cast<size_t>(y * p.width + x)] != 0) ink.insert({x, y});
    return ink;
}

// Sets no colour or viewport, so the line is drawn in the initial colour 15, which inkOf can tell
// from blank, and the coordinates are those of the picture itself.
std::set<Pixel> drawLine(int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Picture p;
    initPicture(p, w, h);
    moveTo(p, x0, y0);
    lineTo(p, x1, y1);
    return inkOf(p);
}

}  // namespace

// The components are multiples of 4 that end at 252, not 255: six-bit levels times four, such as
// 42 * 4 = 168 and 63 * 4 = 252. Changing the scaling to reach 255 would break these rows and the
// nearest-colour ones.
TEST(Palette, StandardEntries) {
    const auto& pal = vgaPalette();
    struct Row {
        int32_t index;
        std::array<uint8_t, 3> rgb;
    };
    const Row rows[] = {
        {0, {0, 0, 0}},        {1, {0, 0, 168}},      {6, {168, 84, 0}},     {7, {168, 168, 168}},
        {8, {84, 84, 84}},     {10, {84, 252, 84}},   {14, {252, 252, 84}},  {15, {252, 252, 252}},
        {16, {0, 0, 0}},       {17, {20, 20, 20}},    {31, {252, 252, 252}}, {32, {0, 0, 252}},
        {40, {252, 0, 0}},     {44, {252, 252, 0}},   {48, {0, 252, 0}},     {55, {0, 64, 252}},
        {56, {124, 124, 252}}, {80, {180, 180, 252}}, {104, {0, 0, 112}},    {128, {56, 56, 112}},
        {152, {80, 80, 112}},  {176, {0, 0, 64}},     {200, {32, 32, 64}},   {224, {44, 44, 64}},
        {247, {44, 48, 64}},   {248, {0, 0, 0}},      {255, {0, 0, 0}},
    };
    for (const Row& r : rows) EXPECT_EQ(pal[static_cast<size_t>(r.index)], r.rgb) << "index " << r.index;
}

// A requested colour need not be in the palette: 255, 0, 0 gives entry 40, which is shown as 252,
// 0, 0.
TEST(Palette, NearestColourOfTheProgramsColours) {
    struct Row {
        std::array<uint8_t, 3> rgb;
        int32_t index;
        std::array<uint8_t, 3> shown;
    };
    // Some colours occur twice in the palette, and the lower index has to win: white is equally
    // near to 15 and 31, both 252, 252, 252, and gives 15; black gives 0, though 16, 248 and 255
    // are black too.
    const Row rows[] = {
        {{255, 0, 0}, 40, {252, 0, 0}},          {{255, 255, 255}, 15, {252, 252, 252}},
        {{255, 255, 0}, 44, {252, 252, 0}},      {{168, 168, 168}, 7, {168, 168, 168}},
        {{84, 252, 84}, 10, {84, 252, 84}},      {{0, 0, 0}, 0, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        const uint8_t i = nearestColour(r.rgb[0], r.rgb[1], r.rgb[2]);
        EXPECT_EQ(i, r.index);
        EXPECT_EQ(vgaPalette()[i], r.shown);
    }
    Picture p;
    initPicture(p, 4, 4);
    EXPECT_EQ(p.colour, 15);  // white until a colour is chosen
    setColour(p, 255, 255, 0);
    EXPECT_EQ(p.colour, 44);
}

// Fixes how ties are rounded, which the half-pixel bound of the random test below leaves open.
TEST(Lines, ExactPixels) {
    struct Row {
        int32_t x0, y0, x1, y1;
        std::set<Pixel> pixels;
    };
    // Where the ideal line passes exactly between two pixels, the one on the end point's side is
    // taken. From (0,0) to (4,2) the ideal at column 1 is 0.5 and row 1 is drawn; from (6,7) to
    // (0,4) the ideal at column 5 is 6.5 and row 6 is drawn. The result therefore depends on the
    // direction of drawing.
    const std::vector<Row> rows = {
        {3, 3, 3, 3, {{3, 3}}},
        {1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {5, 2, 1, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {2, 6, 2, 3, {{2, 3}, {2, 4}, {2, 5}, {2, 6}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {0, 0, 1, 6, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}},
        {6, 7, 0, 4, {{6, 7}, {5, 6}, {4, 6}, {3, 5}, {2, 5}, {1, 4}, {0, 4}}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(drawLine(10, 10, r.x0, r.y0, r.x1, r.y1), r.pixels) << r.x0 << "," << r.y0 << " -> " << r.x1 << "," << r.y1;
    }
}

TEST(Lines, EveryLineIsConnectedNearTheIdealAndHitsBothEnds) {
    // A fixed seed repeats the same 400 lines on each run with the same C library, so a failure
    // can be reproduced.
    std::srand(7);
    for (int32_t n = 0; n < 400; ++n) {
        const int32_t x0 = std::rand() % 64, y0 = std::rand() % 64, x1 = std::rand() % 64, y1 = std::rand() % 64;
        const std::set<Pixel> ink = drawLine(64, 64, x0, y0, x1, y1);
        ASSERT_TRUE(ink.count({x0, y0}) && ink.count({x1, y1}));
        const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
        // One pixel per step along the longer axis, both ends included: from (0,0) to (4,2) that
        // is max(4, 2) + 1 = 5. A doubled pixel at a step or a gap would change the count.
        ASSERT_EQ(ink.size(), static_cast<size_t>(std::max(dx, dy) + 1));
        for (const Pixel& px : ink) {
            // Distance from the ideal line along the minor axis stays within half a pixel.
            if (dx >= dy && dx > 0) {
                // The signed differences cancel, so the formula holds for lines drawn leftwards
                // too. A single point has dx and dy of 0 and enters neither branch, which avoids a
                // division by zero. The 1e-9 leaves room for floating-point error on exact ties.
                const double ideal = y0 + double(y1 - y0) * (px.first - x0) / (x1 - x0);
                ASSERT_LE(std::fabs(px.second - ideal), 0.5 + 1e-9);
            } else if (dy > 0) {
                const double ideal = x0 + double(x1 - x0) * (px.second - y0) / (y1 - y0);
                ASSERT_LE(std::fabs(px.first - ideal), 0.5 + 1e-9);
            }
        }
    }
}

TEST(Lines, ViewportOriginMovesTheLineAndThePenIsRelative) {
    Picture p;
    initPicture(p, 40, 40);
    setViewport(p, 10, 20, 30, 30, 0);
    moveTo(p, 0, 0);
    lineTo(p, 3, 0);
    lineTo(p, 3, 2);  // continues from the pen, still viewport-relative
    // Relative (3, 0) lands on (13, 20), the corner shared by both lines. The pen afterwards is
    // still in viewport coordinates, (3, 2) and not (13, 22).
    EXPECT_EQ(inkOf(p), (std::set<Pixel>{{10, 20}, {11, 20}, {12, 20}, {13, 20}, {13, 21}, {13, 22}}));
    EXPECT_EQ(p.penX, 3);
    EXPECT_EQ(p.penY, 2);
}

// A clipped line shows exactly the pixels of the unclipped line that lie inside the clip.
TEST(Lines, ClippingAtEveryEdgeKeepsTheUnclippedPixels) {
    struct Row {
        int32_t x0, y0, x1, y1;  // viewport-relative, viewport (20, 20)-(59, 49)
    };
    // The viewport is 40 by 30, so relative columns 0 to 39 and rows 0 to 29 are inside. The lines
    // at column -1, column 40 and row 30 lie just one pixel outside and must vanish. The long
    // slanted ones catch a clipper that draws a new line between the cut points, since its
    // rounding could pick other pixels than the whole line does.
    const Row rows[] = {
        {-15, 5, 30, 12},  {10, -15, 14, 20}, {30, 5, 55, 9},   {5, 20, 11, 44},   {-30, -30, 80, 70},
        {45, -3, -8, 40},  {0, 0, 39, 29},    {-1, -1, -1, 40}, {40, 0, 40, 29},   {39, 30, 0, 30},
        {39, -100, 0, 200}, {-200, 15, 300, 14},
    };
    for (const Row& r : rows) {
        Picture whole, clipped;
        initPicture(whole, 100, 100);
        initPicture(clipped, 100, 100);
        setViewport(whole, 20, 20, 59, 49, 0);
        setViewport(clipped, 20, 20, 59, 49, 1);
        moveTo(whole, r.x0, r.y0);
        lineTo(whole, r.x1, r.y1);
        moveTo(clipped, r.x0, r.y0);
        lineTo(clipped, r.x1, r.y1);
        std::set<Pixel> expected;
        // Both viewport corners belong to the viewport, hence the inclusive comparisons. The
        // unclipped picture is itself cut at its own edges, but the viewport lies well within
        // them.
        for (const Pixel& px : inkOf(whole))
            if (px.first >= 20 && px.first <= 59 && px.second >= 20 && px.second <= 49) expected.insert(px);
        EXPECT_EQ(inkOf(clipped), expected) << r.x0 << "," << r.y0 << " -> " << r.x1 << "," << r.y1;
    }
}

TEST(Lines, FarAwayEndPointsAreCutToThePictureWithoutOverflow) {
    struct Row {
        int32_t x0, y0, x1, y1;
    };
    // The first line crosses the picture at row 20, halfway between 10 and 30, although its ends
    // are 4000000000 columns apart, more than an int32_t can hold.
    const Row rows[] = {
        {-2000000000, 10, 2000000000, 30},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {INT32_MAX, INT32_MIN + 40, INT32_MIN, INT32_MAX},
        {25, INT32_MIN, 30, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX},  // entirely outside
    };
    for (const Row& r : rows) {
        Picture p;
        initPicture(p, 50, 40);
        setViewport(p, 0, 0, 49, 39, 0);
        moveTo(p, r.x0, r.y0);
        lineTo(p, r.x1, r.y1);
        const std::set<Pixel> ink = inkOf(p);
        // Widened before subtracting, because INT32_MAX - INT32_MIN is 4294967295 and would
        // overflow int32_t. The tolerance is coarser than for short lines, as values around 2e9
        // leave fewer digits for the fraction.
        const long double dx = (long double)r.x1 - r.x0, dy = (long double)r.y1 - r.y0;
        for (const Pixel& px : ink) {
            if (std::fabs(dx) >= std::fabs(dy)) {
                const long double ideal = r.y0 + dy * (px.first - (long double)r.x0) / dx;
                EXPECT_LE(std::fabs((long double)px.second - ideal), 0.5L + 1e-6L);
            } else {
                const long double ideal = r.x0 + dx * (px.second - (long double)r.y0) / dy;
                EXPECT_LE(std::fabs((long double)px.first - ideal), 0.5L + 1e-6L);
            }
        }
        if (r.x0 == r.x1 && r.x0 == INT32_MIN) EXPECT_TRUE(ink.empty());
        else EXPECT_FALSE(ink.empty());
    }
    // The viewport origin added to a large coordinate must not wrap into the picture.
    Picture p;
    initPicture(p, 50, 40);
    setViewport(p, 2000000000, 0, 2000000040, 39, 0);
    // Column plus origin is 4000000000, above INT32_MAX, so the sum has to be formed in a wider
    // type.
    moveTo(p, 2000000000, 5);
    lineTo(p, 2000000000, 30);
    EXPECT_TRUE(inkOf(p).empty());
}

// Column spans must give exactly the pixels and row marks of the lines they stand for.
TEST(ColumnSpans, SameAsOneLinePerColumn) {
    struct Row {
        int32_t vx1, vy1, vx2, vy2, clip;  // viewport
        int32_t x;                          // column of the first span
    };
    // Span k belongs to column x + k of the viewport. The rows put the 60 spans across its edges:
    // with origin 30, x -10 and right edge 35, only k = 10 to 15 are visible; with x 75 in the
    // 80-pixel picture, only k = 0 to 4.
    const Row rows[] = {
        {0, 0, 79, 59, 0, 0},      {10, 12, 50, 40, 1, -3}, {10, 12, 50, 40, 0, 5},
        {-20, -30, 200, 200, 1, 0}, {30, 5, 35, 50, 1, -10}, {0, 0, 79, 59, 1, 75},
    };
    std::srand(11);
    for (const Row& r : rows) {
        std::vector<ColumnSpan> spans(60);
        for (ColumnSpan& s : spans) {
            s.y1 = std::rand() % 90 - 20;
            // The length offset runs from -5 to 44, so about one span in ten ends above its start
            // and is empty.
            s.y2 = s.y1 + std::rand() % 50 - 5;  // some empty
        }
        // One span covering the whole column and one far below the picture. Adding a viewport
        // origin such as 12 to INT32_MAX no longer fits in 32 bits.
        spans[3] = {INT32_MIN, INT32_MAX};
        spans[4] = {INT32_MAX, INT32_MAX};
        Picture byLines, bySpans;
        for (Picture* p : {&byLines, &bySpans}) {
            initPicture(*p, 80, 60);
            // initPicture marks all rows as dirty. Without this reset the comparison of the marks
            // below would pass whatever the two ways of drawing had marked.
            std::fill(p->dirtyRows.begin(), p->dirtyRows.end(), uint8_t{0});
            setViewport(*p, r.vx1, r.vy1, r.vx2, r.vy2, r.clip);
            setColour(*p, 84, 252, 84);
        }
        for (size_t k = 0; k < spans.size(); ++k) {
            // An empty span draws nothing, whereas lineTo would draw the same two ends as an
            // upward line.
            if (spans[k].y1 > spans[k].y2) continue;
            moveTo(byLines, r.x + static_cast<int32_t>(k), spans[k].y1);
            lineTo(byLines, r.x + static_cast<int32_t>(k), spans[k].y2);
        }
        drawColumnSpans(bySpans, r.x, spans);
        EXPECT_EQ(bySpans.pixels, byLines.pixels) << r.vx1 << "," << r.vy1 << " clip " << r.clip << " x " << r.x;
        EXPECT_EQ(bySpans.dirtyRows, byLines.dirtyRows) << r.vx1 << "," << r.vy1 << " clip " << r.clip << " x " << r.x;
    }
}

TEST(ClearViewport, FillsTheViewportRectangleCutToThePicture) {
    struct Row {
        int32_t x1, y1, x2, y2, clip;
    };
    // Both corners are included, and clearing is cut to the picture with clip off as well:
    // (8,6)-(30,30) clears columns 8 and 9 of rows 6 and 7. A viewport wholly outside, or one
    // whose second corner lies before its first, clears nothing.
    const Row rows[] = {{2, 3, 7, 5, 1}, {2, 3, 7, 5, 0}, {-5, -5, 3, 2, 1}, {8, 6, 30, 30, 0}, {20, 20, 30, 30, 1},
                        {5, 5, 4, 4, 1}};
    for (const Row& r : rows) {
        Picture p;
        initPicture(p, 10, 8);
        std::fill(p.pixels.begin(), p.pixels.end(), uint8_t{7});
        setViewport(p, r.x1, r.y1, r.x2, r.y2, r.clip);
        clearViewport(p);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const bool inside = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
                ASSERT_EQ(p.pixels[static_cast<size_t>(y * 10 + x)], inside ? 0 : 7) << x << "," << y;
            }
    }
}

TEST(DirtyRows, DrawingMarksOnlyTheRowsItTouched) {
    Picture p;
    initPicture(p, 50, 40);
    // Taking the spans also resets the marks, which is why the second call finds none. A span is
    // its first row and a number of rows, so {0, 40} is the whole picture.
    EXPECT_EQ(takeDirtySpans(p, 8), (std::vector<RowSpan>{{0, 40}}));  // a new picture is all new
    EXPECT_TRUE(takeDirtySpans(p, 8).empty());

    moveTo(p, 0, 5);
    lineTo(p, 30, 8);
    setViewport(p, 0, 20, 49, 22, 1);
    clearViewport(p);
    moveTo(p, 0, -10);
    lineTo(p, 0, 10);  // only rows 20..22 of it land
    setViewport(p, 0, 30, 49, 31, 1);
    moveTo(p, 0, 5);
    lineTo(p, 40, 5);  // entirely clipped: marks nothing
    // The line from relative row -10 to 10 would cover picture rows 10 to 30, but the clip leaves
    // 20 to 22. The last line falls on row 30 + 5 = 35, below the viewport's last row 31.
    std::vector<uint8_t> expected(40, 0);
    for (int32_t y : {5, 6, 7, 8, 20, 21, 22}) expected[static_cast<size_t>(y)] = 1;
    EXPECT_EQ(p.dirtyRows, expected);
}

// What a view relies on to leave out a redraw: a row counts as untouched since a serial only
// when no call wrote it after that serial, and a re-init or free never lets an old serial
// pass for a new one.
TEST(RowStamps, OnlyRowsWrittenAfterASerialCountAsTouched) {
    Picture p;
    initPicture(p, 50, 40);
    const uint64_t afterInit = p.writeSerial;
    // The row range includes both ends, and a row written at exactly the given serial counts as
    // untouched since then.
    EXPECT_FALSE(rowsUntouchedSince(p, 0, 39, afterInit - 1));  // the init itself wrote every row
    EXPECT_TRUE(rowsUntouchedSince(p, 0, 39, afterInit));

    setViewport(p, 0, 20, 49, 22, 1);
    clearViewport(p);
    moveTo(p, 0, -10);
    lineTo(p, 0, 30);  // clipped to rows 20..22
    setViewport(p, 0, 30, 49, 31, 1);
    moveTo(p, 0, 5);
    lineTo(p, 40, 5);  // entirely clipped: writes nothing
    textOut(p, 0, 10, "x");  // clipped away as well
    EXPECT_TRUE(rowsUntouchedSince(p, 0, 19, afterInit));
    EXPECT_FALSE(rowsUntouchedSince(p, 0, 20, afterInit));
    EXPECT_FALSE(rowsUntouchedSince(p, 22, 39, afterInit));
    EXPECT_TRUE(rowsUntouchedSince(p, 23, 39, afterInit));
    EXPECT_TRUE(rowsUntouchedSince(p, 0, 39, p.writeSerial));

    const uint64_t beforeMark = p.writeSerial;
    // The arguments are a first row and a count: 38 and 10 would reach row 47, and only 38 and 39
    // exist.
    markRowsWritten(p, 38, 10);  // cut to the picture
    EXPECT_FALSE(rowsUntouchedSince(p, 38, 38, beforeMark));
    EXPECT_FALSE(rowsUntouchedSince(p, 39, 39, beforeMark));
    EXPECT_TRUE(rowsUntouchedSince(p, 23, 37, beforeMark));
    EXPECT_EQ(p.dirtyRows[39], 1);
    EXPECT_TRUE(rowsUntouchedSince(p, -5, 100, p.writeSerial));  // rows outside count as untouched

    // The serial has to go on rising through freePicture and initPicture. If it started again from
    // a low value, the new rows would seem older than beforeReset and a view would keep showing
    // the previous picture.
    const uint64_t beforeReset = p.writeSerial;
    freePicture(p);
    initPicture(p, 50, 40);
    EXPECT_FALSE(rowsUntouchedSince(p, 0, 0, beforeReset));
    EXPECT_FALSE(rowsUntouchedSince(p, 39, 39, beforeReset));
}

TEST(DirtyRows, SpansMergeAcrossTheSmallestGaps) {
    struct Row {
        std::vector<int32_t> rows;
        int32_t maxSpans;
        std::vector<RowSpan> spans;
    };
    // The four runs are separated by gaps of 2, 14 and 7 rows. For two spans the gaps of 2 and 7
    // are closed, giving rows 1 to 5 and 20 to 30, clean rows between them included. A limit of 0
    // acts like 1, so marked rows are not lost.
    const std::vector<Row> table = {
        {{}, 4, {}},
        {{1, 2, 5, 20, 21, 22, 30}, 8, {{1, 2}, {5, 1}, {20, 3}, {30, 1}}},
        {{1, 2, 5, 20, 21, 22, 30}, 2, {{1, 5}, {20, 11}}},
        {{1, 2, 5, 20, 21, 22, 30}, 1, {{1, 30}}},
        {{0, 39}, 0, {{0, 40}}},
    };
    for (const Row& r : table) {
        std::vector<uint8_t> flags(40, 0);
        for (int32_t y : r.rows) flags[static_cast<size_t>(y)] = 1;
        EXPECT_EQ(takeRowSpans(flags, r.maxSpans), r.spans);
        EXPECT_EQ(flags, std::vector<uint8_t>(40, 0));
    }
}

TEST(PictureState, InitResetsAndBadSizesGiveAnEmptyPicture) {
    Picture p;
    initPicture(p, 20, 10);
    // Any clip value other than 0 is expected to be stored as 1; here 7 is passed.
    setViewport(p, 1, 1, 5, 5, 7);
    EXPECT_EQ(p.clip, 1);
    setColour(p, 255, 0, 0);
    setTextStyle(p, 0, 0, 30);
    // Initialising again drops the viewport, clip, colour and text size set above; the viewport
    // becomes the whole new picture, 30 - 1 = 29 and 12 - 1 = 11.
    initPicture(p, 30, 12);
    EXPECT_EQ(p.width, 30);
    EXPECT_EQ(p.viewX2, 29);
    EXPECT_EQ(p.viewY2, 11);
    EXPECT_EQ(p.clip, 0);
    EXPECT_EQ(p.colour, 15);
    EXPECT_EQ(p.textSize, 16);
    // One bad dimension empties both: the height is 0 too, although 10 was passed, so width and
    // height agree with the empty pixel buffer.
    initPicture(p, -3, 10);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 0);
    moveTo(p, 0, 0);
    lineTo(p, 5, 5);  // nothing to draw into, and no crash
    clearViewport(p);
    textOut(p, 0, 0, "abc");
    EXPECT_TRUE(p.pixels.empty());
}
